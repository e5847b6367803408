#pragma once

// Pieces that the worker's I/O and message queries share: the statistics of
// I/O operations, the compiled I/O filter, the lookups of flag bits, and the
// key of pending message halves.

#include "serialization/TimelineRows.h"
#include "utils/CompressedSet.h"
#include "utils/Types.h"
#include "worker/store/IoEventStore.h"

#include <compare>
#include <cstdint>
#include <limits>
#include <map>
#include <unordered_map>
#include <vector>

// Figures of a set of I/O operations. A default record is the neutral one:
// counts and totals 0, minima at the largest double, maxima at its negative.
struct IoStatistics {
    static constexpr double largest = std::numeric_limits<double>::max();

    std::uint64_t durationCount = 0;
    double minDuration = largest;
    double maxDuration = -largest;
    double totalDuration = 0.0;
    std::uint64_t sizeCount = 0;
    double minSize = largest;
    double maxSize = -largest;
    double totalSize = 0.0;
    std::uint64_t rateCount = 0;
    double minRate = largest;
    double maxRate = -largest;
    double minBegin = largest;
    double maxBegin = -largest;
    double minEnd = largest;
    double maxEnd = -largest;

    // One operation's figures: an invalid (negative or NaN) duration or size
    // counts as 0; the rate is the size for a duration of 0.
    static IoStatistics fromOperation(double begin, double end, double size);
    // Folds one operation's figures in, member by member.
    void add(const IoStatistics& operation);

    friend bool operator==(const IoStatistics&, const IoStatistics&) = default;
};

using IoStatisticsTable = std::unordered_map<std::int32_t, IoStatistics>;
using IoStatisticsBySize = std::unordered_map<std::uint64_t, IoStatistics>;

// Folds one operation into the record of its key (created neutral) and
// returns the record.
IoStatistics& accumulateIoStatistics(IoStatisticsTable& table, std::int32_t key, double begin, double end, double size);

// The session's I/O flag table: flag id to its bit number (0 to 31).
using IoFlagBits = std::map<std::int32_t, std::uint32_t>;

// Flag id to its bit in the store's flag words.
IoFlagBits flagBitsOf(const IoEventStore& store);
// The flag ids of a flag word, in bit order, for the bits the table covers.
std::vector<std::int32_t> flagIdsOf(const IoEventStore& store, std::uint32_t word);

// A Ctp::IoFilter in the form the I/O queries test operations with.
struct CompiledIoFilter {
    static constexpr std::uint32_t allFlags = 0xffffffffu;

    CompressedSet<int> handleFilter;
    CompressedSet<int> typeFilter;
    CompressedSet<location_t> sizeFilter;
    std::uint32_t flagSelectionMask = allFlags;
    std::uint32_t flagFilterMask = 0;

    static CompiledIoFilter compile(const Ctp::IoFilter& filter, const IoFlagBits& flagBits);
    static std::uint32_t flagMask(const CompressedSet<int>& flags, const IoFlagBits& flagBits);

    // The flag masks: some selected flag (or the selection of all) and no
    // excluded one.
    bool passesFlags(std::uint32_t flagWord) const
    {
        return (flagSelectionMask == allFlags || (flagWord & flagSelectionMask) != 0)
            && (flagWord & flagFilterMask) == 0;
    }
};

// The key of the tables of pending message halves: the two locations in
// the caller's order, then communicator and tag.
struct MessageMatchKey {
    std::int32_t first = 0;
    std::int32_t second = 0;
    std::int32_t communicator = 0;
    std::int32_t tag = 0;

    friend std::strong_ordering operator<=>(const MessageMatchKey&, const MessageMatchKey&) = default;
    friend bool operator==(const MessageMatchKey&, const MessageMatchKey&) = default;
    // -1, 0 or 1.
    int compare(const MessageMatchKey& other) const;
};
