#include "worker/store/EventOrdering.h"

#include <map>
#include <tuple>

namespace EventOrdering {

namespace {

// Records with attributes after those without, then by content.
int compareAttributes(const EventAttributeTable& table, std::uint64_t a, std::uint64_t b)
{
    const AttributeList* x = table.find(a);
    const AttributeList* y = table.find(b);
    if (!x || !y)
        return (x ? 1 : 0) - (y ? 1 : 0);
    if (*x == *y)
        return 0;
    return *x < *y ? -1 : 1;
}

std::map<std::int32_t, double> ordered(const UniFmtTypes::PropertyMap& map)
{
    return { map.begin(), map.end() };
}

template <typename List, typename Less> void sortList(List& records, Less less)
{
    if (!std::is_sorted(records.begin(), records.end(), less))
        std::stable_sort(records.begin(), records.end(), less);
}

} // namespace

void sortMessages(MessageStore::LocationMessages& messages)
{
    const auto& events = messages.events;
    const auto& records = messages.records;
    const auto key = [&](std::uint64_t i) {
        const MessageStore::MessageEvent& e = events[i];
        const MessageStore::MessageRecord& r = records.at(e.recordId);
        return std::make_tuple(e.sendTime, e.duration, e.receiver, r.communicator, r.tag, r.size,
            r.originSourceCodeLocation, r.destinationSourceCodeLocation, r.type);
    };
    // The send time alone decides unless two are equal.
    sortWithIndexTable(messages.events, messages.eventAttributes.entries(), [&](std::uint64_t a, std::uint64_t b) {
        if (events[a].sendTime != events[b].sendTime)
            return events[a].sendTime < events[b].sendTime;
        const auto ka = key(a);
        const auto kb = key(b);
        if (ka != kb)
            return ka < kb;
        return compareAttributes(messages.eventAttributes, a, b) < 0;
    });
    messages.sorted = true;
}

void sortIoEvents(std::deque<IoEventStore::IoEventRecord>& list, EventAttributeTable& attributes)
{
    const auto key = [&](std::uint64_t i) {
        const IoEventStore::IoEventRecord& r = list[i];
        return std::tie(r.start, r.end, r.handle, r.operation, r.flags, r.bytes);
    };
    sortWithIndexTable(list, attributes.entries(), [&](std::uint64_t a, std::uint64_t b) {
        if (list[a].start != list[b].start)
            return list[a].start < list[b].start;
        const auto ka = key(a);
        const auto kb = key(b);
        if (ka != kb)
            return ka < kb;
        return compareAttributes(attributes, a, b) < 0;
    });
}

void orderOwnedRecords(UniFmtTypes::EventsPerWorker& owned)
{
    sortList(owned.locationGroupProperties,
        [](const UniFmtTypes::LocationGroupProperties& a, const UniFmtTypes::LocationGroupProperties& b) {
            if (a.locationGroup != b.locationGroup)
                return a.locationGroup < b.locationGroup;
            return ordered(a.properties) < ordered(b.properties);
        });
}

} // namespace EventOrdering
