// The trace store's settling of message halves at the end of reading.

#include "worker/store/UniFmt.h"

#include <string>
#include <utility>

namespace {

// The origin size of a message built from a receive half, until the send
// completes it.
constexpr std::uint64_t sizeFromSend = ~std::uint64_t { 1 };

UniFmtTypes::MessageData messageOfReceive(Worker::UnmatchedMessage& half)
{
    UniFmtTypes::MessageData message;
    message.communicator = half.communicator;
    message.tag = half.tag;
    message.attributes = std::move(half.attributes);
    message.type = 0;
    message.origin = { -1, 0.0, sizeFromSend, -1 };
    message.destination = { half.destinationLocation, half.receiveTime, half.size, half.destinationSourceCodeLocation };
    return message;
}

} // namespace

int UniFmt::matchReceiveHalf(
    std::int32_t sender, std::int32_t receiver, UniFmtTypes::MessageData& message, std::string& text)
{
    return matchReceiveWithPendingSend(sender, receiver, message, text);
}

UniFmt::PendingHalves UniFmt::pendingMessageHalves() const
{
    return pendingHalvesOfMatcher();
}

void UniFmt::matchReceivedUnmatchedMessages()
{
    // Taken out under the lock; halves arriving meanwhile wait for the next
    // call instead of for the matching.
    std::vector<Worker::UnmatchedMessage> received = m_exchange.takeReceivedUnmatchedMessages();
    for (Worker::UnmatchedMessage& half : received) {
        UniFmtTypes::MessageData message = messageOfReceive(half);
        std::string text;
        const int result = matchReceiveHalf(half.sender, half.receiver, message, text);
        // Stored here, or queued for the owner of the sender (a received
        // half is matched on that owner, so that is rare).
        finishMatch(result, message, text);
    }
}
