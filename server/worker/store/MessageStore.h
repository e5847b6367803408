#pragma once

#include "worker/statedb/AttributeDefinitions.h"
#include "worker/store/AttributeCollector.h"
#include "worker/store/EventAttributeTable.h"
#include "worker/store/UniFmtTypes.h"

#include <cstdint>
#include <deque>
#include <optional>
#include <set>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <utility>

// The point-to-point and one-sided messages whose sending location this
// worker owns. Each sending location keeps compact events (two times, the
// receiver and a record id) and a table of the distinct descriptions they
// share; a small most-recently-used cache finds the description of runs of
// like messages at once. Filled by the reading thread, read afterwards.
class MessageStore : public AttributeCollector {
public:
    // Everything of a message but its times and receiver. Of the two sizes
    // only the sender's is kept.
    struct MessageRecord {
        std::int32_t communicator = -1;
        std::int32_t tag = -1;
        std::uint64_t size = 0;
        std::int32_t originSourceCodeLocation = -1;
        std::int32_t destinationSourceCodeLocation = -1;
        std::int32_t type = -1;

        friend bool operator==(const MessageRecord&, const MessageRecord&) = default;
    };

    struct MessageEvent {
        double sendTime = 0.0;
        // Receive time minus send time; negative for an irregular message.
        double duration = 0.0;
        std::int32_t receiver = -1;
        std::uint32_t recordId = 0;
    };

    struct LocationMessages {
        // In arrival order; sorted by send time at the end of reading unless
        // sorted is still set.
        std::deque<MessageEvent> events;
        // Attributes under the event's position in events.
        EventAttributeTable eventAttributes;
        // Ids are positions; equal records may occur twice once one dropped
        // out of the cache.
        std::deque<MessageRecord> records;
        // Most recently used first; released at the end of reading.
        std::deque<std::pair<MessageRecord, std::uint32_t>> recentRecords;
        bool sorted = true;
    };

    static constexpr std::size_t recentCapacity = 128;

    explicit MessageStore(const AttributeDefinitions& definitions);

    // Stores one complete message; callers have decided ownership and the
    // location selection. Accepts every message.
    void addMessage(const UniFmtTypes::MessageData& message);

    std::unordered_map<std::int32_t, LocationMessages>& locations() { return m_locations; }
    const std::unordered_map<std::int32_t, LocationMessages>& locations() const { return m_locations; }
    const LocationMessages* find(std::int32_t location) const;

    const std::set<std::int32_t>& tags() const { return m_tags; }
    const std::set<std::int32_t>& communicators() const { return m_communicators; }
    // Two per message: its send and its receive.
    std::uint64_t eventCount() const { return m_eventCount; }
    std::uint64_t messageCount() const { return m_eventCount / 2; }
    const std::optional<std::pair<double, double>>& timeRange() const { return m_timeRange; }

private:
    std::uint32_t recordIdOf(LocationMessages& location, const MessageRecord& record);

    const AttributeDefinitions& m_definitions;
    std::unordered_map<std::int32_t, LocationMessages> m_locations;
    std::set<std::int32_t> m_tags;
    std::set<std::int32_t> m_communicators;
    std::uint64_t m_eventCount = 0;
    std::optional<std::pair<double, double>> m_timeRange;
};
