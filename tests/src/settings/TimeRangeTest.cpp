#include "settings/TimeRange.h"

#include <gtest/gtest.h>

TEST(ClampTimeRange, KeepsTheLengthInsideTheBounds)
{
    struct Case {
        TimeRange range;
        TimeRange expected;
    };
    const TimeRange bounds { 0, 100 };
    const Case cases[] = {
        { { -5, 5 }, { 0, 10 } }, // sticks out before: moved right
        { { 95, 105 }, { 90, 100 } }, // sticks out after: moved left
        { { -10, 200 }, { 0, 100 } }, // longer, starting before: the bounds
        { { 50, 150 }, { 0, 100 } }, // longer, anchored at the end
        { { 20, 300 }, { 0, 100 } }, { { 10, 20 }, { 10, 20 } }, // fits: unchanged
        { { -30, -20 }, { 0, 10 } }, // wholly before
        { { 120, 130 }, { 90, 100 } }, // wholly after
    };
    for (const Case& c : cases) {
        TimeRange range = c.range;
        EXPECT_EQ(clampTimeRange(range, bounds), c.expected) << c.range.begin << " " << c.range.end;
        EXPECT_EQ(range, c.expected);
    }
}
