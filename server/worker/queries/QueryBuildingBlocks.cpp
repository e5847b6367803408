#include "worker/queries/QueryBuildingBlocks.h"

#include "serialization/CompressedSetWire.h"

#include <algorithm>
#include <cmath>

IoStatistics IoStatistics::fromOperation(double begin, double end, double size)
{
    double duration = end - begin;
    // Comparisons with NaN are false: NaN counts as invalid too.
    const bool validDuration = duration >= 0.0;
    const bool validSize = size >= 0.0;
    if (!validDuration)
        duration = 0.0;
    if (!validSize)
        size = 0.0;
    double rate = duration == 0.0 ? size : size / duration;
    if (!validDuration && !validSize)
        rate = 0.0;

    IoStatistics s;
    s.durationCount = s.sizeCount = s.rateCount = 1;
    s.minDuration = std::min(duration, largest);
    s.maxDuration = duration;
    s.totalDuration = duration;
    s.minSize = std::min(size, largest);
    s.maxSize = size;
    s.totalSize = size;
    // std::fmin/fmax take the number over a NaN begin or end.
    s.minRate = std::fmin(rate, largest);
    s.maxRate = std::fmax(rate, -largest);
    s.minBegin = std::fmin(begin, largest);
    s.maxBegin = std::fmax(begin, -largest);
    s.minEnd = std::fmin(end, largest);
    s.maxEnd = std::fmax(end, -largest);
    return s;
}

namespace {

// The smaller/larger of stored and new; a NaN stored value is replaced.
double lower(double stored, double value)
{
    return std::isnan(stored) || value < stored ? value : stored;
}

double higher(double stored, double value)
{
    return std::isnan(stored) || value > stored ? value : stored;
}

} // namespace

void IoStatistics::add(const IoStatistics& op)
{
    durationCount += op.durationCount;
    sizeCount += op.sizeCount;
    rateCount += op.rateCount;
    totalDuration += op.totalDuration;
    totalSize += op.totalSize;
    minDuration = lower(minDuration, op.minDuration);
    maxDuration = higher(maxDuration, op.maxDuration);
    minSize = lower(minSize, op.minSize);
    maxSize = higher(maxSize, op.maxSize);
    minRate = lower(minRate, op.minRate);
    maxRate = higher(maxRate, op.maxRate);
    minBegin = lower(minBegin, op.minBegin);
    maxBegin = higher(maxBegin, op.maxBegin);
    minEnd = lower(minEnd, op.minEnd);
    maxEnd = higher(maxEnd, op.maxEnd);
}

IoStatistics& accumulateIoStatistics(IoStatisticsTable& table, std::int32_t key, double begin, double end, double size)
{
    IoStatistics& record = table[key];
    record.add(IoStatistics::fromOperation(begin, end, size));
    return record;
}

std::uint32_t CompiledIoFilter::flagMask(const CompressedSet<int>& flags, const IoFlagBits& flagBits)
{
    if (flags == serialization::fullSet<int>())
        return allFlags;
    std::uint32_t mask = 0;
    std::uint32_t decided = 0;
    for (const auto& [flag, bit] : flagBits) {
        if (bit >= 32 || (decided >> bit & 1u) != 0)
            continue;
        decided |= std::uint32_t { 1 } << bit;
        if (flags.contains(flag))
            mask |= std::uint32_t { 1 } << bit;
    }
    return mask;
}

CompiledIoFilter CompiledIoFilter::compile(const Ctp::IoFilter& filter, const IoFlagBits& flagBits)
{
    CompiledIoFilter compiled;
    compiled.handleFilter = filter.handleFilter;
    compiled.typeFilter = filter.typeFilter;
    compiled.sizeFilter = filter.sizeFilter;
    compiled.flagSelectionMask = flagMask(filter.flagSelection, flagBits);
    compiled.flagFilterMask = flagMask(filter.flagFilter, flagBits);
    return compiled;
}

int MessageMatchKey::compare(const MessageMatchKey& other) const
{
    const auto order = *this <=> other;
    return order < 0 ? -1 : (order > 0 ? 1 : 0);
}

IoFlagBits flagBitsOf(const IoEventStore& store)
{
    IoFlagBits bits;
    const auto& flags = store.flags();
    for (std::size_t b = 0; b < flags.size() && b < IoEventStore::maskBits; ++b)
        bits.emplace(flags[b].id, static_cast<std::uint32_t>(b));
    return bits;
}

std::vector<std::int32_t> flagIdsOf(const IoEventStore& store, std::uint32_t word)
{
    std::vector<std::int32_t> ids;
    const auto& flags = store.flags();
    for (std::size_t b = 0; b < flags.size() && b < IoEventStore::maskBits; ++b) {
        if ((word >> b & 1u) != 0)
            ids.push_back(flags[b].id);
    }
    return ids;
}
