#include "boss/service/Poller.h"

#include <gtest/gtest.h>

#include <chrono>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

namespace {

using namespace std::chrono_literals;

// Sources named by a letter that record each call and do work while they
// have some left.
struct Recorder {
    std::string calls;
    std::vector<int> work = std::vector<int>(3, 0);
    std::vector<unsigned int> budgets;

    utils::Poller::Source source(int index)
    {
        return [this, index](unsigned int budget) {
            calls += static_cast<char>('A' + index);
            budgets.push_back(budget);
            if (work[index] == 0)
                return false;
            --work[index];
            return true;
        };
    }
};

TEST(PollerTest, SourceWithWorkMovesToTheFront)
{
    Recorder r;
    utils::Poller poller({ r.source(0), r.source(1), r.source(2) }, 100, 10);
    r.work[2] = 1;
    poller.poll();
    EXPECT_EQ(r.calls, "ABC");
    r.calls.clear();
    poller.poll();
    EXPECT_EQ(r.calls, "CAB");
}

TEST(PollerTest, TwoSourcesWithWorkSwapPlaces)
{
    Recorder r;
    utils::Poller poller({ r.source(0), r.source(1) }, 100, 10);
    r.work[0] = 1;
    r.work[1] = 1;
    poller.poll();
    EXPECT_EQ(r.calls, "AB");
    r.calls.clear();
    poller.poll();
    EXPECT_EQ(r.calls, "BA");
}

TEST(PollerTest, IdleIntervalGrowsToTheMaximumAndWorkResetsIt)
{
    Recorder r;
    utils::Poller poller({ r.source(0) }, 3, 1);
    std::vector<std::uint32_t> intervals;
    for (int i = 0; i < 5; ++i) {
        poller.poll();
        intervals.push_back(poller.interval());
    }
    EXPECT_EQ(intervals, (std::vector<std::uint32_t> { 1, 2, 3, 3, 3 }));
    r.work[0] = 1;
    poller.poll();
    EXPECT_EQ(poller.interval(), 0u);
}

TEST(PollerTest, NoSourcesOnlySleeps)
{
    utils::Poller poller({}, 2, 1);
    const auto start = std::chrono::steady_clock::now();
    poller.poll();
    poller.poll();
    poller.poll();
    EXPECT_EQ(poller.interval(), 2u);
    EXPECT_GE(std::chrono::steady_clock::now() - start, 3ms);
}

TEST(PollerTest, BudgetIsTheRestOfTheInterval)
{
    Recorder r;
    utils::Poller poller({ r.source(0) }, 50, 50);
    poller.poll();
    r.budgets.clear();
    poller.poll();
    ASSERT_EQ(r.budgets.size(), 1u);
    EXPECT_LE(r.budgets[0], 50u);
    EXPECT_GE(r.budgets[0], 25u);
}

TEST(PollerTest, SlowSourceSkipsTheSleepButTheIntervalGrows)
{
    utils::Poller poller({ [](unsigned int) {
        std::this_thread::sleep_for(5ms);
        return false;
    } },
        100, 1);
    poller.poll();
    EXPECT_EQ(poller.interval(), 1u);
    poller.poll();
    EXPECT_EQ(poller.interval(), 2u);
}

TEST(PollerTest, ExceptionLeavesThePassAndKeepsTheOrder)
{
    Recorder r;
    bool fail = true;
    utils::Poller poller({ r.source(0),
                             [&fail](unsigned int) -> bool {
                                 if (fail)
                                     throw std::runtime_error("source failed");
                                 return false;
                             },
                             r.source(2) },
        10, 1);
    r.work[0] = 1;
    EXPECT_THROW(poller.poll(), std::runtime_error);
    EXPECT_EQ(r.calls, "A");
    fail = false;
    r.calls.clear();
    poller.poll();
    EXPECT_EQ(r.calls, "AC");
}

TEST(PollerTest, EmptySourceThrowsBadFunctionCall)
{
    utils::Poller poller({ utils::Poller::Source {} }, 10, 1);
    EXPECT_THROW(poller.poll(), std::bad_function_call);
}

} // namespace
