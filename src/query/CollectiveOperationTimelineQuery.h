#pragma once

#include "query/ReshapingQuery.h"

#include "serialization/CollectiveMessages.h"
#include "serialization/Command.h"

#include <QList>

#include <compare>
#include <cstdint>
#include <map>
#include <unordered_map>
#include <vector>

// One collective operation: its communicator and its id within it.
struct CollectiveOperationKey {
    std::int32_t communicator = 0;
    std::uint64_t id = 0;

    friend auto operator<=>(const CollectiveOperationKey&, const CollectiveOperationKey&) = default;
};

// One location group's part in an operation, in trace time with the
// query's offset applied.
struct CollectiveParticipant {
    std::int32_t timeline = 0;
    double start = 0.0;
    double stop = 0.0;

    friend bool operator==(const CollectiveParticipant&, const CollectiveParticipant&) = default;
};

struct CollectiveOperationEntry {
    std::int32_t type = -1;
    QList<CollectiveParticipant> participants;
};

struct CollectiveOperationTimelineData : public BaseQueryData {
    // All participants of one operation together, over all timelines.
    std::map<CollectiveOperationKey, CollectiveOperationEntry> operations;
    // As received: bursts are not shifted.
    std::unordered_map<std::int32_t, std::vector<Ctp::CollectiveOperationTimeline::Burst>> burstTimelines;
    Ctp::CollectiveOperationTimeline::ClientRequest request;
};

// Command 417: the collective operations of a time window per location
// group, regrouped by operation.
class CollectiveOperationTimelineQuery
    : public ReshapingQuery<Ctp::GET_COLLECTIVE_OPERATION_TIMELINE, Ctp::CollectiveOperationTimeline::ClientRequest,
          Ctp::CollectiveOperationTimeline::ServerReply, CollectiveOperationTimelineData> {
public:
    CollectiveOperationTimelineQuery(Receiver* receiver, Request request, double timeOffset = 0.0)
        : ReshapingQuery(receiver, std::move(request))
        , m_timeOffset(timeOffset)
    {
    }

    // Added to every operation's start and stop, in trace time units.
    double timeOffset() const { return m_timeOffset; }

protected:
    void reshape(Ctp::CollectiveOperationTimeline::ServerReply&& reply, Data& data) const override;

private:
    double m_timeOffset;
};
using CollectiveOperationTimelineReceiver = CollectiveOperationTimelineQuery::Receiver;
