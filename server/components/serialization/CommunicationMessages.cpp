#include "serialization/CommunicationMessages.h"

#include <algorithm>
#include <cmath>
#include <stdexcept>

namespace Ctp {

namespace {

// NaN and negative values count as 0.
double nonNegative(double value)
{
    return value > 0.0 ? value : 0.0;
}

void addValue(ValueStatistics& statistics, double value)
{
    if (value < statistics.minimum)
        statistics.minimum = value;
    if (value > statistics.maximum)
        statistics.maximum = value;
    statistics.sum += value;
    ++statistics.count;
}

template <typename Key>
void mergeSeries(std::vector<DataTransferSummary<Key>>& target, const std::vector<DataTransferSummary<Key>>& other)
{
    if (other.empty())
        return;
    if (target.empty()) {
        target = other;
        return;
    }
    if (target.size() != other.size())
        throw std::invalid_argument("Trying to merge timelines with differing length!");
    for (std::size_t i = 0; i < target.size(); ++i)
        target[i].merge(other[i]);
}

} // namespace

std::vector<std::int32_t> groupsHolding(
    const std::unordered_map<std::int32_t, CompressedSet<int>>& groups, std::int32_t location)
{
    std::vector<std::int32_t> holding;
    for (const auto& [group, members] : groups) {
        if (members.contains(location))
            holding.push_back(group);
    }
    std::sort(holding.begin(), holding.end());
    return holding;
}

void widenRange(ValueRange& target, double value)
{
    if (value < target.minimum)
        target.minimum = value;
    if (value > target.maximum)
        target.maximum = value;
}

void mergeRange(ValueRange& target, const ValueRange& other)
{
    if (other.minimum < target.minimum)
        target.minimum = other.minimum;
    if (other.maximum > target.maximum)
        target.maximum = other.maximum;
}

void mergeStatistics(ValueStatistics& target, const ValueStatistics& other)
{
    if (other.minimum < target.minimum)
        target.minimum = other.minimum;
    if (other.maximum > target.maximum)
        target.maximum = other.maximum;
    target.sum += other.sum;
    target.count += other.count;
}

void DataTransferStatistics::addSample(double start, double end, double bytes)
{
    const double d = nonNegative(end - start);
    const double s = nonNegative(bytes);
    ++count;
    addValue(duration, d);
    addValue(size, s);
    widenRange(rate, d > 0.0 ? s / d : s);
    widenRange(startTime, start);
    widenRange(stopTime, end);
}

void DataTransferStatistics::merge(const DataTransferStatistics& other)
{
    count += other.count;
    mergeStatistics(duration, other.duration);
    mergeStatistics(size, other.size);
    mergeRange(rate, other.rate);
    mergeRange(startTime, other.startTime);
    mergeRange(stopTime, other.stopTime);
}

namespace MessageSummary {

void ServerReply::merge(const ServerReply& other)
{
    groupedBySize.merge(other.groupedBySize);
    groupedByTag.merge(other.groupedByTag);
    groupedByType.merge(other.groupedByType);
    groupedByCommunicator.merge(other.groupedByCommunicator);
    groupedBySourceCodeLocation.merge(other.groupedBySourceCodeLocation);
}

} // namespace MessageSummary

namespace CommunicationMatrix {

void ServerReply::widenLocationSummary(const DataTransferStatistics& statistics)
{
    const auto widen = [this](CellMetric metric, double value) {
        widenRange(locationSummary[static_cast<std::int32_t>(metric)], value);
    };
    const double count = static_cast<double>(statistics.count);
    const double durationSum = statistics.duration.sum;
    const double sizeSum = statistics.size.sum;
    widen(CellMetric::Count, count);
    widen(CellMetric::DurationSum, durationSum);
    widen(CellMetric::DurationMinimum, statistics.duration.minimum);
    widen(CellMetric::DurationMaximum, statistics.duration.maximum);
    widen(CellMetric::DurationAverage, statistics.count == 0 ? 0.0 : durationSum / count);
    widen(CellMetric::SizeSum, sizeSum);
    widen(CellMetric::SizeMinimum, statistics.size.minimum);
    widen(CellMetric::SizeMaximum, statistics.size.maximum);
    widen(CellMetric::SizeAverage, statistics.count == 0 ? 0.0 : sizeSum / count);
    widen(CellMetric::RateMinimum, statistics.rate.minimum);
    widen(CellMetric::RateMaximum, statistics.rate.maximum);
    widen(CellMetric::RateAverage, durationSum > 0.0 ? sizeSum / durationSum : sizeSum);
}

void ServerReply::addToGroups(const std::vector<std::int32_t>& senderGroups,
    const std::vector<std::int32_t>& receiverGroups, const DataTransferStatistics& statistics)
{
    for (const std::int32_t senderGroup : senderGroups) {
        for (const std::int32_t receiverGroup : receiverGroups)
            matrix[{ senderGroup, receiverGroup }].merge(statistics);
    }
}

void ServerReply::addCell(std::int32_t sender, std::int32_t receiver, const DataTransferStatistics& statistics)
{
    widenLocationSummary(statistics);
    addToGroups(groupsHolding(request.senderLocationGroups, sender),
        groupsHolding(request.receiverLocationGroups, receiver), statistics);
}

void ServerReply::merge(const ServerReply& other)
{
    for (const auto& [key, cell] : other.matrix)
        matrix[key].merge(cell);
    for (const auto& [metric, range] : other.locationSummary) {
        const auto [entry, inserted] = locationSummary.try_emplace(metric, range);
        if (!inserted)
            mergeRange(entry->second, range);
    }
}

} // namespace CommunicationMatrix

namespace MessageSummaryTimeline {

double figureOf(const DataTransferStatistics& statistics, std::int32_t metric)
{
    switch (static_cast<Metric>(metric)) {
    case Metric::Count:
        return static_cast<double>(statistics.count);
    case Metric::SizeSum:
        return statistics.size.sum;
    case Metric::DurationSum:
        return statistics.duration.sum;
    case Metric::Rate:
        return statistics.duration.sum > 0.0 ? statistics.size.sum / statistics.duration.sum : statistics.size.sum;
    }
    throw std::invalid_argument("Unknown sum mode!");
}

} // namespace MessageSummaryTimeline

} // namespace Ctp

namespace Stp::MessageSummaryTimeline {

void WorkerReply::merge(const WorkerReply& other)
{
    Ctp::mergeSeries(bySize, other.bySize);
    Ctp::mergeSeries(byTag, other.byTag);
    Ctp::mergeSeries(byType, other.byType);
    Ctp::mergeSeries(byCommunicator, other.byCommunicator);
    Ctp::mergeSeries(bySourceCodeLocation, other.bySourceCodeLocation);
}

} // namespace Stp::MessageSummaryTimeline

ORVANE_DEFINE_MAP_HOOKS(Ctp::DataTransferStatistics)
ORVANE_DEFINE_MAP_HOOKS(Ctp::MessageSummary::ClientRequest)
ORVANE_DEFINE_MAP_HOOKS(Ctp::MessageSummary::ServerReply)
ORVANE_DEFINE_MAP_HOOKS(Ctp::CommunicationMatrix::ClientRequest)
ORVANE_DEFINE_MAP_HOOKS(Ctp::CommunicationMatrix::ServerReply)
ORVANE_DEFINE_MAP_HOOKS(Ctp::MessageSummaryTimeline::ClientRequest)
ORVANE_DEFINE_MAP_HOOKS(Ctp::MessageSummaryTimeline::ServerReply)
ORVANE_DEFINE_ARRAY_HOOKS(Stp::MessageSummaryTimeline::WorkerReply)

template struct Ctp::DataTransferSummary<std::int32_t>;
template struct Ctp::DataTransferSummary<std::uint64_t>;
