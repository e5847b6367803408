#include "serialization/CollectiveMessages.h"

#include <algorithm>

namespace Ctp::CollectiveOperationDetails {

namespace {

void widen(ValueRange& range, double value)
{
    if (value < range.minimum)
        range.minimum = value;
    if (value > range.maximum)
        range.maximum = value;
}

void foldRoot(std::int32_t& root, std::int32_t other)
{
    if (other == -1)
        return;
    if (root == -1)
        root = other;
    else if (root != other)
        root = -2;
}

} // namespace

void ServerReply::addParticipant(const Participant& participant)
{
    const double d = participant.endTime - participant.startTime;
    if (participantCount == 0) {
        collectiveType = participant.type;
        root = participant.root;
        flags = participant.flags;
    } else {
        foldRoot(root, participant.root);
        if (collectiveType == -1)
            collectiveType = participant.type;
    }
    ++participantCount;
    if (d < duration.minimum)
        duration.minimum = d;
    if (d > duration.maximum)
        duration.maximum = d;
    duration.sum += d;
    ++duration.count;
    widen(startTime, participant.startTime);
    widen(stopTime, participant.endTime);
    accumulatedSendSize += static_cast<double>(participant.sendSize);
    accumulatedReceiveSize += static_cast<double>(participant.receiveSize);
}

void ServerReply::merge(const ServerReply& other)
{
    if (other.participantCount == 0)
        return;
    if (participantCount == 0) {
        *this = other;
        return;
    }
    foldRoot(root, other.root);
    if (collectiveType == -1)
        collectiveType = other.collectiveType;
    participantCount += other.participantCount;
    if (other.duration.minimum < duration.minimum)
        duration.minimum = other.duration.minimum;
    if (other.duration.maximum > duration.maximum)
        duration.maximum = other.duration.maximum;
    duration.sum += other.duration.sum;
    duration.count += other.duration.count;
    widen(startTime, other.startTime.minimum);
    widen(startTime, other.startTime.maximum);
    widen(stopTime, other.stopTime.minimum);
    widen(stopTime, other.stopTime.maximum);
    accumulatedSendSize += other.accumulatedSendSize;
    accumulatedReceiveSize += other.accumulatedReceiveSize;
    if (other.selectedParticipant.location != -1)
        selectedParticipant = other.selectedParticipant;
}

} // namespace Ctp::CollectiveOperationDetails

namespace Ctp::CollectiveOperationTimeline {

void Burst::add(std::int32_t c, std::int32_t t, std::uint32_t f)
{
    if (count == 0) {
        communicator = c;
        type = t;
        flags = f;
    } else {
        if (communicator != c)
            communicator = -2;
        if (type != t)
            type = -2;
        flags |= f;
    }
    ++count;
}

void Burst::merge(const Burst& other)
{
    if (other.count == 0)
        return;
    if (count == 0) {
        *this = other;
        return;
    }
    if (communicator != other.communicator)
        communicator = -2;
    if (type != other.type)
        type = -2;
    flags |= other.flags;
    count += other.count;
}

void ServerReply::merge(const ServerReply& other)
{
    for (const auto& [group, operations] : other.timelines) {
        auto& target = timelines[group];
        target.insert(target.end(), operations.begin(), operations.end());
    }
    for (const auto& [group, bursts] : other.burstTimelines) {
        auto& target = burstTimelines[group];
        if (target.empty()) {
            target = bursts;
            continue;
        }
        const std::size_t n = std::min(target.size(), bursts.size());
        for (std::size_t i = 0; i < n; ++i)
            target[i].merge(bursts[i]);
    }
}

} // namespace Ctp::CollectiveOperationTimeline

namespace Stp {

bool holds(const CollectiveOperationSelection& selection, std::int32_t communicator, std::uint64_t sequence)
{
    const auto found = selection.selection.find(communicator);
    return found != selection.selection.end() && found->second.contains(sequence);
}

void mergeSelection(CollectiveOperationSelection& target, const CollectiveOperationSelection& other)
{
    for (const auto& [communicator, sequences] : other.selection)
        target.selection[communicator].insert(sequences);
}

std::uint64_t operationCount(const CollectiveOperationSelection& selection)
{
    std::uint64_t total = 0;
    for (const auto& [communicator, sequences] : selection.selection)
        total += sequences.size();
    return total;
}

namespace CollectiveOperationSummary {

void GroupTable::merge(const GroupTable& other)
{
    for (const auto& [key, group] : other.groups) {
        GroupData& target = groups[key];
        target.statistics.durationSum += group.statistics.durationSum;
        target.statistics.sendSizeSum += group.statistics.sendSizeSum;
        target.statistics.receiveSizeSum += group.statistics.receiveSizeSum;
        mergeSelection(target.operations, group.operations);
    }
}

Ctp::CollectiveOperationSummary::GroupedStatistics GroupTable::toGroupedStatistics() const
{
    Ctp::CollectiveOperationSummary::GroupedStatistics grouped;
    for (const auto& [key, group] : groups) {
        Ctp::CollectiveOperationSummary::StatisticsData statistics = group.statistics;
        statistics.count = operationCount(group.operations);
        grouped.values.emplace(key, statistics);
    }
    return grouped;
}

void WorkerReply::merge(const WorkerReply& other)
{
    groupedByCommunicator.merge(other.groupedByCommunicator);
    groupedByType.merge(other.groupedByType);
}

} // namespace CollectiveOperationSummary

} // namespace Stp

ORVANE_DEFINE_MAP_HOOKS(Ctp::CollectiveFilter)
ORVANE_DEFINE_MAP_HOOKS(Ctp::CollectiveOperationSummary::ClientRequest)
ORVANE_DEFINE_MAP_HOOKS(Ctp::CollectiveOperationSummary::StatisticsData)
ORVANE_DEFINE_MAP_HOOKS(Ctp::CollectiveOperationSummary::GroupedStatistics)
ORVANE_DEFINE_MAP_HOOKS(Ctp::CollectiveOperationSummary::ServerReply)
ORVANE_DEFINE_MAP_HOOKS(Ctp::CollectiveOperationDetails::ClientRequest)
ORVANE_DEFINE_MAP_HOOKS(Ctp::CollectiveOperationDetails::ParticipantEnd)
ORVANE_DEFINE_MAP_HOOKS(Ctp::CollectiveOperationDetails::SelectedParticipant)
ORVANE_DEFINE_MAP_HOOKS(Ctp::CollectiveOperationDetails::ServerReply)
ORVANE_DEFINE_MAP_HOOKS(Ctp::CollectiveOperationTimeline::ClientRequest)
ORVANE_DEFINE_MAP_HOOKS(Ctp::CollectiveOperationTimeline::Operation)
ORVANE_DEFINE_MAP_HOOKS(Ctp::CollectiveOperationTimeline::Burst)
ORVANE_DEFINE_MAP_HOOKS(Ctp::CollectiveOperationTimeline::ServerReply)
ORVANE_DEFINE_ARRAY_HOOKS(Stp::CollectiveOperationSummary::GroupData)
ORVANE_DEFINE_ARRAY_HOOKS(Stp::CollectiveOperationSummary::GroupTable)
ORVANE_DEFINE_ARRAY_HOOKS(Stp::CollectiveOperationSummary::WorkerReply)
ORVANE_DEFINE_MAP_HOOKS(Stp::CollectiveOperationTimeline::BossRequest)
