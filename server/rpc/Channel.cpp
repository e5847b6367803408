#include "rpc/Channel.h"

namespace intercom {

std::string channelName(Channel channel)
{
    switch (channel) {
    case Channel::WORLD:
        return "WORLD";
    case Channel::UP:
        return "UP";
    case Channel::DOWN:
        return "DOWN";
    case Channel::INTRA:
        return "INTRA";
    case Channel::UNDEFINED:
        return "UNDEFINED";
    }
    return {};
}

std::string priorityName(Priority priority)
{
    switch (static_cast<std::uint8_t>(priority)) {
    case 0:
        return "High";
    case 1:
        return "Low";
    case 2:
        return "Size";
    default:
        return "Unknown";
    }
}

Channel replyChannelFor(Channel requestChannel)
{
    switch (requestChannel) {
    case Channel::DOWN:
        return Channel::UP;
    case Channel::UP:
        return Channel::DOWN;
    default:
        return requestChannel;
    }
}

} // namespace intercom
