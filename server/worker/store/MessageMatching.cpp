#include "worker/store/MessageMatching.h"

#include <sstream>
#include <utility>

namespace {

bool isRegular(const UniFmtTypes::MessageData& message)
{
    // False for a NaN as well.
    return message.origin.time <= message.destination.time;
}

std::string irregularText(
    const char* prefix, std::int32_t sender, std::int32_t receiver, const UniFmtTypes::MessageData& message)
{
    std::ostringstream text;
    text << prefix << "origin: " << sender << ", destination: " << receiver << ", message size: " << message.origin.size
         << ", send time: " << message.origin.time << ", receive time: " << message.destination.time;
    return text.str();
}

} // namespace

PendingMessageTable::MatchResult PendingMessageTable::matchSendEvent(
    std::int32_t sender, std::int32_t receiver, UniFmtTypes::MessageData& message, std::string& text)
{
    std::deque<PendingHalf>& queue = m_queues[{ sender, receiver, message.communicator, message.tag }];
    if (queue.empty() || queue.front().isSend) {
        queue.push_back(PendingHalf { true, message.origin, message.type, std::move(message.attributes) });
        return Pending;
    }
    PendingHalf& front = queue.front();
    message.destination = front.end;
    message.attributes = std::move(front.attributes);
    queue.pop_front();
    if (isRegular(message))
        return Matched;
    text = irregularText("Irregular match of send event because send time > receive time: ", sender, receiver, message);
    return MatchedIrregularly;
}

PendingMessageTable::MatchResult PendingMessageTable::matchReceiveEvent(
    std::int32_t sender, std::int32_t receiver, UniFmtTypes::MessageData& message, std::string& text)
{
    std::deque<PendingHalf>& queue = m_queues[{ sender, receiver, message.communicator, message.tag }];
    if (queue.empty() || !queue.front().isSend) {
        queue.push_back(PendingHalf { false, message.destination, 0, std::move(message.attributes) });
        return Pending;
    }
    PendingHalf& front = queue.front();
    message.origin = front.end;
    message.type = front.type;
    message.attributes = std::move(front.attributes);
    queue.pop_front();
    if (isRegular(message))
        return Matched;
    text = irregularText(
        "Irregular match of receive event because send time > receive time: ", sender, receiver, message);
    return MatchedIrregularly;
}

std::uint64_t PendingMessageTable::pendingHalfCount() const
{
    std::uint64_t count = 0;
    for (const auto& entry : m_queues)
        count += entry.second.size();
    return count;
}

std::vector<PendingMessageTable::PendingMessageInfo> PendingMessageTable::firstPendingHalves() const
{
    std::vector<PendingMessageInfo> result;
    for (const auto& [key, queue] : m_queues) {
        if (queue.empty())
            continue;
        const PendingHalf& half = queue.front();
        const auto& [sender, receiver, communicator, tag] = key;
        result.push_back(PendingMessageInfo {
            sender, receiver, half.isSend, half.end.location, half.end.time, communicator, tag, half.type });
    }
    return result;
}

void PendingMessageTable::correctIrregularReceive(UniFmtTypes::MessageData& message)
{
    message.destination.time = message.origin.time + 1.0;
}

void PendingMessageTable::correctIrregularSend(UniFmtTypes::MessageData& message)
{
    const double time = message.destination.time - 1.0;
    // Not greater than 0 (a NaN included) becomes 0.
    message.origin.time = time > 0.0 ? time : 0.0;
}

void PendingMessageTable::reconcileSizes(UniFmtTypes::MessageData& message)
{
    std::uint64_t size = message.origin.size;
    if (size == unknownSize)
        size = message.destination.size == unknownSize ? 0 : message.destination.size;
    message.origin.size = size;
    message.destination.size = size;
}
