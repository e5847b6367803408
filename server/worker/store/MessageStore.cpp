#include "worker/store/MessageStore.h"

#include <algorithm>
#include <cmath>

MessageStore::MessageStore(const AttributeDefinitions& definitions)
    : m_definitions(definitions)
{
}

const MessageStore::LocationMessages* MessageStore::find(std::int32_t location) const
{
    const auto found = m_locations.find(location);
    return found == m_locations.end() ? nullptr : &found->second;
}

std::uint32_t MessageStore::recordIdOf(LocationMessages& location, const MessageRecord& record)
{
    auto& recent = location.recentRecords;
    const auto cached
        = std::find_if(recent.begin(), recent.end(), [&](const auto& entry) { return entry.first == record; });
    if (cached != recent.end()) {
        const auto entry = *cached;
        recent.erase(cached);
        recent.push_front(entry);
        return entry.second;
    }
    const auto id = static_cast<std::uint32_t>(location.records.size());
    recent.emplace_front(record, id);
    while (recent.size() > recentCapacity)
        recent.pop_back();
    location.records.push_back(record);
    return id;
}

void MessageStore::addMessage(const UniFmtTypes::MessageData& message)
{
    LocationMessages& location = m_locations[message.origin.location];
    m_tags.insert(message.tag);
    m_communicators.insert(message.communicator);

    const MessageRecord record { message.communicator, message.tag, message.origin.size,
        message.origin.sourceCodeLocation, message.destination.sourceCodeLocation, message.type };
    const std::uint32_t id = recordIdOf(location, record);

    const MessageEvent event { message.origin.time, message.destination.time - message.origin.time,
        message.destination.location, id };
    if (!location.events.empty() && location.sorted && event.sendTime < location.events.back().sendTime)
        location.sorted = false;
    location.events.push_back(event);

    if (!message.attributes.empty()) {
        collectAttributes(message.attributes, m_definitions);
        location.eventAttributes.add(location.events.size() - 1, message.attributes);
    }

    // Both times lie inside the range, also for a message received before
    // it was sent.
    const double begin = std::fmin(message.origin.time, message.destination.time);
    const double end = std::fmax(message.origin.time, message.destination.time);
    if (m_timeRange) {
        // A comparison with a NaN keeps the stored value.
        if (begin < m_timeRange->first)
            m_timeRange->first = begin;
        if (end > m_timeRange->second)
            m_timeRange->second = end;
    } else {
        m_timeRange.emplace(begin, end);
    }
    m_eventCount += 2;
}
