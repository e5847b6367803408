#pragma once

#include "worker/store/EventAttributeTable.h"
#include "worker/store/IoEventStore.h"
#include "worker/store/MessageStore.h"
#include "worker/store/UniFmtTypes.h"

#include <algorithm>
#include <cstdint>
#include <numeric>
#include <utility>
#include <vector>

// Puts a record list in order together with the table keyed by record
// position (its attribute table). before(a, b) compares the records at
// positions a and b of the list as it is. The permutation is computed once,
// on a vector of indices, and then applied to the records (moved, not
// copied) and to the table's keys: O(n log n) time, memory linear in n. A
// list already in order is left untouched; equal records keep their
// relative order.
template <typename List, typename Entries, typename Before>
void sortWithIndexTable(List& records, Entries& table, Before before)
{
    const std::uint64_t n = records.size();
    bool ordered = true;
    for (std::uint64_t i = 1; i < n && ordered; ++i)
        ordered = !before(i, i - 1);
    if (ordered)
        return;

    std::vector<std::uint64_t> order(n);
    std::iota(order.begin(), order.end(), std::uint64_t { 0 });
    std::stable_sort(order.begin(), order.end(), before);

    List sorted;
    for (const std::uint64_t from : order)
        sorted.push_back(std::move(records[from]));
    records = std::move(sorted);

    if (table.empty())
        return;
    std::vector<std::uint64_t> inverse(n);
    for (std::uint64_t k = 0; k < n; ++k)
        inverse[order[k]] = k;
    Entries rekeyed;
    rekeyed.reserve(table.size());
    for (auto& [position, entry] : table) {
        // Entries beyond the list stay where they are.
        const std::uint64_t to = position < n ? inverse[position] : position;
        rekeyed.emplace(to, std::move(entry));
    }
    table = std::move(rekeyed);
}

namespace EventOrdering {

// A location's messages by send time; equal send times by everything else
// the message holds (receive time, receiver, description, attributes), so
// that the order does not depend on the order in which the worker learnt
// of them.
void sortMessages(MessageStore::LocationMessages& messages);
// An I/O list of one paradigm by start time, then by its other fields.
void sortIoEvents(std::deque<IoEventStore::IoEventRecord>& list, EventAttributeTable& attributes);

// The owned records that wait for stores of their own in order, likewise:
// location group properties by group.
void orderOwnedRecords(UniFmtTypes::EventsPerWorker& owned);

} // namespace EventOrdering
