#pragma once

#include "rpc/Communicator.h"

#include <memory>

namespace network {

// A transport: hands out communicators to the threads of the ranks.
class Interface {
public:
    virtual ~Interface() = default;

    // The calling thread's communicator of all ranks (owned by the transport);
    // null for a thread that is no rank.
    virtual Communicator* communicator() = 0;
    // Collective over all ranks: the callers that pass the same colour form
    // one group, ordered by key. Null for colour -1.
    virtual std::unique_ptr<Communicator> split(int colour, unsigned key) = 0;
};

} // namespace network
