#include "worker/queries/MessageQueries.h"

#include "worker/queries/CollectiveQueries.h"
#include "worker/queries/GroupTimelines.h"
#include "worker/queries/SessionLookup.h"
#include "worker/statedb/QueryLimits.h"
#include "worker/store/MessageStore.h"
#include "worker/store/SessionInterface.h"
#include "worker/store/WorkerDefinitionTables.h"

#include "rpc/RpcRegistry.h"
#include "serialization/TimelineSegments.h"

#include <algorithm>
#include <cmath>
#include <map>

namespace Worker {

namespace {

// One message of a window that passed the exclusion filters.
struct SentMessage {
    const MessageStore::MessageEvent& event;
    const MessageStore::MessageRecord& record;
    // The bytes that count: of an atomic RMA operation only the low half.
    std::uint64_t size;

    double start() const { return event.sendTime; }
    double end() const { return event.sendTime + event.duration; }
};

struct Exclusions {
    const CompressedSet<int>& tags;
    const CompressedSet<int>& types;
    const CompressedSet<int>& communicators;
    const CompressedSet<location_t>& sizes;

    bool excludes(const MessageStore::MessageRecord& record, std::uint64_t size) const
    {
        return tags.contains(record.tag) || types.contains(record.type) || communicators.contains(record.communicator)
            || sizes.contains(size);
    }
};

Exclusions exclusionsOf(const Ctp::MessageFilter& filter)
{
    return { filter.tagFilter, filter.typeFilter, filter.communicatorFilter, filter.sizeFilter };
}

// Calls visit for every message of the location sent in [start, stop] that
// the exclusions let pass, in send order.
template <typename Visit>
void forEachMessage(const MessageStore::LocationMessages& messages, const MessageTypeTable& types, double start,
    double stop, const Exclusions& exclusions, Visit&& visit)
{
    const auto& events = messages.events;
    auto next = std::lower_bound(events.begin(), events.end(), start,
        [](const MessageStore::MessageEvent& e, double t) { return e.sendTime < t; });
    for (; next != events.end() && next->sendTime <= stop; ++next) {
        const MessageStore::MessageRecord& record = messages.records.at(next->recordId);
        std::uint64_t size = record.size;
        const auto type = types.types().find(record.type);
        if (type != types.types().end() && type->second.kind == MessageTypeTable::rmaAtomicKind)
            size &= 0xffffffffu;
        if (exclusions.excludes(record, size))
            continue;
        visit(SentMessage { *next, record, size });
    }
}

std::int32_t sourceCodeLocationOf(const MessageStore::MessageRecord& record)
{
    return record.originSourceCodeLocation != -1 ? record.originSourceCodeLocation
                                                 : record.destinationSourceCodeLocation;
}

// The five tables of one timeline bin, without a request of their own.
struct BinTables {
    Ctp::DataTransferSummary<std::uint64_t> groupedBySize;
    Ctp::DataTransferSummary<std::int32_t> groupedByTag;
    Ctp::DataTransferSummary<std::int32_t> groupedByType;
    Ctp::DataTransferSummary<std::int32_t> groupedByCommunicator;
    Ctp::DataTransferSummary<std::int32_t> groupedBySourceCodeLocation;
};

template <typename Tables> void addToTables(Tables& reply, const SentMessage& message)
{
    const double start = message.start();
    const double end = message.end();
    const double bytes = static_cast<double>(message.size);
    reply.groupedBySize.values[message.size].addSample(start, end, bytes);
    reply.groupedByTag.values[message.record.tag].addSample(start, end, bytes);
    reply.groupedByType.values[message.record.type].addSample(start, end, bytes);
    reply.groupedByCommunicator.values[message.record.communicator].addSample(start, end, bytes);
    reply.groupedBySourceCodeLocation.values[sourceCodeLocationOf(message.record)].addSample(start, end, bytes);
}

} // namespace

Ctp::MessageSummary::ServerReply messageSummaryOfLocation(const MessageStore& store, const MessageTypeTable& types,
    std::int32_t location, const Ctp::MessageSummary::ClientRequest& request)
{
    Ctp::MessageSummary::ServerReply reply;
    const MessageStore::LocationMessages* messages = store.find(location);
    if (!(request.startTime < request.stopTime) || messages == nullptr)
        return reply;
    const Ctp::MessageFilter& filter = request.messageFilter;
    forEachMessage(
        *messages, types, request.startTime, request.stopTime, exclusionsOf(filter), [&](const SentMessage& message) {
            if (filter.receiverSelection.contains(message.event.receiver))
                addToTables(reply, message);
        });
    return reply;
}

Ctp::MessageSummary::ServerReply getMessageSummary(
    const SessionInterface& session, const Ctp::MessageSummary::ClientRequest& request)
{
    Ctp::MessageSummary::ServerReply reply;
    for (const std::int32_t sender : localLocations(session, request.messageFilter.senderSelection)) {
        reply.merge(
            messageSummaryOfLocation(session.messages(), session.definitionTables().messageTypes, sender, request));
    }
    return reply;
}

Ctp::CommunicationMatrix::ServerReply computeCommunicationMatrix(
    const MessageStore& store, const MessageTypeTable& types, const Ctp::CommunicationMatrix::ClientRequest& request)
{
    Ctp::CommunicationMatrix::ServerReply reply;
    if (!(request.startTime <= request.stopTime))
        return reply;
    const Exclusions exclusions { request.tagFilter, request.typeFilter, request.communicatorFilter,
        request.sizeFilter };

    // Ascending senders, so that the sums do not depend on the store's
    // hash order. The groups of a receiver are looked up once.
    std::vector<std::int32_t> senders;
    for (const auto& [sender, messages] : store.locations())
        senders.push_back(sender);
    std::sort(senders.begin(), senders.end());
    std::map<std::int32_t, std::vector<std::int32_t>> receiverGroups;
    std::map<std::int32_t, Ctp::DataTransferStatistics> perReceiver;
    for (const std::int32_t sender : senders) {
        const std::vector<std::int32_t> senderGroups = Ctp::groupsHolding(request.senderLocationGroups, sender);
        if (senderGroups.empty())
            continue;
        forEachMessage(*store.find(sender), types, request.startTime, request.stopTime, exclusions,
            [&](const SentMessage& message) {
                const std::int32_t receiver = message.event.receiver;
                auto groups = receiverGroups.find(receiver);
                if (groups == receiverGroups.end())
                    groups
                        = receiverGroups.emplace(receiver, Ctp::groupsHolding(request.receiverLocationGroups, receiver))
                              .first;
                if (!groups->second.empty())
                    perReceiver[receiver].addSample(message.start(), message.end(), static_cast<double>(message.size));
            });
        for (const auto& [receiver, statistics] : perReceiver) {
            reply.widenLocationSummary(statistics);
            reply.addToGroups(senderGroups, receiverGroups.at(receiver), statistics);
        }
        perReceiver.clear();
    }
    return reply;
}

Ctp::CommunicationMatrix::ServerReply getCommunicationMatrix(
    const SessionInterface& session, const Ctp::CommunicationMatrix::ClientRequest& request)
{
    return computeCommunicationMatrix(session.messages(), session.definitionTables().messageTypes, request);
}

Stp::MessageSummaryTimeline::WorkerReply getMessageSummaryTimeline(
    const SessionInterface& session, const Ctp::MessageSummaryTimeline::ClientRequest& request)
{
    const Ctp::MessageSummary::ClientRequest& summary = request.summaryRequest;
    QueryLimits::checkTimeWindow(summary.startTime, summary.stopTime);
    QueryLimits::checkTimelineWidth(request.timelineWidth);
    Stp::MessageSummaryTimeline::WorkerReply reply;
    const std::vector<std::int32_t> senders = localLocations(session, summary.messageFilter.senderSelection);
    const std::uint32_t width = request.timelineWidth;
    if (senders.empty() || width == 0)
        return reply;

    std::vector<BinTables> bins(width);
    if (summary.startTime < summary.stopTime) {
        const Ctp::MessageFilter& filter = summary.messageFilter;
        for (const std::int32_t sender : senders) {
            const MessageStore::LocationMessages* messages = session.messages().find(sender);
            if (messages == nullptr)
                continue;
            forEachMessage(*messages, session.definitionTables().messageTypes, summary.startTime, summary.stopTime,
                exclusionsOf(filter), [&](const SentMessage& message) {
                    if (!filter.receiverSelection.contains(message.event.receiver))
                        return;
                    const std::uint32_t bin = serialization::segments::segmentIndex(
                        summary.startTime, summary.stopTime, width, message.start());
                    addToTables(bins[bin], message);
                });
        }
    }
    for (auto* series : { &reply.byTag, &reply.byType, &reply.byCommunicator, &reply.bySourceCodeLocation })
        series->reserve(width);
    reply.bySize.reserve(width);
    for (BinTables& bin : bins) {
        reply.bySize.push_back(std::move(bin.groupedBySize));
        reply.byTag.push_back(std::move(bin.groupedByTag));
        reply.byType.push_back(std::move(bin.groupedByType));
        reply.byCommunicator.push_back(std::move(bin.groupedByCommunicator));
        reply.bySourceCodeLocation.push_back(std::move(bin.groupedBySourceCodeLocation));
    }
    return reply;
}

void registerMessageQueryFunctions(intercom::RpcRegistry& registry, SessionLookup& sessions)
{
    registry.registerFunction(
        getMessageSummaryFunction, [&sessions](std::uint64_t id, Ctp::MessageSummary::ClientRequest request) {
            return getMessageSummary(*sessions.getSession(id), request);
        });
    registry.registerFunction(
        getCommunicationMatrixFunction, [&sessions](std::uint64_t id, Ctp::CommunicationMatrix::ClientRequest request) {
            return getCommunicationMatrix(*sessions.getSession(id), request);
        });
    registry.registerFunction(getMessageSummaryTimelineFunction,
        [&sessions](std::uint64_t id, Ctp::MessageSummaryTimeline::ClientRequest request) {
            return getMessageSummaryTimeline(*sessions.getSession(id), request);
        });
    registerCollectiveQueryFunctions(registry, sessions);
}

} // namespace Worker
