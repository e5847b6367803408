#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace intercom {

// The communicators of a rank; the first four index its communicator table.
enum class Channel : std::uint8_t {
    WORLD = 0,
    UP = 1,
    DOWN = 2,
    INTRA = 3,
    UNDEFINED = 4,
};

constexpr std::size_t channelCount = 4;

// Selects which of the callee's execution threads runs a call.
enum class Priority : std::uint8_t {
    High = 0,
    Low = 1,
};

constexpr std::size_t priorityCount = 2;

// "WORLD", "UP", "DOWN", "INTRA", "UNDEFINED"; empty for any other value.
std::string channelName(Channel channel);
// "High", "Low", "Size" for 2, "Unknown" for any other value.
std::string priorityName(Priority priority);

// The channel on which the callee answers a request sent on channel: a call
// down the tree is answered up and the other way round.
Channel replyChannelFor(Channel requestChannel);

} // namespace intercom
