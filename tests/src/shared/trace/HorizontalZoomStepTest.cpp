// Undoable horizontal zoom steps: the requested window is moved into the
// trace keeping its width, and every step is its own undo entry.

#include "TraceTestSupport.h"

#include "shared/trace/TraceUndo.h"

#include <QUndoStack>

#include <gtest/gtest.h>

namespace {

class HorizontalZoomStepTest : public ::testing::Test {
protected:
    tracetest::TraceWorld world;
    QUndoStack stack;
    std::shared_ptr<TraceDb> trace = world.open(tracetest::cannedContext(1e-6, 0.0, 1000.0), &stack);

    TimeRange zoom() const { return trace->impl()->zoom(); }
};

TEST_F(HorizontalZoomStepTest, RequestedWindowsMoveIntoTheTraceKeepingTheirWidth)
{
    const struct {
        TimeRange requested;
        TimeRange shown;
    } cases[] = {
        { { -10.0, 40.0 }, { 0.0, 50.0 } },
        { { 980.0, 1030.0 }, { 950.0, 1000.0 } },
        { { -100.0, 5000.0 }, { 0.0, 1000.0 } },
        { { 200.0, 300.0 }, { 200.0, 300.0 } },
    };
    for (const auto& c : cases) {
        applyHorizontalZoom(trace.get(), false, c.requested.begin, c.requested.end);
        EXPECT_EQ(zoom(), c.shown) << c.requested.begin << " " << c.requested.end;
    }
}

TEST_F(HorizontalZoomStepTest, EachStepIsItsOwnUndoEntry)
{
    const TimeRange first = zoom();
    applyHorizontalZoom(trace.get(), false, 100.0, 200.0);
    applyHorizontalZoom(trace.get(), false, 110.0, 200.0);
    ASSERT_EQ(stack.count(), 2);
    EXPECT_EQ(stack.text(0), QStringLiteral("Horizontal Timeline Zoom"));
    stack.undo();
    EXPECT_EQ(zoom(), (TimeRange { 100.0, 200.0 }));
    stack.undo();
    EXPECT_EQ(zoom(), first);

    // A request that ends where the zoom already is adds nothing.
    stack.clear();
    applyHorizontalZoom(trace.get(), false, first.begin - 10.0, first.end - 10.0);
    EXPECT_EQ(stack.count(), 0);
}

} // namespace
