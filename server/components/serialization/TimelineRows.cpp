#include "serialization/TimelineRows.h"

#include "serialization/TimelineSegments.h"

#include <algorithm>
#include <cmath>
#include <stdexcept>

namespace serialization {

// The state timeline's segments: the filler is a state without weights.
template <> struct StateIntervalTraits<Stp::StateTimeline::State> {
    using State = Stp::StateTimeline::State;
    static std::uint32_t begin(const State& s) { return s.start; }
    static void setBegin(State& s, std::uint32_t pixel) { s.start = pixel; }
    static State empty(std::uint32_t pixel)
    {
        State s;
        s.start = pixel;
        s.weights.sorted = true;
        return s;
    }
    static void combine(State& target, const State& other) { Stp::StateTimeline::mergeState(target, other); }
};

} // namespace serialization

namespace Ctp {

namespace MessageTimeline {

void Burst::fold(std::int32_t& field, std::int32_t value)
{
    if (field == -1)
        field = value;
    else if (field != value)
        field = -2;
}

void Burst::add(std::int32_t messageCommunicator, std::int32_t messageTag)
{
    fold(communicator, messageCommunicator);
    fold(tag, messageTag);
    ++count;
}

void Burst::merge(const Burst& other)
{
    if (other.count == 0)
        return;
    fold(communicator, other.communicator);
    fold(tag, other.tag);
    count += other.count;
}

std::uint32_t segmentIndex(const ClientRequest& request, double time)
{
    return serialization::segments::segmentIndex(
        request.timeline.startTime, request.timeline.stopTime, request.segmentCount, time);
}

std::optional<std::uint32_t> segmentIndexChecked(const ClientRequest& request, double time)
{
    return serialization::segments::segmentIndexChecked(
        request.timeline.startTime, request.timeline.stopTime, request.segmentCount, time);
}

} // namespace MessageTimeline

namespace IoTimeline {

std::uint32_t segmentIndex(const ClientRequest& request, double time)
{
    return serialization::segments::segmentIndex(
        request.timeline.startTime, request.timeline.stopTime, request.segmentCount, time);
}

namespace {

void foldId(std::int32_t& field, std::int32_t value)
{
    if (field != value)
        field = -2;
}

double pixelDistance(const ClientRequest& request, double a, double b)
{
    return (b - a) * static_cast<double>(request.timeline.timelineWidth)
        / (request.timeline.stopTime - request.timeline.startTime);
}

} // namespace

void Io::merge(Io& other)
{
    if (count == 0) {
        *this = std::move(other);
        return;
    }
    if (other.count == 0)
        return;
    foldId(location, other.location);
    foldId(paradigm, other.paradigm);
    if (eventIndex != other.eventIndex)
        eventIndex = noIndex;
    if (count == 1)
        endTime = startTime;
    if (other.count == 1)
        other.endTime = other.startTime;
    // NaN comparisons are false: this record's value stays.
    if (other.startTime < startTime)
        startTime = other.startTime;
    if (other.endTime > endTime)
        endTime = other.endTime;
    count += other.count;
    if (size == unknownSize)
        size = other.size;
    else if (other.size != unknownSize)
        size += other.size;
    foldId(operation, other.operation);
    foldId(handle, other.handle);
    if (flags != other.flags)
        flags.clear();
    if (attributes != other.attributes)
        attributes.clear();
    if (callLevel != other.callLevel)
        callLevel = 0;
}

void Timeline::add(const ClientRequest& request, Io& record)
{
    if (record.count == 0 || request.segmentCount == 0)
        return;
    if (bursts.empty())
        bursts.resize(request.segmentCount);
    const std::uint32_t i = segmentIndex(request, record.startTime);
    Io& burst = bursts.at(i);
    bool single = static_cast<double>(burst.count) <= request.maxIoEventsPerSegment && record.count == 1;
    if (single && burst.count != 0) {
        const double distance = pixelDistance(request, burst.startTime, burst.endTime);
        const double density = distance == 0.0 ? HUGE_VAL : static_cast<double>(burst.count) / distance;
        single = density <= request.maxIoEventsPerPixel;
    }
    if (single)
        events.push_back(record);
    burst.merge(record);
}

void Timeline::merge(Timeline&& other)
{
    events.reserve(events.size() + other.events.size());
    std::move(other.events.begin(), other.events.end(), std::back_inserter(events));
    if (bursts.empty()) {
        bursts = std::move(other.bursts);
        return;
    }
    if (other.bursts.empty())
        return;
    if (bursts.size() != other.bursts.size())
        throw std::logic_error("Burst timelines should both have a size equal to the segment count!");
    for (std::size_t i = 0; i < bursts.size(); ++i)
        bursts[i].merge(other.bursts[i]);
}

void Timeline::finalize(const ClientRequest& request)
{
    std::stable_sort(events.begin(), events.end(), [](const Io& a, const Io& b) { return a.startTime < b.startTime; });
    for (std::size_t i = 0; i < bursts.size(); ++i) {
        const Io& burst = bursts[i];
        if (burst.count == 0)
            continue;
        const auto first = std::lower_bound(
            events.begin(), events.end(), burst.startTime, [](const Io& e, double t) { return e.startTime < t; });
        auto last = first;
        while (last != events.end() && segmentIndex(request, last->startTime) == i)
            ++last;
        const auto found = static_cast<std::uint64_t>(last - first);
        if (found > burst.count)
            throw std::logic_error("Found more events for burst than stored in burst!");
        // The density is judged as add judges it, events per pixel of the
        // burst, so the edge between single operations and a burst is the
        // same whichever worker read them.
        bool dense = false;
        if (burst.count > 1) {
            const double distance = pixelDistance(request, burst.startTime, burst.endTime);
            const double density = distance == 0.0 ? HUGE_VAL : static_cast<double>(burst.count) / distance;
            dense = !(density <= request.maxIoEventsPerPixel);
        }
        const bool keep
            = !dense && found == burst.count && static_cast<double>(burst.count) <= request.maxIoEventsPerSegment;
        if (!keep)
            events.erase(first, last);
    }
}

bool Timeline::isCollapsedBurst(std::size_t segment) const
{
    const Io& burst = bursts.at(segment);
    if (burst.count == 0)
        return false;
    const auto found = std::lower_bound(
        events.begin(), events.end(), burst.startTime, [](const Io& e, double t) { return e.startTime < t; });
    return found == events.end() || found->startTime != burst.startTime;
}

} // namespace IoTimeline

namespace IoStateTimeline {

void State::combine(const State& other)
{
    if (other.isEmpty())
        return;
    if (isEmpty()) {
        *this = other;
        return;
    }
    if (location != other.location)
        location = -2;
    if (paradigm != other.paradigm) {
        paradigm = -2;
        index = mixedIndex;
    } else if (index != other.index) {
        index = mixedIndex;
    }
    if (handle != other.handle)
        handle = -2;
    if (type != other.type)
        type = -2;
    if (flags != other.flags)
        flags = mixedFlags;
}

void Timeline::merge(Timeline&& other)
{
    if (other.states.empty())
        return;
    if (states.empty()) {
        states = std::move(other.states);
        return;
    }
    states = serialization::mergeStates(std::move(states), std::move(other.states));
}

} // namespace IoStateTimeline

} // namespace Ctp

namespace Stp {

namespace StateTimeline {

using Weights = SortedPairList<std::int32_t, std::uint64_t>;

namespace {

void sortWeights(Weights& list)
{
    if (list.sorted)
        return;
    std::stable_sort(
        list.entries.begin(), list.entries.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
    list.sorted = true;
}

} // namespace

void mergeWeights(Weights& list, Weights&& other)
{
    if (other.entries.empty())
        return;
    if (list.entries.empty()) {
        list = std::move(other);
        return;
    }
    sortWeights(list);
    sortWeights(other);
    // Collapse equal keys of this list into their first entry.
    std::size_t kept = 0;
    for (std::size_t i = 0; i < list.entries.size(); ++i) {
        if (kept > 0 && list.entries[kept - 1].first == list.entries[i].first)
            list.entries[kept - 1].second += list.entries[i].second;
        else
            list.entries[kept++] = list.entries[i];
    }
    list.entries.resize(kept);

    std::vector<std::pair<std::int32_t, std::uint64_t>> remaining;
    std::size_t j = 0;
    for (auto& entry : other.entries) {
        while (j < list.entries.size() && list.entries[j].first < entry.first)
            ++j;
        if (j < list.entries.size() && list.entries[j].first == entry.first)
            list.entries[j].second += entry.second;
        else
            remaining.push_back(entry);
    }
    if (remaining.empty())
        return;
    list.entries.insert(list.entries.end(), remaining.begin(), remaining.end());
    std::stable_sort(
        list.entries.begin(), list.entries.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
    list.sorted = true;
}

void mergeState(State& state, State other)
{
    mergeWeights(state.weights, std::move(other.weights));
}

std::uint32_t appendState(StateList* list, std::uint32_t lastEnd, State state, std::uint32_t end)
{
    return serialization::appendState(list, lastEnd, std::move(state), end);
}

StateList mergeStateLists(const StateList& a, StateList&& b)
{
    // b is walked as the outer list, a's states are copied in between.
    return serialization::mergeStates(std::move(b), StateList(a));
}

void merge(WorkerReply& reply, WorkerReply& other)
{
    for (auto& [group, list] : other.timelines) {
        const auto found = reply.timelines.find(group);
        if (found == reply.timelines.end()) {
            reply.timelines.emplace(group, std::move(list));
        } else if (list.empty()) {
            continue;
        } else if (found->second.empty()) {
            found->second = std::move(list);
        } else {
            found->second = mergeStateLists(found->second, std::move(list));
        }
    }
}

Ctp::StateTimeline::Timeline toClientTimeline(const StateList& list)
{
    Ctp::StateTimeline::Timeline timeline;
    timeline.states.reserve(list.size());
    for (const State& state : list) {
        std::int32_t best = -1;
        std::uint64_t bestWeight = 0;
        bool first = true;
        bool noStateSeen = false;
        for (const auto& [id, weight] : state.weights.entries) {
            std::uint64_t w = weight;
            if (id == -1 && !noStateSeen) {
                noStateSeen = true;
                w = 0;
            }
            if (first || w > bestWeight || (w == bestWeight && id > best)) {
                best = id;
                bestWeight = w;
                first = false;
            }
        }
        Ctp::StateTimelineEntry entry;
        entry.stateId = best;
        entry.startPixel = state.start;
        timeline.states.push_back(entry);
    }
    return timeline;
}

Ctp::StateTimeline::ServerReply toServerReply(const WorkerReply& merged, Ctp::StateTimeline::ClientRequest request)
{
    Ctp::StateTimeline::ServerReply reply;
    reply.request = std::move(request);
    for (const auto& [group, list] : merged.timelines)
        reply.timelines.emplace(group, toClientTimeline(list));
    return reply;
}

} // namespace StateTimeline

namespace MessageTimeline {

std::size_t WorkerReply::messageCount() const
{
    std::size_t total = 0;
    for (const auto& [group, messages] : timelines)
        total += messages.size();
    return total;
}

void WorkerReply::merge(WorkerReply& other)
{
    if (burstsOnly() || other.burstsOnly()) {
        timelines.clear();
    } else {
        for (auto& [group, messages] : other.timelines) {
            const auto found = timelines.find(group);
            if (found == timelines.end())
                timelines.emplace(group, std::move(messages));
            else
                found->second.insert(found->second.end(), messages.begin(), messages.end());
        }
    }
    for (auto& [group, bursts] : other.burstTimelines) {
        const auto found = burstTimelines.find(group);
        if (found == burstTimelines.end()) {
            burstTimelines.emplace(group, std::move(bursts));
            continue;
        }
        const std::size_t n = std::min(found->second.size(), bursts.size());
        for (std::size_t i = 0; i < n; ++i)
            found->second[i].merge(bursts[i]);
    }
}

void WorkerReply::toServerReply(const Ctp::MessageTimeline::ClientRequest& request)
{
    if (burstTimelines.empty()) {
        for (const auto& [group, messages] : timelines) {
            std::vector<Ctp::MessageTimeline::Burst> bursts(request.segmentCount);
            if (request.segmentCount != 0) {
                for (const auto& message : messages) {
                    const auto segment = Ctp::MessageTimeline::segmentIndexChecked(request, message.origin.time);
                    if (!segment)
                        throw std::invalid_argument("Worker reply contains message outside the requested time range!");
                    bursts[*segment].add(message.communicator, message.tag);
                }
            }
            const auto found = burstTimelines.find(group);
            if (found == burstTimelines.end()) {
                burstTimelines.emplace(group, std::move(bursts));
            } else {
                const std::size_t n = std::min(found->second.size(), bursts.size());
                for (std::size_t i = 0; i < n; ++i)
                    found->second[i].merge(bursts[i]);
            }
        }
    }
    if (messageCount() > request.maxMessageCount)
        timelines.clear();
}

} // namespace MessageTimeline

namespace IoTimeline {

void WorkerReply::merge(WorkerReply& other)
{
    for (auto& [group, row] : other.timelines) {
        const auto found = timelines.find(group);
        if (found == timelines.end())
            timelines.emplace(group, std::move(row));
        else
            found->second.merge(std::move(row));
    }
}

} // namespace IoTimeline

} // namespace Stp

ORVANE_DEFINE_MAP_HOOKS(Ctp::MessageFilter)
ORVANE_DEFINE_MAP_HOOKS(Ctp::IoFilter)
ORVANE_DEFINE_MAP_HOOKS(Ctp::MessageTimeline::ClientRequest)
ORVANE_DEFINE_MAP_HOOKS(Ctp::MessageTimeline::MessageEnd)
ORVANE_DEFINE_MAP_HOOKS(Ctp::MessageTimeline::Message)
ORVANE_DEFINE_MAP_HOOKS(Ctp::MessageTimeline::Burst)
ORVANE_DEFINE_MAP_HOOKS(Ctp::IoTimeline::ClientRequest)
ORVANE_DEFINE_MAP_HOOKS(Ctp::IoTimeline::Io)
ORVANE_DEFINE_MAP_HOOKS(Ctp::IoTimeline::Timeline)
ORVANE_DEFINE_MAP_HOOKS(Ctp::IoDetails::ClientRequest)
ORVANE_DEFINE_MAP_HOOKS(Ctp::IoDetails::ServerReply)
ORVANE_DEFINE_MAP_HOOKS(Ctp::IoStateTimeline::State)
ORVANE_DEFINE_MAP_HOOKS(Ctp::IoStateTimeline::Timeline)
ORVANE_DEFINE_MAP_HOOKS(Stp::MessageTimeline::WorkerReply)

template struct Ctp::BaseHierarchicTimeline::ServerReply<Ctp::IoTimeline::Timeline, Ctp::IoTimeline::ClientRequest>;
