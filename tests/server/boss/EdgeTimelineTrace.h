#pragma once

// The synthetic trace of the per-group timeline tests with operations on
// segment edges added, the timeline requests over it that the boss's tests
// send, and how those tests read a state timeline.

#include "server/worker/GroupTimelinesTestSupport.h"

#include "serialization/CompressedSetWire.h"
#include "serialization/StateMessages.h"
#include "serialization/TimelineRows.h"
#include "utils/CompressedSet.h"

#include <cstdint>

namespace grouptimelinestest {

constexpr std::int32_t edgeCommunicator = 3;
constexpr std::int32_t edgeTag = 7;

// The shared synthetic trace plus operations on segment edges of the
// requests below: location 6 sends at 62.5 (an inner edge of 16 segments
// over [0, 100]) and at 100 (the window's end), and starts an I/O
// operation at 50 (an inner edge of 8 segments).
struct EdgeTrace : SyntheticTrace {
    EdgeTrace()
    {
        for (const double time : { 62.5, 100.0 }) {
            UniFmtTypes::MessageData m;
            m.communicator = edgeCommunicator;
            m.tag = edgeTag;
            m.type = UniFmtTypes::MessageData::pointToPoint;
            m.origin = { 6, time, 32, -1 };
            m.destination = { 1, time + 0.25, 32, -1 };
            messages.push_back(m);
        }
        UniFmtTypes::IoEvent e;
        e.location = 6;
        e.startTime = 50.0;
        e.endTime = 51.0;
        e.handle = 1;
        e.operation = 0;
        e.bytes = 77;
        // In time order among the location's operations, so that its index
        // does not depend on whether the store sorts them.
        auto later = ioEvents.begin();
        while (later != ioEvents.end() && !(later->location == 6 && later->startTime > e.startTime))
            ++later;
        ioEvents.insert(later, e);
    }
};

// Groups 10 and 11 hold locations that several workers own; 13 and 16 one
// location each; 15 everything.
inline Ctp::BaseHierarchicTimeline::TimelineRequest window(std::uint32_t width)
{
    Ctp::BaseHierarchicTimeline::TimelineRequest w;
    w.startTime = 0.0;
    w.stopTime = 100.0;
    w.timelineWidth = width;
    w.locationGroups = {
        { 10, CompressedSet<int>::fromValues({ 0, 1, 2, 3 }) },
        { 11, CompressedSet<int>::fromValues({ 4, 5, 6, 7 }) },
        { 13, CompressedSet<int>::fromValues({ 3 }) },
        { 16, CompressedSet<int>::fromValues({ 6 }) },
        { 15, serialization::fullSet<int>() },
    };
    return w;
}

inline Ctp::StateTimeline::ClientRequest stateRequest()
{
    Ctp::StateTimeline::ClientRequest request;
    request.timeline = window(100);
    return request;
}

inline Ctp::MessageTimeline::ClientRequest messageRequest()
{
    Ctp::MessageTimeline::ClientRequest request;
    request.timeline = window(200);
    request.segmentCount = 16;
    return request;
}

inline Ctp::IoTimeline::ClientRequest ioRequest()
{
    Ctp::IoTimeline::ClientRequest request;
    request.timeline = window(100);
    request.segmentCount = 8;
    return request;
}

// Location 6's POSIX operations start at 21, 34, 50, 60 and 73.
inline const Ctp::IoDetails::ClientRequest ioDetailsRequest { 6, posixParadigm, 2 };

// The state shown at a pixel: that of the last run starting at or before it.
inline std::int32_t stateAt(const Ctp::StateTimeline::Timeline& timeline, std::uint32_t pixel)
{
    std::int32_t state = -2;
    for (const auto& entry : timeline.states) {
        if (entry.startPixel <= pixel)
            state = entry.stateId;
    }
    return state;
}

} // namespace grouptimelinestest
