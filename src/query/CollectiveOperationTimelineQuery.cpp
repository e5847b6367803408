#include "query/CollectiveOperationTimelineQuery.h"

void CollectiveOperationTimelineQuery::reshape(Ctp::CollectiveOperationTimeline::ServerReply&& reply, Data& data) const
{
    data.request = std::move(reply.request);
    data.burstTimelines = std::move(reply.burstTimelines);
    for (const auto& [timeline, operations] : reply.timelines) {
        for (const Ctp::CollectiveOperationTimeline::Operation& operation : operations) {
            // The first type met stays when timelines disagree.
            const auto [entry, created] = data.operations.try_emplace(
                CollectiveOperationKey { operation.communicator, operation.sequenceIndex });
            if (created)
                entry->second.type = operation.type;
            entry->second.participants.append(CollectiveParticipant {
                timeline, operation.startTime + m_timeOffset, operation.endTime + m_timeOffset });
        }
    }
}
