#include "worker/store/UniFmt.h"

#include <string>
#include <utility>

void UniFmt::addMessage(UniFmtTypes::MessageData message)
{
    if (!m_loadMessages)
        return;
    const std::uint32_t owner = eventOwner(message.origin.location);
    if (owner != m_session->workerRank()) {
        outgoingFor(owner).messages.push_back(std::move(message));
        return;
    }
    fileMessage(message);
}

void UniFmt::fileMessage(const UniFmtTypes::MessageData& message)
{
    if (!m_loadSelection.selectsMessage(message.origin.location, message.destination.location))
        return;
    MessageStore& store = m_session->messages();
    const std::uint64_t invalidBefore = store.invalidStringValues();
    store.addMessage(message);
    if (const std::uint64_t invalid = store.invalidStringValues() - invalidBefore)
        recordWarning(RangeViolated, "Message attribute value is no string id", invalid, message.origin.time);
}

void UniFmt::addMessageSend(std::int32_t sender, std::int32_t receiver, UniFmtTypes::MessageData& send)
{
    if (!m_loadMessages)
        return;
    std::string text;
    const PendingMessageTable::MatchResult result = m_messageMatcher.matchSendEvent(sender, receiver, send, text);
    if (result == PendingMessageTable::MatchedIrregularly)
        PendingMessageTable::correctIrregularReceive(send);
    finishMatch(result, send, text);
}

void UniFmt::addMessageReceive(std::int32_t sender, std::int32_t receiver, UniFmtTypes::MessageData& receive)
{
    if (!m_loadMessages)
        return;
    fixOwnerKeys();
    const std::uint32_t owner = ownerOf(sender);
    if (owner != m_session->workerRank()) {
        Worker::UnmatchedMessage half;
        half.sender = sender;
        half.receiver = receiver;
        half.sendTime = -1.0;
        half.receiveTime = receive.destination.time;
        half.destinationLocation = receive.destination.location;
        half.communicator = receive.communicator;
        half.tag = receive.tag;
        half.size = receive.destination.size;
        half.reserved = 0;
        half.destinationSourceCodeLocation = receive.destination.sourceCodeLocation;
        half.type = -2;
        half.attributes = std::move(receive.attributes);
        receive.attributes.clear();
        m_outgoingUnmatchedMessages[owner].push_back(std::move(half));
        return;
    }
    std::string text;
    const int result = matchReceiveHalf(sender, receiver, receive, text);
    finishMatch(result, receive, text);
}

int UniFmt::matchReceiveWithPendingSend(
    std::int32_t sender, std::int32_t receiver, UniFmtTypes::MessageData& message, std::string& text)
{
    const PendingMessageTable::MatchResult result = m_messageMatcher.matchReceiveEvent(sender, receiver, message, text);
    // Corrected here, so that the stored message does not depend on the
    // worker that read the receive.
    if (result == PendingMessageTable::MatchedIrregularly)
        PendingMessageTable::correctIrregularSend(message);
    return result;
}

void UniFmt::finishMatch(int result, UniFmtTypes::MessageData& message, std::string& text)
{
    if (result == PendingMessageTable::Pending)
        return;
    if (result == PendingMessageTable::MatchedIrregularly)
        recordWarning(EventMatchingIrregular, std::move(text), 1, message.origin.time);
    PendingMessageTable::reconcileSizes(message);
    addMessage(std::move(message));
}

UniFmt::PendingHalves UniFmt::pendingHalvesOfMatcher() const
{
    PendingHalves result;
    result.total = m_messageMatcher.pendingHalfCount();
    for (const PendingMessageTable::PendingMessageInfo& info : m_messageMatcher.firstPendingHalves()) {
        result.oldestPerChannel.push_back(PendingHalf { info.isSend, info.location, info.time, info.type, info.sender,
            info.receiver, info.communicator, info.tag });
    }
    return result;
}

void UniFmt::reportPendingMessages()
{
    if (m_pendingMessagesReported)
        return;
    m_pendingMessagesReported = true;
    const PendingHalves pending = pendingMessageHalves();
    const auto& types = m_session->definitionTables().messageTypes.types();
    for (const PendingHalf& half : pending.oldestPerChannel) {
        const auto type = types.find(half.type);
        std::string text = half.isSend ? "Pending send message: " : "Pending receive message: ";
        text += "Location: " + std::to_string(half.location) + ", Sender: " + std::to_string(half.sender)
            + ", Receiver: " + std::to_string(half.receiver) + ", Communicator: " + std::to_string(half.communicator)
            + ", Tag: " + std::to_string(half.tag)
            + ", Type: " + (type == types.end() ? std::string("unknown message type") : type->second.name);
        recordWarning(PendingMessages, std::move(text), 1, half.time);
    }
    // The halves behind the oldest of each channel, counted together.
    recordWarning(PendingMessages, std::string(), pending.total - pending.oldestPerChannel.size(), 0.0);
}
