// Time offsets: a trace outside a comparison moves its window undoably; a
// compared trace is shifted with "Set Time Offset" and all compared traces
// share one range, in exact ticks of each clock; broken clocks, non-finite
// offsets and empty traces give no NaN; alignment by recording date.

#include "TraceTestSupport.h"

#include <gtest/gtest.h>

#include <QSignalSpy>
#include <QUndoStack>

#include <cmath>
#include <limits>
#include <vector>

namespace {

using namespace tracetest;

bool finite(const ContextData& c)
{
    return std::isfinite(c.startTime) && std::isfinite(c.stopTime) && std::isfinite(c.timeOffset);
}

bool finite(const TimeRange& r)
{
    return std::isfinite(r.begin) && std::isfinite(r.end);
}

class TimeOffsetTest : public ::testing::Test {
protected:
    // Compared copies of canned traces, in one comparison view.
    std::vector<std::shared_ptr<TraceDb>> compare(const std::vector<ContextData>& contexts)
    {
        std::vector<std::shared_ptr<TraceDb>> traces;
        for (const ContextData& context : contexts) {
            sources.push_back(world.open(context));
            traces.push_back(std::make_shared<TraceDb>(*sources.back(), &stack, true));
        }
        view = std::make_unique<TestView>(traces, true);
        return traces;
    }

    TraceWorld world;
    QUndoStack stack;
    std::vector<std::shared_ptr<TraceDb>> sources;
    std::unique_ptr<TestView> view;
};

TEST_F(TimeOffsetTest, OutsideAComparisonTheWindowMovesUndoably)
{
    auto trace = world.open(cannedContext(1e-9, 0, 100), &stack);
    trace->impl()->setZoom(20, 40);
    QSignalSpy offsets(trace.get(), &TraceDb::timeOffsetChanged);
    trace->setTimeOffset(5);
    EXPECT_EQ(trace->impl()->zoom(), (TimeRange { 15, 35 }));
    EXPECT_EQ(trace->context().timeOffset, 0.0);
    EXPECT_EQ(offsets.count(), 0);
    EXPECT_EQ(stack.count(), 1);
    stack.undo();
    EXPECT_EQ(trace->impl()->zoom(), (TimeRange { 20, 40 }));
    stack.redo();
    EXPECT_EQ(trace->impl()->zoom(), (TimeRange { 15, 35 }));
}

TEST_F(TimeOffsetTest, SetTimeOffsetUndoesAndRedoesOnComparedTraces)
{
    auto traces = compare({ cannedContext(1e-9, 0, 100), cannedContext(1e-9, 0, 100) });
    TraceDb& first = *traces[0];
    QSignalSpy offsets(&first, &TraceDb::timeOffsetChanged);
    first.setTimeOffset(30);
    ASSERT_EQ(stack.count(), 1);
    EXPECT_EQ(stack.text(0), QStringLiteral("Set Time Offset"));
    EXPECT_EQ(first.context().timeOffset, 30.0);
    EXPECT_EQ(first.context().startTime, 0.0);
    EXPECT_EQ(first.context().stopTime, 130.0);
    EXPECT_EQ(traces[1]->context().stopTime, 130.0);
    EXPECT_EQ(offsets.count(), 1);

    stack.undo();
    EXPECT_EQ(first.context().timeOffset, 0.0);
    EXPECT_EQ(first.context().stopTime, 100.0);
    stack.redo();
    EXPECT_EQ(first.context().timeOffset, 30.0);
    EXPECT_EQ(first.context().stopTime, 130.0);

    // The same offset again pushes nothing.
    first.setTimeOffset(30);
    EXPECT_EQ(stack.count(), 1);
}

TEST_F(TimeOffsetTest, DifferentClocksShareOneRangeInExactTicks)
{
    // 1 µs and 1 ns ticks; the second trace is the longer one in seconds.
    auto traces = compare({ cannedContext(1e-6, 0, 1'000), cannedContext(1e-9, 0, 3'000'000) });
    TraceDb& micro = *traces[0];
    TraceDb& nano = *traces[1];
    // The first offset differs from the current one: an equal one is dropped.
    for (const double offset : { 250.0, -125.0, 0.0, 7.0 }) {
        micro.setTimeOffset(offset);
        const double microStart = std::min(offset, 0.0);
        const double microStop = std::max(offset + 1'000, 3'000.0);
        EXPECT_EQ(micro.context().startTime, microStart) << offset;
        EXPECT_EQ(micro.context().stopTime, microStop) << offset;
        EXPECT_EQ(nano.context().startTime, microStart * 1000) << offset;
        EXPECT_EQ(nano.context().stopTime, microStop * 1000) << offset;
        // Each zoom lies inside its own trace's range.
        for (const auto& trace : traces) {
            EXPECT_GE(trace->impl()->zoom().begin, trace->context().startTime);
            EXPECT_LE(trace->impl()->zoom().end, trace->context().stopTime);
        }
    }
}

TEST_F(TimeOffsetTest, AWholeZoomFollowsTheCommonRange)
{
    auto traces = compare({ cannedContext(1e-9, 0, 100), cannedContext(1e-9, 0, 400) });
    TraceDb& first = *traces[0];
    EXPECT_EQ(first.impl()->zoom(), (TimeRange { 0, 100 }));
    first.impl()->setTimeOffset(0);
    EXPECT_EQ(first.context().stopTime, 400.0);
    // The whole range was shown before the range widened: it stays whole
    // only when the zoom equalled the moved range, here 0..100 after the
    // move, so the next offset of the same value switches to 0..400.
    first.impl()->setTimeOffset(0);
    EXPECT_EQ(first.impl()->zoom(), (TimeRange { 0, 400 }));
}

TEST_F(TimeOffsetTest, BrokenClocksNonFiniteOffsetsAndEmptyTracesStayFinite)
{
    ContextData empty = cannedContext(1e-9, 0, 0, 0);
    auto traces = compare({ cannedContext(0.0, 0, 100), empty, cannedContext(1e-9, 0, 100),
        cannedContext(std::numeric_limits<double>::quiet_NaN(), 0, 50) });
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double inf = std::numeric_limits<double>::infinity();
    for (const auto& trace : traces) {
        for (const double offset : { 3.0, nan, inf, -inf, 0.0 }) {
            trace->setTimeOffset(offset);
            for (const auto& t : traces) {
                EXPECT_TRUE(finite(t->context())) << offset;
                EXPECT_TRUE(finite(t->impl()->zoom())) << offset;
            }
        }
    }
    // The trace with a zero clock kept its own range.
    EXPECT_EQ(traces[0]->context().startTime, 0.0);
    EXPECT_EQ(traces[0]->context().stopTime, 100.0);
    // The empty trace joined the range of the one good clock.
    EXPECT_EQ(traces[1]->context().stopTime, 100.0);
    traces[0]->alignTracesByDate();
    for (const auto& t : traces)
        EXPECT_TRUE(finite(t->context()));
}

TEST_F(TimeOffsetTest, AlignmentByDate)
{
    ContextData early = cannedContext(1e-6, 0, 1'000);
    early.startUnixTime = 100.0;
    ContextData later = cannedContext(1e-6, 0, 1'000);
    later.startUnixTime = 100.0005; // 500 µs later
    ContextData undated = cannedContext(1e-6, 0, 1'000);
    auto traces = compare({ early, later, undated });
    traces[2]->impl()->setTimeOffset(40);
    const double undatedStart = traces[2]->context().startTime;
    traces[0]->alignTracesByDate();
    EXPECT_EQ(traces[0]->context().timeOffset, 0.0);
    EXPECT_NEAR(traces[1]->context().timeOffset, 500.0, 1e-6);
    // The undated trace starts where it is shown now.
    EXPECT_EQ(traces[2]->context().timeOffset, -undatedStart);
    // Each offset is a step of its own.
    EXPECT_EQ(stack.count(), 2);

    // Without any date nothing changes.
    auto plain = compare({ cannedContext(1e-6, 0, 10), cannedContext(1e-6, 0, 10) });
    const int before = stack.count();
    plain[0]->alignTracesByDate();
    EXPECT_EQ(stack.count(), before);
}

} // namespace
