#include "worker/store/EventOrdering.h"

#include <map>
#include <tuple>
#include <unordered_map>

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

// Only the order within a series (a counter at one location) matters to
// the counter store; a reader produces each series in time order, so the
// whole list rarely needs the sort.
template <typename Less> bool seriesInOrder(const std::vector<UniFmtTypes::CounterSample>& samples, Less less)
{
    std::unordered_map<std::uint64_t, std::size_t> last;
    for (std::size_t i = 0; i < samples.size(); ++i) {
        const UniFmtTypes::CounterSample& sample = samples[i];
        const std::uint64_t series = (std::uint64_t { static_cast<std::uint32_t>(sample.location) } << 32)
            | static_cast<std::uint32_t>(sample.counter);
        const auto [entry, first] = last.try_emplace(series, i);
        if (first)
            continue;
        if (less(sample, samples[entry->second]))
            return false;
        entry->second = i;
    }
    return true;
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
    const auto sampleLess = [](const UniFmtTypes::CounterSample& a, const UniFmtTypes::CounterSample& b) {
        return std::tie(a.time, a.location, a.counter, a.value, a.absolute)
            < std::tie(b.time, b.location, b.counter, b.value, b.absolute);
    };
    if (!seriesInOrder(owned.counterSamples, sampleLess))
        sortList(owned.counterSamples, sampleLess);
    sortList(owned.locationGroupProperties,
        [](const UniFmtTypes::LocationGroupProperties& a, const UniFmtTypes::LocationGroupProperties& b) {
            if (a.locationGroup != b.locationGroup)
                return a.locationGroup < b.locationGroup;
            return ordered(a.properties) < ordered(b.properties);
        });
}

} // namespace EventOrdering
