#include "worker/statedb/StateDetails.h"

#include "serialization/CtpError.h"
#include "worker/statedb/CallLevelTimeline.h"
#include "worker/statedb/EventBufferSearch.h"
#include "worker/statedb/TdbStateStack.h"
#include "worker/statedb/TdbStateTree.h"
#include "worker/statedb/TreeEventWalker.h"

#include <cmath>
#include <limits>
#include <optional>
#include <stdexcept>

namespace {

using DetailsRequest = Ctp::StateDetails::ClientRequest;
using DetailsReply = Ctp::StateDetails::ServerReply;

// The attribute that carries a frame's source-code location.
constexpr std::int32_t sourceCodeAttribute = -3;

DetailsReply emptyReply(const DetailsRequest& request)
{
    DetailsReply reply;
    reply.request = request;
    return reply;
}

void checkTimestamp(double timestamp)
{
    if (!std::isfinite(timestamp))
        throw Ctp::Error(Ctp::Error::InvalidArgument, "The timestamp must be finite");
}

std::int32_t truncatedScl(double value)
{
    const double truncated = std::trunc(value);
    if (!(truncated >= std::numeric_limits<std::int32_t>::min()
            && truncated <= std::numeric_limits<std::int32_t>::max()))
        return -1;
    return static_cast<std::int32_t>(truncated);
}

// Fills "SourceCodeLocation" and "Attributes" from an event's stored attributes.
void takeAttributes(const TdbState::EventAttributes* attributes, DetailsReply& reply)
{
    if (attributes == nullptr)
        return;
    for (const auto& [id, value] : *attributes) {
        if (id == sourceCodeAttribute)
            reply.sourceCodeLocation = truncatedScl(value);
        else
            reply.attributes.emplace(id, value);
    }
}

std::int32_t sclOf(const TdbState::EventAttributes* attributes)
{
    if (attributes != nullptr) {
        for (const auto& [id, value] : *attributes) {
            if (id == sourceCodeAttribute)
                return truncatedScl(value);
        }
    }
    return -1;
}

// Stack form: the visible frames from the outermost real one down to the
// frame, their functions and source-code locations.
void fillCallPath(const TdbStateStack& database, const TdbStateStack::SingleLocation& part, std::uint64_t frame,
    unsigned slot, DetailsReply& reply)
{
    const TdbStateStack::StateBuffer& buffer = part.events();
    const StateDefinitions& definitions = database.definitions();
    for (std::uint64_t f = frame; f != TdbStateStack::noEvent && f != 0; f = TdbStateStack::parentFrame(buffer, f)) {
        if (buffer.at(f).isHidden(slot))
            continue;
        reply.calledStates.push_back(definitions.functionId(static_cast<std::uint32_t>(buffer[f].index())));
        reply.calledScls.push_back(sclOf(part.attributesOf(f)));
    }
    std::reverse(reply.calledStates.begin(), reply.calledStates.end());
    std::reverse(reply.calledScls.begin(), reply.calledScls.end());
    reply.callLevel = static_cast<std::int32_t>(reply.calledStates.size());
}

DetailsReply stackExclusiveDetails(
    TdbStateStack& database, const TdbStateStack::SingleLocation& part, unsigned slot, const DetailsRequest& request)
{
    const TdbStateStack::StateBuffer& buffer = part.events();
    const StateDefinitions& definitions = database.definitions();
    const double timestamp = request.timestamp;
    std::uint64_t e = firstIndexAt(buffer, timestamp);
    // The segment of a visible frame starts at its last visible event.
    while (e > 0 && buffer[e].isHidden(slot))
        --e;
    std::uint64_t frame = TdbStateStack::currentFrame(buffer, e, slot);

    if (request.state != StateDefinitions::noStateId) {
        const std::uint32_t sought = definitions.functionIndex(request.state);
        bool found = false;
        for (std::uint64_t i = e; i < buffer.size(); ++i) {
            if (buffer[i].isHidden(slot))
                continue;
            const std::uint64_t current = TdbStateStack::currentFrame(buffer, i, slot);
            if (current == TdbStateStack::noEvent || buffer[current].index() != sought)
                continue;
            if (request.callLevel >= 0 && callLevelAt(buffer, i, TdbState::noFilterSlot) != request.callLevel)
                continue;
            e = i;
            frame = current;
            found = true;
            break;
        }
        if (!found)
            return emptyReply(request);
    }
    // Outside every function there is nothing to detail.
    if (frame == TdbStateStack::noEvent || frame == 0)
        return emptyReply(request);

    std::uint64_t stop = e + 1;
    while (stop < buffer.size() && (buffer[stop].isHidden(slot) || buffer[stop].time < timestamp))
        ++stop;
    if (stop >= buffer.size() || buffer[stop].time == timestamp)
        return emptyReply(request);

    DetailsReply reply = emptyReply(request);
    reply.location = request.location;
    reply.state = definitions.functionId(static_cast<std::uint32_t>(buffer[frame].index()));
    reply.startTime = buffer[e].time;
    reply.stopTime = buffer[stop].time;
    takeAttributes(part.attributesOf(frame), reply);
    fillCallPath(database, part, frame, slot, reply);
    return reply;
}

// The whole call of the state current at the click.
DetailsReply stackCurrentCall(
    TdbStateStack& database, const TdbStateStack::SingleLocation& part, unsigned slot, const DetailsRequest& request)
{
    const TdbStateStack::StateBuffer& buffer = part.events();
    std::uint64_t e = firstIndexAt(buffer, request.timestamp);
    while (e > 0 && buffer[e].isHidden(slot))
        --e;
    const std::uint64_t frame = TdbStateStack::currentFrame(buffer, e, slot);
    if (frame == TdbStateStack::noEvent || frame == 0)
        return emptyReply(request);
    // Its leave: the first leave after it that no later enter owns.
    std::uint64_t nested = 0;
    std::uint64_t leave = frame + 1;
    for (; leave < buffer.size(); ++leave) {
        if (buffer[leave].isEnter())
            ++nested;
        else if (nested-- == 0)
            break;
    }
    // As for an own segment: a call that ends at the click is none.
    if (leave >= buffer.size() || !(buffer[leave].time > request.timestamp))
        return emptyReply(request);
    DetailsReply reply = emptyReply(request);
    reply.location = request.location;
    reply.state = database.definitions().functionId(static_cast<std::uint32_t>(buffer[frame].index()));
    reply.startTime = buffer[frame].time;
    reply.stopTime = buffer[leave].time;
    takeAttributes(part.attributesOf(frame), reply);
    fillCallPath(database, part, frame, slot, reply);
    return reply;
}

DetailsReply stackInclusiveDetails(
    TdbStateStack& database, const TdbStateStack::SingleLocation& part, unsigned slot, const DetailsRequest& request)
{
    const TdbStateStack::StateBuffer& buffer = part.events();
    const StateDefinitions& definitions = database.definitions();
    if (request.state == StateDefinitions::noStateId)
        return stackCurrentCall(database, part, slot, request);
    const std::uint32_t sought = definitions.functionIndex(request.state);
    constexpr std::uint64_t none = TdbStateStack::noEvent;
    std::int64_t level = request.callLevel;
    std::int64_t depth = 0;
    std::uint64_t remembered = none;
    for (std::uint64_t i = 0; i < buffer.size(); ++i) {
        const TdbStateStack::Event& event = buffer[i];
        if (event.isHidden(slot))
            continue;
        if (event.isEnter()) {
            if (remembered == none && event.index() == sought && (level < 0 || depth == level)) {
                remembered = i;
                level = depth;
            }
            ++depth;
            continue;
        }
        --depth;
        if (remembered == none || depth != level)
            continue;
        if (event.time > request.timestamp) {
            DetailsReply reply = emptyReply(request);
            reply.location = request.location;
            reply.state = request.state;
            reply.startTime = buffer[remembered].time;
            reply.stopTime = event.time;
            takeAttributes(part.attributesOf(remembered), reply);
            fillCallPath(database, part, remembered, slot, reply);
            reply.callLevel = static_cast<std::int32_t>(depth);
            return reply;
        }
        remembered = none;
        level = request.callLevel;
    }
    return emptyReply(request);
}

} // namespace

DetailsReply getStateDetails(TdbState& database, std::int32_t locationId, const DetailsRequest& request)
{
    if (auto* tree = dynamic_cast<TdbStateTree*>(&database))
        return getStateDetails(*tree, locationId, request);
    if (auto* stack = dynamic_cast<TdbStateStack*>(&database))
        return getStateDetails(*stack, locationId, request);
    throw std::logic_error("Unknown state database form");
}

DetailsReply getStateDetails(TdbStateStack& database, std::int32_t locationId, const DetailsRequest& request)
{
    checkTimestamp(request.timestamp);
    const auto guard = database.lock();
    const TdbStateStack::SingleLocation* part = database.stackLocation(locationId);
    if (part == nullptr || !part->hasEvents())
        return emptyReply(request);
    const unsigned slot = database.acquireFilterSlot(static_cast<std::int32_t>(request.functionFilterId));
    return request.useInclusiveTime ? stackInclusiveDetails(database, *part, slot, request)
                                    : stackExclusiveDetails(database, *part, slot, request);
}

DetailsReply getStateDetails(TdbStateTree& database, std::int32_t locationId, const DetailsRequest& request)
{
    checkTimestamp(request.timestamp);
    const auto guard = database.lock();
    const TdbStateTree::SingleLocation* part = database.treeLocation(locationId);
    if (part == nullptr || !part->hasEvents() || request.callLevel == 0)
        return emptyReply(request);
    const unsigned slot = database.acquireFilterSlot(static_cast<std::int32_t>(request.functionFilterId));
    const StateDefinitions& definitions = database.definitions();
    if (request.state != StateDefinitions::noStateId && !definitions.hasFunction(request.state))
        throw std::out_of_range("unordered_map::at");
    const TdbStateTree::Events& events = part->events();
    const std::int32_t eventMode = request.eventMode;
    // -1 asks for whatever state is current.
    const auto wanted = [&](std::uint32_t context) {
        return request.state == StateDefinitions::noStateId || definitions.context(context).functionId == request.state;
    };

    WalkerFrames frames;
    TreeEventWalker walker;
    walker.start(events, definitions, eventMode, static_cast<std::int32_t>(slot), frames, request.timestamp,
        std::numeric_limits<double>::max());
    std::uint64_t p = walker.position();
    std::uint64_t next = walker.nextPosition();
    std::size_t level = 0; // 1-based among the open frames
    while (walker.isBeforeEnd(p) && level == 0) {
        const std::vector<WalkerFrame>& open = frames.openFrames;
        if (!request.useInclusiveTime) {
            // An own segment belongs to the innermost frame, as in the
            // stack form: the first position where the sought state is
            // current (at the level asked for).
            const bool levelFits = request.callLevel < 0 || open.size() == static_cast<std::size_t>(request.callLevel);
            if (!open.empty() && levelFits && wanted(open.back().context))
                level = open.size();
        } else if (request.callLevel > 0) {
            const auto l = static_cast<std::size_t>(request.callLevel);
            if (open.size() >= l && wanted(open[l - 1].context))
                level = l;
        } else {
            // The state current at the click; else the outermost frame
            // opened here that is sought: with recursion, the whole call,
            // as the stack form finds it.
            if (request.state == StateDefinitions::noStateId && !open.empty())
                level = open.size();
            for (const FrameChange& change : frames.changes) {
                if (level != 0 || !change.opened || !wanted(change.frame.context))
                    continue;
                for (std::size_t k = open.size(); k > 0 && level == 0; --k) {
                    if (open[k - 1].context == change.frame.context && open[k - 1].openedAt == change.frame.openedAt)
                        level = k;
                }
                if (level != 0)
                    break;
            }
        }
        // What is current at the click is current there, not later.
        if (level != 0 || request.state == StateDefinitions::noStateId)
            break;
        frames.changes.clear();
        p = next;
        next = walker.nextAdmitted(p + 1 < events.size() ? p + 1 : events.size());
        if (walker.isBeforeEnd(p))
            walker.moveTo(p);
    }
    if (level == 0)
        return emptyReply(request);

    const std::vector<WalkerFrame>& open = frames.openFrames;
    const std::uint32_t matched = open[level - 1].context;
    const auto levelCount = static_cast<std::uint32_t>(level);
    std::deque<std::uint32_t> path;
    std::deque<std::uint32_t> before;
    const auto admitted = [&](std::uint64_t k) { return TdbStateTree::admits(eventMode, events[k].kind); };
    // The path after the admitted event before k; empty when there is none.
    const auto pathBefore = [&](std::uint64_t k, std::deque<std::uint32_t>& out) {
        out.clear();
        while (k > 0) {
            --k;
            if (admitted(k)) {
                contextPathAt(definitions, events, k, out, slot);
                return;
            }
        }
    };
    // The context at a level (outermost 1) of a path, innermost first.
    const auto atLevel = [&](const std::deque<std::uint32_t>& of) {
        return of.size() >= levelCount ? std::optional<std::uint32_t>(of[of.size() - levelCount]) : std::nullopt;
    };
    // Event k left the frame at the matched level open: the level holds it
    // before and after, and an enter or leave did not close and reopen it.
    const auto staysOpen = [&](std::uint64_t k) {
        const std::uint32_t kept = contextPathAt(definitions, events, k, path, slot);
        if (atLevel(path) != matched)
            return false;
        pathBefore(k, before);
        if (atLevel(before) != matched)
            return false;
        const bool call = events[k].kind == TdbStateTree::enterKind || events[k].kind == TdbStateTree::leaveKind;
        return !call || kept >= levelCount;
    };
    // Event k changed nothing of the path at the match.
    std::deque<std::uint32_t> atMatch;
    contextPathAt(definitions, events, p, atMatch, slot);
    const auto unchanged = [&](std::uint64_t k) {
        contextPathAt(definitions, events, k, path, slot);
        if (path != atMatch)
            return false;
        pathBefore(k, before);
        return before == atMatch;
    };
    const auto boundary
        = [&](std::uint64_t k) { return admitted(k) && !(request.useInclusiveTime ? staysOpen(k) : unchanged(k)); };

    // The events that began and ended the occurrence around p.
    std::uint64_t begin = p;
    while (begin > 0 && !boundary(begin))
        --begin;
    std::uint64_t end = p + 1;
    while (end < events.size() && !boundary(end))
        ++end;
    // An occurrence that ends at the click, or never, is none.
    if (end >= events.size() || !(events[end].time > request.timestamp))
        return emptyReply(request);

    DetailsReply reply = emptyReply(request);
    reply.location = request.location;
    reply.state = definitions.context(matched).functionId;
    reply.sourceCodeLocation = definitions.context(matched).sourceCodeLocation;
    reply.callLevel = static_cast<std::int32_t>(level);
    reply.startTime = events[begin].time;
    reply.stopTime = events[end].time;
    for (std::size_t k = 0; k < level; ++k) {
        const CallingContextNode& node = definitions.context(open[k].context);
        reply.calledStates.push_back(node.functionId);
        reply.calledScls.push_back(node.sourceCodeLocation);
    }
    // The node's attributes stand in for those the event did not record.
    for (const auto& [id, value] : TdbStateTree::eventAttributeValues(database, *part, begin)) {
        if (id != sourceCodeAttribute)
            reply.attributes.emplace(id, value);
    }
    return reply;
}
