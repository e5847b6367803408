// The names of the OTF2 collective operations and RMA atomic operations in
// the trace store's type tables.

#include "formats/Otf2Data.h"
#include "formats/Otf2Format.h"

#include <array>

void Otf2Data::defineCollectiveTypes()
{
    static constexpr std::array<const char*, 23> names { "BARRIER", "BCAST", "GATHER", "GATHERV", "SCATTER", "SCATTERV",
        "ALLGATHER", "ALLGATHERV", "ALLTOALL", "ALLTOALLV", "ALLTOALLW", "ALLREDUCE", "REDUCE", "REDUCE_SCATTER",
        "SCAN", "EXSCAN", "REDUCE_SCATTER_BLOCK", "CREATE_HANDLE", "DESTROY_HANDLE", "ALLOCATE", "DEALLOCATE",
        "CREATE_HANDLE_AND_ALLOCATE", "DESTROY_HANDLE_AND_DEALLOCATE" };
    // The operations follow the named types the reader defined itself.
    const auto base = static_cast<std::int32_t>(collectiveTypeIds.size());
    for (std::size_t code = 0; code < names.size(); ++code)
        traceStore().defineCollectiveType(base + static_cast<std::int32_t>(code), names[code]);
}

void Otf2Data::defineRmaAtomicTypes()
{
    static constexpr std::array<const char*, 8> names { "RMA Atomic ACCUMULATE", "RMA Atomic INCREMENT",
        "RMA Atomic TEST_AND_SET", "RMA Atomic COMPARE_AND_SWAP", "RMA Atomic SWAP", "RMA Atomic FETCH_AND_ADD",
        "RMA Atomic FETCH_AND_INCREMENT", "RMA Atomic FETCH_AND_ACCUMULATE" };
    constexpr std::int32_t rmaAtomicKind = 4;
    for (std::size_t id = 0; id < names.size(); ++id)
        traceStore().defineMessageType(static_cast<std::int32_t>(id), rmaAtomicKind, names[id]);
}
