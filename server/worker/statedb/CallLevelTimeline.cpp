#include "worker/statedb/CallLevelTimeline.h"

#include "worker/statedb/QueryLimits.h"
#include "worker/statedb/StateDefinitions.h"
#include "worker/statedb/TdbStateStack.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <stdexcept>

namespace {

using LevelTimelineRequest = Ctp::CallLevelTimeline::ClientRequest;
using Timeline = Ctp::CallLevelTimeline::Timeline;

// The pixel count of a request after the checks both forms make; 0 when
// the timeline is empty.
std::uint32_t checkedWidth(const LevelTimelineRequest& request)
{
    const auto& window = request.timeline;
    QueryLimits::checkTimeWindow(window.startTime, window.stopTime);
    QueryLimits::checkTimelineWidth(window.timelineWidth);
    return window.stopTime > window.startTime ? window.timelineWidth : 0;
}

Timeline timelineOf(const LevelLists& levels)
{
    Timeline timeline;
    timeline.callLevels.reserve(levels.size());
    for (const auto& runs : levels) {
        auto& level = timeline.callLevels.emplace_back();
        level.reserve(runs.size());
        for (const auto& [function, pixel] : runs)
            level.push_back(Ctp::CallLevelEntry { function, static_cast<std::uint32_t>(std::max(pixel, 0)) });
    }
    return timeline;
}

} // namespace

std::uint32_t contextPathAt(const StateDefinitions& definitions, const TdbStateTree::Events& events, std::uint64_t n,
    std::deque<std::uint32_t>& path, unsigned slot)
{
    path.clear();
    if (n >= events.size())
        return 0;
    const TdbStateTree::Event& event = events[n];
    const std::uint32_t noState = definitions.noStateContext();
    const bool leave = event.kind == TdbStateTree::leaveKind;
    std::int64_t delta = event.levelDelta;
    const auto parentOf = [&](std::uint32_t node) { return definitions.context(node).parentIndex; };
    const auto lastOnWalk = [&](std::uint32_t node) { return node == noState || parentOf(node) == noState; };

    if (slot >= TdbState::filterSlotCount) {
        std::uint32_t node = leave ? parentOf(event.context) : event.context;
        path.push_back(node);
        while (!lastOnWalk(node)) {
            node = parentOf(node);
            path.push_back(node);
        }
        if (leave && delta > 0)
            delta -= 1;
    } else {
        std::uint32_t node = event.context;
        std::int64_t walked = 0;
        while (true) {
            const bool hidden = (definitions.context(node).filterBits >> slot & 1u) != 0;
            if (hidden || (leave && node == event.context)) {
                if (walked < event.levelDelta)
                    delta -= 1;
            } else {
                path.push_back(node);
            }
            ++walked;
            if (lastOnWalk(node))
                break;
            node = parentOf(node);
        }
    }
    // The no-state context alone is no open level: after a top-level frame
    // is left, level 1 must be drawn again.
    if (path.size() == 1 && path.front() == noState)
        return 0;
    const std::int64_t open = static_cast<std::int64_t>(path.size()) - std::max<std::int64_t>(delta, 0);
    return static_cast<std::uint32_t>(std::max<std::int64_t>(open, 0));
}

void appendStackLevelRuns(std::int32_t pixel, const std::vector<std::int32_t>& functionIds, LevelLists& levels)
{
    while (levels.size() < functionIds.size())
        levels.push_back({ { -1, 0 } });
    for (std::size_t k = 0; k < levels.size(); ++k) {
        const std::int32_t function = k < functionIds.size() ? functionIds[k] : -1;
        auto& runs = levels[k];
        if (runs.empty() || runs.back().first != function)
            runs.emplace_back(function, pixel);
    }
}

Timeline getCallLevelTimeline(TdbState& database, std::int32_t locationId, const LevelTimelineRequest& request)
{
    if (auto* tree = dynamic_cast<TdbStateTree*>(&database))
        return getCallLevelTimeline(*tree, locationId, request);
    if (auto* stack = dynamic_cast<TdbStateStack*>(&database))
        return getCallLevelTimeline(*stack, locationId, request);
    throw std::logic_error("Unknown state database form");
}

Timeline getCallLevelTimeline(TdbStateStack& database, std::int32_t locationId, const LevelTimelineRequest& request)
{
    const std::uint32_t width = checkedWidth(request);
    const auto guard = database.lock();
    const TdbStateStack::SingleLocation* part = database.stackLocation(locationId);
    if (part == nullptr || !part->hasEvents() || width == 0)
        return {};
    const unsigned slot = database.acquireFilterSlot(static_cast<std::int32_t>(request.functionFilterId));
    const StateDefinitions& definitions = database.definitions();
    const TdbStateStack::StateBuffer& buffer = part->events();
    const double start = request.timeline.startTime;
    const double stop = request.timeline.stopTime;
    const bool innermostOnly = request.stateMode == Ctp::StateMode::Exclusive;
    const auto functionOf = [&](std::uint64_t enter) {
        return definitions.functionId(static_cast<std::uint32_t>(buffer.at(enter).index()));
    };

    // The stack right after the first event of the window, root first:
    // the visible frames' functions, and one visibility flag per frame.
    const std::uint64_t s = firstIndexAt(buffer, start);
    std::vector<std::int32_t> running;
    std::vector<std::uint8_t> visible;
    for (std::uint64_t frame = buffer[s].isEnter() ? s : buffer[s].index(); frame != TdbStateStack::noEvent;
         frame = TdbStateStack::parentFrame(buffer, frame)) {
        const bool shown = !buffer.at(frame).isHidden(slot);
        visible.push_back(shown ? 1 : 0);
        if (shown)
            running.push_back(functionOf(frame));
    }
    std::reverse(running.begin(), running.end());
    std::reverse(visible.begin(), visible.end());

    // A pixel's level shows the first function seen on it within the pixel.
    const auto fill = [&](std::vector<std::int32_t>& bin) {
        if (bin.size() < running.size())
            bin.resize(running.size(), StateDefinitions::noStateId);
        const std::size_t from = innermostOnly && !running.empty() ? running.size() - 1 : 0;
        for (std::size_t level = from; level < running.size(); ++level) {
            if (bin[level] == StateDefinitions::noStateId)
                bin[level] = running[level];
        }
    };
    LevelLists levels;
    std::vector<std::int32_t> drawn;
    bool anyDrawn = false;
    // Pixels that look like the one before add no run: skip the work.
    const auto draw = [&](std::uint32_t pixel, const std::vector<std::int32_t>& bin) {
        if (anyDrawn && bin == drawn)
            return;
        appendStackLevelRuns(static_cast<std::int32_t>(pixel), bin, levels);
        drawn = bin;
        anyDrawn = true;
    };

    const std::uint64_t last = std::min<std::uint64_t>(firstIndexAt(buffer, stop), buffer.size() - 1);
    const double scale = width / (stop - start);
    std::uint32_t current = 0;
    std::vector<std::int32_t> bin;
    for (std::uint64_t i = s + 1; i <= last; ++i) {
        const TdbStateStack::Event& event = buffer[i];
        const double position = (event.time - start) * scale;
        const std::uint32_t pixel = position >= static_cast<double>(width - 1)
            ? width - 1
            : static_cast<std::uint32_t>(std::max(position, 0.0));
        fill(bin);
        if (pixel > current) {
            draw(current, bin);
            if (pixel > current + 1) {
                std::vector<std::int32_t> between;
                fill(between);
                draw(current + 1, between);
            }
            bin.clear();
            fill(bin);
            current = pixel;
        }
        if (event.isEnter()) {
            const bool shown = !event.isHidden(slot);
            visible.push_back(shown ? 1 : 0);
            if (shown)
                running.push_back(functionOf(i));
        } else if (visible.size() > 1) {
            // The root frame is never left.
            if (visible.back() != 0)
                running.pop_back();
            visible.pop_back();
        }
    }
    if (bin.empty())
        fill(bin);
    draw(current, bin);
    if (current + 1 < width) {
        std::vector<std::int32_t> after;
        fill(after);
        draw(current + 1, after);
    }
    return timelineOf(levels);
}

Timeline getCallLevelTimeline(TdbStateTree& database, std::int32_t locationId, const LevelTimelineRequest& request)
{
    const std::uint32_t width = checkedWidth(request);
    const auto guard = database.lock();
    const TdbStateTree::SingleLocation* part = database.treeLocation(locationId);
    if (part == nullptr || !part->hasEvents() || width == 0)
        return {};
    const unsigned slot = database.acquireFilterSlot(static_cast<std::int32_t>(request.functionFilterId));
    const StateDefinitions& definitions = database.definitions();
    const TdbStateTree::Events& events = part->events();
    const double start = request.timeline.startTime;
    const double stop = request.timeline.stopTime;
    const std::int32_t eventMode = request.eventMode;
    const bool innermostOnly = request.stateMode == Ctp::StateMode::Exclusive;
    const double scale = width / (stop - start);
    const auto pixelOf = [&](std::uint64_t i) {
        // Truncated toward zero; clamped first so that the cast is defined.
        const double position = std::trunc((events[i].time - start) * scale);
        constexpr double lowest = std::numeric_limits<std::int32_t>::min();
        constexpr double highest = std::numeric_limits<std::int32_t>::max();
        return static_cast<std::int32_t>(std::clamp(position, lowest, highest));
    };
    const auto path = [&](std::uint64_t i, std::deque<std::uint32_t>& out) {
        return contextPathAt(definitions, events, i, out, slot);
    };

    const std::uint64_t b = events.lastAdmittedAtOrBefore(firstIndexAt(events, start), eventMode);
    const std::uint64_t e = firstIndexAt(events, stop);
    const auto lastPixel = static_cast<std::int32_t>(width - 1);
    LevelLists levels;
    Timeline timeline;
    std::int32_t x = 0;
    std::uint32_t u = 0;
    bool z = false;
    std::uint32_t r = 0;
    std::deque<std::uint32_t> current;
    std::deque<std::uint32_t> previous;
    std::deque<std::uint32_t> following;
    for (std::uint64_t i = b; i <= e && i < events.size(); ++i) {
        const std::uint32_t openAtI = path(i, current);
        u = std::min(u, openAtI);
        if (!TdbStateTree::admits(eventMode, events[i].kind))
            continue;
        const std::int32_t p = pixelOf(i);
        // The stack after the previous pixel is drawn from the next column on.
        if (p > x + 1 && i != 0) {
            appendLevelEntries(database, x + 1, innermostOnly, previous, r, levels);
            x += 1;
        }
        bool sampled = events[i].kind == 1 && !(events[i].time < start);
        // A sampled stack is not stretched over a gap of more than 20 pixels.
        if (p > x + 20 && z && events[i].kind != TdbStateTree::leaveKind) {
            if (levels.size() < previous.size() + 1)
                levels.resize(previous.size() + 1);
            for (std::size_t k = previous.size(); k > u; --k)
                levels[k].emplace_back(-1, p - 2);
        }
        previous = current;
        bool shared = false;
        std::uint64_t lastExamined = i;
        for (std::uint64_t j = i + 1; j <= e && j < events.size() && pixelOf(j) == p; ++j) {
            r = path(j, following);
            u = std::min(u, r);
            shared = true;
            lastExamined = j;
            if (!TdbStateTree::admits(eventMode, events[j].kind))
                continue;
            if (events[j].kind == 1 && !(events[j].time < start))
                sampled = true;
            previous = following;
            if (current.size() > following.size()) {
                // Keep the deeper frames the pixel saw; take the outer ones.
                const std::size_t offset = current.size() - following.size();
                std::copy(following.begin(), following.end(), current.begin() + static_cast<std::ptrdiff_t>(offset));
            } else {
                current = following;
            }
        }
        if (!shared)
            r = openAtI;
        i = lastExamined;

        x = std::clamp(p, 0, lastPixel);
        appendLevelEntries(database, x, innermostOnly, current, u, levels);
        if (sampled)
            timeline.samplePositions.push_back(static_cast<std::uint32_t>(x));

        const TdbStateTree::Event& lastEvent = events[lastExamined];
        bool sampledParent = false;
        if (lastEvent.kind == TdbStateTree::leaveKind) {
            const std::uint32_t parent = definitions.context(lastEvent.context).parentIndex;
            sampledParent = parent != definitions.noStateContext() && definitions.context(parent).sampleFlag != 0;
        }
        z = lastEvent.kind == 1 || eventMode == 2 || sampledParent;
        u = static_cast<std::uint32_t>(current.size());
    }
    if (x + 1 < static_cast<std::int64_t>(width))
        appendLevelEntries(database, x + 1, innermostOnly, previous, r, levels);
    Timeline result = timelineOf(levels);
    result.samplePositions = std::move(timeline.samplePositions);
    return result;
}
