#pragma once

#include "worker/store/CollectiveOperationStore.h"
#include "worker/store/CounterStore.h"
#include "worker/store/IoEventStore.h"
#include "worker/store/MessageStore.h"
#include "worker/store/UniFmtTypes.h"

#include <cstdint>
#include <initializer_list>
#include <optional>
#include <utility>
#include <vector>

namespace Worker {

using TimeRange = std::pair<double, double>;

// How many events one of a session's stores holds and the time they span
// (none while it holds nothing with a usable time).
struct StoreSummary {
    std::uint64_t eventCount = 0;
    std::optional<TimeRange> timeRange;
};

StoreSummary counterSummary(const CounterStore& store);
StoreSummary ioSummary(const IoEventStore& store);
// Two events per message: its send and its receive.
StoreSummary messageSummary(const MessageStore& store);
StoreSummary collectiveSummary(const CollectiveOperationStore& store);

// The first range that is set gives the start; every further one widens it.
std::optional<TimeRange> combineTimeRanges(std::initializer_list<std::optional<TimeRange>> ranges);

} // namespace Worker
