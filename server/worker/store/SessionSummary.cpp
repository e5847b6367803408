#include "worker/store/SessionSummary.h"

#include "worker/statedb/TdbStateTree.h"
#include "worker/store/SessionInterface.h"

#include <algorithm>
#include <cmath>

namespace Worker {

namespace {

// A time that is not a number would poison every comparison: left out.
void widen(std::optional<TimeRange>& range, double start, double stop)
{
    if (std::isnan(start) || std::isnan(stop))
        return;
    if (!range) {
        range = TimeRange { std::min(start, stop), std::max(start, stop) };
        return;
    }
    range->first = std::min({ range->first, start, stop });
    range->second = std::max({ range->second, start, stop });
}

} // namespace

StoreSummary counterSummary(const CounterStore& store)
{
    return StoreSummary { store.sampleCount(), store.timeRange() };
}

StoreSummary ioSummary(const IoEventStore& store)
{
    return StoreSummary { store.eventCount(), store.timeRange() };
}

StoreSummary messageSummary(const MessageStore& store)
{
    return StoreSummary { store.eventCount(), store.timeRange() };
}

StoreSummary collectiveSummary(const CollectiveOperationStore& store)
{
    return StoreSummary { store.eventCount(), store.timeRange() };
}

std::optional<TimeRange> combineTimeRanges(std::initializer_list<std::optional<TimeRange>> ranges)
{
    std::optional<TimeRange> combined;
    for (const std::optional<TimeRange>& range : ranges) {
        if (range)
            widen(combined, range->first, range->second);
    }
    return combined;
}

// ------------------------------------------------------ session summary

TimeRange SessionInterface::traceTimeRange()
{
    std::optional<TimeRange>& range = m_definitionTables.properties.timeRange;
    if (range)
        return *range;
    std::optional<TimeRange> combined
        = combineTimeRanges({ counterSummary(m_counters).timeRange, collectiveSummary(m_collectiveOperations).timeRange,
            ioSummary(m_ioEvents).timeRange, messageSummary(m_messages).timeRange });
    if (!combined)
        return { -1.0, -1.0 };
    // Fixed from now on, even when the stores grow.
    range = combined;
    return *range;
}

Ctp::Context::EventCounts SessionInterface::eventCounts() const
{
    Ctp::Context::EventCounts counts;
    counts.totalInTrace = m_definitionTables.properties.totalEventCount;
    counts.states = m_state.stack.eventCount() + m_state.tree.eventCount();
    counts.messages = messageSummary(m_messages).eventCount;
    counts.collectives = collectiveSummary(m_collectiveOperations).eventCount;
    counts.fileIo = ioSummary(m_ioEvents).eventCount;
    counts.counter = counterSummary(m_counters).eventCount;
    return counts;
}

void SessionInterface::setTraceVersion(std::uint8_t major, std::uint8_t minor, std::uint8_t sub)
{
    m_definitionTables.properties.version = { major, minor, sub };
}

std::set<std::int32_t> SessionInterface::traceFeatures() const
{
    std::set<std::int32_t> features = m_definitionTables.properties.traceFeatures;
    if (m_state.definitions.contextCount() <= 1)
        return features;
    for (const auto& part : m_state.tree.locations()) {
        const auto* location = dynamic_cast<const TdbStateTree::SingleLocation*>(part.get());
        if (!location)
            continue;
        const TdbStateTree::Events& events = location->events();
        for (std::size_t i = 1; i < events.size(); ++i) {
            const std::uint8_t kind = events[i].kind;
            features.insert(kind == TdbStateTree::enterKind || kind == TdbStateTree::leaveKind ? 1 : 2);
        }
        if (features.contains(1) && features.contains(2))
            break;
    }
    return features;
}

} // namespace Worker
