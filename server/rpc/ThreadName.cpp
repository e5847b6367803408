#include "rpc/ThreadName.h"

#include <pthread.h>

namespace utils {

void setThreadName(const std::string& name)
{
    // Linux refuses names longer than 15 characters instead of cutting them.
    const std::string shortName = name.substr(0, 15);
    pthread_setname_np(pthread_self(), shortName.c_str());
}

} // namespace utils
