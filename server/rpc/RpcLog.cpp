#include "rpc/RpcLog.h"

#include <cstdio>

namespace intercom {

void logRpcWarning(const std::string& text)
{
    // One write per line, so that lines of several threads do not mix.
    const std::string line = "[Warning] RPC: " + text + "\n";
    std::fwrite(line.data(), 1, line.size(), stderr);
}

} // namespace intercom
