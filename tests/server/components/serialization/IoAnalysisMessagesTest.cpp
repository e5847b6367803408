// The records of the I/O summary, its timeline and the I/O state timeline:
// absent members keep their defaults, the worker forms travel positionally
// where they are arrays, and the merges keep every figure and renumber the
// workers' flag sets without mixing them up.

#include "server/components/serialization/WireBuilder.h"

#include "serialization/IoStateTimelineMessages.h"
#include "serialization/IoSummaryMessages.h"
#include "serialization/RecordRules.h"

#include <gtest/gtest.h>
#include <msgpack.hpp>

#include <cstdint>
#include <limits>
#include <stdexcept>
#include <string>
#include <vector>

namespace {

using wiretest::decodeAs;
using W = wiretest::W;
using Ctp::IoStateTimeline::State;

template <typename T> T roundTrip(const T& value)
{
    T back;
    serialization::decode(serialization::encode(value), back);
    return back;
}

TEST(IoAnalysisMessages, EmptyRequestsReadAsTheDefaults)
{
    const auto summary = decodeAs<Ctp::IoSummary::ClientRequest>(W::m());
    EXPECT_EQ(summary, Ctp::IoSummary::ClientRequest {});
    EXPECT_TRUE(summary.filter.flagSelection.contains(std::numeric_limits<int>::min()));
    const auto timeline = decodeAs<Ctp::IoSummaryTimeline::ClientRequest>(W::m());
    EXPECT_EQ(timeline.timelineWidth, 0u);
    EXPECT_EQ(timeline.metric, 2);
    EXPECT_EQ(timeline.maxNumberOfKeys, 100u);
    const auto states = decodeAs<Ctp::IoStateTimeline::ClientRequest>(W::m());
    EXPECT_TRUE(states.handleGroups.empty());
    EXPECT_EQ(states, Ctp::IoStateTimeline::ClientRequest {});
}

TEST(IoAnalysisMessages, RepliesSurviveTheirWireForms)
{
    Ctp::IoSummary::ServerReply summary;
    summary.request.startTime = 1.5;
    summary.groupedBySize.values[~std::uint64_t { 0 }].addSample(1.0, 2.0, 0.0);
    summary.groupedByFile.values[-2].addSample(1.0, 3.0, 10.0);
    EXPECT_EQ(roundTrip(summary), summary);

    Stp::IoSummaryTimeline::WorkerReply bins;
    bins.bySize.resize(2);
    bins.byHandle.resize(2);
    bins.byHandle[1].values[7].addSample(0.0, 1.0, 5.0);
    EXPECT_EQ(roundTrip(bins), bins);

    Stp::IoStateTimeline::WorkerReply states;
    State state;
    state.location = 3;
    state.index = 9;
    state.flags = states.flagIndex(5, { 50, 52 });
    states.reply.timelines[4].states = { State::empty(0), state, State::empty(10) };
    EXPECT_EQ(roundTrip(states), states);
}

TEST(IoAnalysisMessages, SummaryTimelinesOfDifferentLengthDoNotMerge)
{
    Stp::IoSummaryTimeline::WorkerReply target;
    target.byType.resize(3);
    Stp::IoSummaryTimeline::WorkerReply empty;
    target.merge(empty);
    EXPECT_EQ(target.byType.size(), 3u);
    Stp::IoSummaryTimeline::WorkerReply other;
    other.byType.resize(4);
    EXPECT_THROW(target.merge(other), std::invalid_argument);
}

// One row [0, 4) of a state of the given flag position, closed at 10.
Stp::IoStateTimeline::WorkerReply oneState(
    std::int32_t location, std::uint32_t word, std::vector<std::int32_t> ids, std::uint32_t begin, std::uint32_t end)
{
    Stp::IoStateTimeline::WorkerReply reply;
    // A set the other side does not have, so positions differ.
    reply.flagIndex(1000 + word, { 99 });
    State state;
    state.start = begin;
    state.location = location;
    state.paradigm = 3;
    state.index = 0;
    state.handle = 1;
    state.type = 0;
    state.flags = reply.flagIndex(word, ids);
    reply.reply.timelines[1].states = { State::empty(0), state, State::empty(end), State::empty(10) };
    if (begin == 0)
        reply.reply.timelines[1].states.erase(reply.reply.timelines[1].states.begin());
    return reply;
}

TEST(IoAnalysisMessages, MergedStatesKeepTheirFlagSets)
{
    Stp::IoStateTimeline::WorkerReply target = oneState(0, 1, { 50 }, 0, 4);
    target.merge(oneState(1, 3, { 50, 51 }, 6, 8));
    const auto& states = target.reply.timelines.at(1).states;
    for (const State& state : states) {
        if (state.isEmpty())
            continue;
        ASSERT_LT(state.flags, target.reply.flags.size());
        const std::vector<std::int32_t> expected
            = state.location == 0 ? std::vector<std::int32_t> { 50 } : std::vector<std::int32_t> { 50, 51 };
        EXPECT_EQ(target.reply.flags[state.flags], expected) << state.location;
    }
    // Equal words share one set.
    target.merge(oneState(2, 1, { 50 }, 8, 9));
    EXPECT_EQ(target.reply.flags.size(), 4u);
}

TEST(IoAnalysisMessages, StatesNamingUnknownFlagSetsAreRefused)
{
    struct Row {
        std::string name;
        std::uint32_t flags;
        bool dictionaryBeyond;
    };
    const std::vector<Row> rows {
        { "a state beyond the sets", 7, false },
        { "a dictionary entry beyond the sets", 0, true },
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        Stp::IoStateTimeline::WorkerReply target = oneState(0, 1, { 50 }, 0, 4);
        Stp::IoStateTimeline::WorkerReply other = oneState(1, 1, { 50 }, 0, 4);
        other.reply.timelines.at(1).states.front().flags = row.flags;
        if (row.dictionaryBeyond)
            other.flagIndices[77] = 40;
        EXPECT_THROW(target.merge(std::move(other)), std::invalid_argument);
    }
    // The markers are no positions and pass unchanged.
    Stp::IoStateTimeline::WorkerReply target = oneState(0, 1, { 50 }, 0, 4);
    Stp::IoStateTimeline::WorkerReply other = oneState(1, 1, { 50 }, 5, 6);
    other.reply.timelines.at(1).states[1].flags = State::mixedFlags;
    EXPECT_NO_THROW(target.merge(std::move(other)));
}

} // namespace
