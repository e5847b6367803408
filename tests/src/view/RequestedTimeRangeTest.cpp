// A requested time range in ticks of the trace: converted from seconds by
// the trace's clock, cut to the trace, or none (the whole trace) when it
// cannot be used.

#include "view/RequestedTimeRange.h"
#include "query/context/ContextData.h"

#include <gtest/gtest.h>

#include <limits>
#include <optional>

namespace {

constexpr double inf = std::numeric_limits<double>::infinity();
constexpr double nan = std::numeric_limits<double>::quiet_NaN();

struct TicksRow {
    const char* name;
    RequestedTimeRange request;
    double clockPeriod;
    std::optional<TimeRange> ticks;
};

class RequestedTicks : public ::testing::TestWithParam<TicksRow> { };

TEST_P(RequestedTicks, WithinTheTraceOrNone)
{
    const TicksRow& row = GetParam();
    // The trace runs from tick 100 to tick 1100.
    ContextData context;
    context.clockPeriod = row.clockPeriod;
    context.startTime = 100;
    context.stopTime = 1100;
    const std::optional<TimeRange> ticks = row.request.ticksWithin(context);
    ASSERT_EQ(ticks.has_value(), row.ticks.has_value());
    if (!ticks)
        return;
    EXPECT_DOUBLE_EQ(ticks->begin, row.ticks->begin);
    EXPECT_DOUBLE_EQ(ticks->end, row.ticks->end);
}

INSTANTIATE_TEST_SUITE_P(Ranges, RequestedTicks,
    testing::Values(TicksRow { "Ticks", { 200, 300, false }, 1e-6, TimeRange { 200, 300 } },
        // Seconds come back as whole ticks despite rounding.
        TicksRow { "Seconds", { 0.0003, 0.0007, true }, 1e-6, TimeRange { 300, 700 } },
        TicksRow { "CutAtTheStart", { 0, 400, false }, 1e-6, TimeRange { 100, 400 } },
        TicksRow { "CutAtTheEnd", { 900, 5000, false }, 1e-6, TimeRange { 900, 1100 } },
        TicksRow { "CoversTheTrace", { 0, 1.0, true }, 1e-6, TimeRange { 100, 1100 } },
        TicksRow { "BeforeTheTrace", { 0, 100, false }, 1e-6, std::nullopt },
        TicksRow { "AfterTheTrace", { 1100, 2000, false }, 1e-6, std::nullopt },
        TicksRow { "Reversed", { 700, 300, false }, 1e-6, std::nullopt },
        TicksRow { "Empty", { 500, 500, false }, 1e-6, std::nullopt },
        TicksRow { "NotANumber", { nan, 500, false }, 1e-6, std::nullopt },
        TicksRow { "Infinite", { 200, inf, false }, 1e-6, std::nullopt },
        TicksRow { "SecondsOverflowTicks", { 1e300, 1e308, true }, 1e-300, std::nullopt },
        // Seconds need a clock; ticks do not.
        TicksRow { "SecondsWithoutAClock", { 0.0003, 0.0007, true }, 0.0, std::nullopt },
        TicksRow { "TicksWithoutAClock", { 200, 300, false }, 0.0, TimeRange { 200, 300 } }),
    [](const auto& info) { return std::string(info.param.name); });

} // namespace
