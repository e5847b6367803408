// The worker's message timeline: per requested group the messages its own
// locations sent in the window, or only per-segment bursts when they are too
// dense to draw one by one.

#include "worker/queries/GroupTimelines.h"

#include "worker/store/MessageStore.h"
#include "worker/store/SessionInterface.h"
#include "worker/store/WorkerDefinitionTables.h"

#include "serialization/TimelineSegments.h"

#include <algorithm>

namespace Worker {

namespace {

struct MessageSizes {
    std::uint64_t origin = 0;
    std::uint64_t destination = 0;
};

// An atomic RMA operation packs both sizes into one field: the low half
// is the destination's, the high half the origin's.
MessageSizes sizesOf(const MessageTypeTable& types, const MessageStore::MessageRecord& record)
{
    const auto type = types.types().find(record.type);
    if (type != types.types().end() && type->second.kind == MessageTypeTable::rmaAtomicKind)
        return { record.size >> 32, record.size & 0xffffffffu };
    return { 0, record.size };
}

} // namespace

Stp::MessageTimeline::WorkerReply buildLocationMessageTimeline(const MessageStore& store, const MessageTypeTable& types,
    std::int32_t location, const Ctp::MessageTimeline::ClientRequest& request, bool& burstsOnly)
{
    Stp::MessageTimeline::WorkerReply reply;
    const auto& window = request.timeline;
    const MessageStore::LocationMessages* messages = store.find(location);
    if (window.startTime > window.stopTime || window.timelineWidth == 0 || messages == nullptr)
        return reply;

    const Ctp::MessageFilter& filter = request.messageFilter;
    const std::uint32_t n = request.segmentCount;
    const double width = (window.stopTime - window.startTime) / n;
    const auto& events = messages->events;
    auto next = std::lower_bound(events.begin(), events.end(), window.startTime,
        [](const MessageStore::MessageEvent& e, double t) { return e.sendTime < t; });

    std::vector<Ctp::MessageTimeline::Message> list;
    std::vector<Ctp::MessageTimeline::Burst> bursts;
    bursts.reserve(n);
    for (std::uint32_t s = 0; s < n; ++s) {
        const double b = window.startTime + s * width;
        // The segment's span, for its density; the last one ends at the
        // window's end itself.
        const double e = s + 1 == n ? window.stopTime : std::min(b + width, window.stopTime);
        Ctp::MessageTimeline::Burst burst;
        std::uint64_t count = 0;
        // The boss's rule decides the segment: a message on an edge opens
        // the later segment.
        for (; next != events.end() && next->sendTime <= window.stopTime
             && serialization::segments::segmentIndex(window.startTime, window.stopTime, n, next->sendTime) <= s;
             ++next) {
            const MessageStore::MessageEvent& event = *next;
            const MessageStore::MessageRecord& record = messages->records.at(event.recordId);
            const MessageSizes sizes = sizesOf(types, record);
            if (filter.typeFilter.contains(record.type) || filter.tagFilter.contains(record.tag)
                || filter.sizeFilter.contains(sizes.destination)
                || filter.communicatorFilter.contains(record.communicator))
                continue;
            if (!request.includeMessagesWithoutDestination && !filter.receiverSelection.contains(event.receiver))
                continue;
            if (!burstsOnly) {
                Ctp::MessageTimeline::Message message;
                message.communicator = record.communicator;
                message.type = record.type;
                message.tag = record.tag;
                const auto position = static_cast<std::uint64_t>(next - events.begin());
                if (const AttributeList* attributes = messages->eventAttributes.find(position)) {
                    for (const auto& [id, value] : *attributes)
                        message.attributes.try_emplace(id, value);
                }
                message.origin = { location, event.sendTime, sizes.origin, record.originSourceCodeLocation };
                message.destination = { event.receiver, event.sendTime + event.duration, sizes.destination,
                    record.destinationSourceCodeLocation };
                list.push_back(std::move(message));
                ++count;
            }
            burst.add(record.communicator, record.tag);
        }
        bursts.push_back(burst);
        if (!burstsOnly) {
            const double pixels = window.timelineWidth / (window.stopTime - window.startTime) * (e - b);
            const double perPixel = static_cast<double>(count) / pixels;
            if (request.maxMessagesPerPixel < perPixel || static_cast<double>(count) > request.maxMessagesPerSegment)
                burstsOnly = true;
        }
    }

    std::vector<std::int32_t> groups;
    for (const auto& [group, members] : window.locationGroups) {
        if (members.contains(location))
            groups.push_back(group);
    }
    std::sort(groups.begin(), groups.end());
    for (const std::int32_t group : groups) {
        reply.timelines.emplace(group, list);
        reply.burstTimelines.emplace(group, bursts);
    }
    reply.toServerReply(request);
    if (burstsOnly)
        reply.timelines.clear();
    return reply;
}

Stp::MessageTimeline::WorkerReply getMessageTimeline(
    SessionInterface& session, const Ctp::MessageTimeline::ClientRequest& request)
{
    TimelineLimits::checkRequest(request.timeline, request.segmentCount);
    Stp::MessageTimeline::WorkerReply reply;
    bool burstsOnly = false;
    for (const std::int32_t sender : localLocations(session, request.messageFilter.senderSelection)) {
        Stp::MessageTimeline::WorkerReply part = buildLocationMessageTimeline(
            session.messages(), session.definitionTables().messageTypes, sender, request, burstsOnly);
        reply.merge(part);
    }
    if (!request.includeCallLevel || reply.timelines.empty())
        return reply;

    // Call levels at the send times, one query per run of one sender; a
    // message without destination keeps level 0.
    for (auto& [group, messages] : reply.timelines) {
        std::size_t begin = 0;
        while (begin < messages.size()) {
            const std::int32_t sender = messages[begin].origin.location;
            std::size_t end = begin;
            std::vector<double> times;
            std::vector<bool> skip;
            while (end < messages.size() && messages[end].origin.location == sender) {
                times.push_back(messages[end].origin.time);
                skip.push_back(messages[end].destination.location == -1);
                ++end;
            }
            const std::vector<std::uint32_t> levels
                = callLevelsAt(session, sender, times, skip, static_cast<std::uint32_t>(request.functionFilterId));
            for (std::size_t i = 0; i < levels.size() && begin + i < end; ++i)
                messages[begin + i].callLevel = levels[i];
            begin = end;
        }
    }
    return reply;
}

} // namespace Worker
