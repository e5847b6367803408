#include "utils/CompressedSet.h"

// Both instances are compiled here once, so that every member is checked
// for both value domains.
template class CompressedSet<int>;
template class CompressedSet<location_t>;

namespace utils {

void registerCompressedSetMetaTypes()
{
    qRegisterMetaType<CompressedSet<int>>("CompressedSet<int>");
    qRegisterMetaType<CompressedSet<location_t>>("CompressedSet<location_t>");
}

} // namespace utils
