#include "rpc/CommunicatorTable.h"

#include <stdexcept>

namespace intercom {

namespace {

const network::Communicator* find(const CommunicatorTable& table, Channel channel)
{
    const auto index = static_cast<std::size_t>(channel);
    if (index >= channelCount)
        return nullptr;
    return table.at(index).get();
}

network::Communicator& require(const CommunicatorTable& table, Channel channel)
{
    const auto index = static_cast<std::size_t>(channel);
    if (index >= channelCount || !table.at(index))
        throw std::logic_error("No communicator on Channel::" + channelName(channel) + ".");
    return *table.at(index);
}

} // namespace

bool hasCommunicator(const CommunicatorTable& table, Channel channel)
{
    return find(table, channel) != nullptr;
}

std::uint32_t communicatorSize(const CommunicatorTable& table, Channel channel)
{
    const auto* communicator = find(table, channel);
    return communicator ? communicator->size() : 0;
}

std::uint32_t communicatorRank(const CommunicatorTable& table, Channel channel)
{
    const auto* communicator = find(table, channel);
    return communicator ? communicator->rank() : noRank;
}

bool isRootOnChannel(const CommunicatorTable& table, Channel channel)
{
    const auto* communicator = find(table, channel);
    return communicator ? communicator->isRoot() : false;
}

void sendOnChannel(const CommunicatorTable& table, Channel channel, std::size_t destination, UniParListC&& list)
{
    require(table, channel).send(destination, std::move(list));
}

void broadcastOnChannel(const CommunicatorTable& table, Channel channel, UniParListC&& list)
{
    require(table, channel).broadcast(std::move(list));
}

} // namespace intercom
