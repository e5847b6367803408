#pragma once

#include "rpc/Channel.h"
#include "rpc/Communicator.h"
#include "rpc/EnumArray.h"

#include <array>
#include <cstdint>
#include <memory>

namespace intercom {

// A rank's communicator per channel; null where the rank has none.
using CommunicatorTable = utils::EnumArray<Channel, std::unique_ptr<network::Communicator>,
    std::array<std::unique_ptr<network::Communicator>, channelCount>>;

constexpr std::uint32_t noRank = 4294967295u;

bool hasCommunicator(const CommunicatorTable& table, Channel channel);
// 0 when absent.
std::uint32_t communicatorSize(const CommunicatorTable& table, Channel channel);
// noRank when absent.
std::uint32_t communicatorRank(const CommunicatorTable& table, Channel channel);
// False when absent.
bool isRootOnChannel(const CommunicatorTable& table, Channel channel);
// std::logic_error when the rank has no communicator on channel.
void sendOnChannel(const CommunicatorTable& table, Channel channel, std::size_t destination, UniParListC&& list);
void broadcastOnChannel(const CommunicatorTable& table, Channel channel, UniParListC&& list);

} // namespace intercom
