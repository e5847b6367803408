#pragma once

#include "serialization/UniParListC.h"

#include <cstdint>

namespace network {

// What travels through a communicator: the sender's rank in that
// communicator and the RPC message.
struct Message {
    std::uint32_t source = 0;
    UniParListC payload;
};

} // namespace network
