// The state summary, state details, call-level timeline and call tree of a
// real trace, opened and loaded through the server's own open and load
// requests by 1, 2 and 4 workers: every worker count must answer alike.

#include "AnalysisTestSupport.h"
#include "server/boss/service/InternalServerTestSupport.h"

#include "serialization/Command.h"
#include "serialization/CompressedSetWire.h"
#include "serialization/Envelope.h"
#include "serialization/LoadEventsRequest.h"
#include "serialization/OpenTraceMessages.h"
#include "serialization/StateMessages.h"
#include "serialization/TraceContext.h"
#include "support/TestData.h"
#include "worker/queries/StateQueries.h"
#include "worker/statedb/CallTreeRecord.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <limits>
#include <string>
#include <vector>

namespace {

using namespace servertest;
using namespace analysistest;

struct Answers {
    Ctp::StateSummary::ServerReply summary;
    Ctp::StateDetails::ServerReply details;
    Ctp::CallLevelTimeline::ServerReply levels;
    Stp::CallTree::WorkerReply tree;
    std::size_t locations = 0;
};

Answers answersWith(std::uint32_t workers, const std::string& anchor)
{
    InternalServer server(workers);
    Client client;
    EXPECT_TRUE(client.connect());
    Answers answers;
    [&] {
        const UniParListC open
            = ask(client, clientRequest(Ctp::OPEN_TRACE, 1, Ctp::OpenTrace::ClientRequest { anchor }), 120s);
        ASSERT_FALSE(isError(open)) << textAt(open, Ctp::ReplyKey::ErrorMessage);
        Ctp::LoadEvents::ClientRequest everything;
        everything.locationSelection = serialization::fullSet<int>();
        const UniParListC load = ask(client, clientRequest(Ctp::LOAD_EVENTS, 2, everything), 120s);
        ASSERT_FALSE(isError(load)) << textAt(load, Ctp::ReplyKey::ErrorMessage);
        UniParListC contextRequest = request(Ctp::GET_CONTEXT, 3);
        const auto context = payloadOf<Stp::TraceContext>(ask(client, contextRequest));
        ASSERT_FALSE(context.locations.locations.empty());
        answers.locations = context.locations.locations.size();
        std::int32_t first = std::numeric_limits<std::int32_t>::max();
        for (const auto& [id, location] : context.locations.locations)
            first = std::min(first, id);

        Ctp::StateSummary::ClientRequest summary;
        summary.startTime = context.startTime;
        summary.stopTime = context.stopTime;
        answers.summary
            = payloadOf<Ctp::StateSummary::ServerReply>(ask(client, clientRequest(Ctp::GET_STATE_SUMMARY, 4, summary)));

        Ctp::CallTree::ClientRequest tree;
        tree.startTime = context.startTime;
        tree.stopTime = context.stopTime;
        answers.tree = payloadOf<Stp::CallTree::WorkerReply>(ask(client, clientRequest(Ctp::GET_CALL_TREE, 5, tree)));

        Ctp::CallLevelTimeline::ClientRequest levels;
        levels.timeline.startTime = context.startTime;
        levels.timeline.stopTime = context.stopTime;
        levels.timeline.timelineWidth = 300;
        answers.levels = payloadOf<Ctp::CallLevelTimeline::ServerReply>(
            ask(client, clientRequest(Ctp::GET_CALL_LEVEL_TIMELINE, 6, levels)));

        Ctp::StateDetails::ClientRequest details;
        details.location = first;
        details.timestamp = context.startTime + (context.stopTime - context.startTime) / 2;
        answers.details
            = payloadOf<Ctp::StateDetails::ServerReply>(ask(client, clientRequest(Ctp::GET_STATE_DETAILS, 7, details)));
    }();
    client.send(request(Ctp::SHUTDOWN, 999));
    EXPECT_TRUE(server.finishedWithin(30s));
    return answers;
}

// Times are sums of doubles in the workers' order: equal up to rounding.
void expectSameSummary(const Ctp::StateSummary::ServerReply& a, const Ctp::StateSummary::ServerReply& b)
{
    EXPECT_EQ(a.request, b.request);
    ASSERT_EQ(a.summaries.size(), b.summaries.size());
    for (const auto& [key, figures] : a.summaries) {
        ASSERT_EQ(b.summaries.count(key), 1u) << key;
        const Ctp::StateStatistics& other = b.summaries.at(key);
        EXPECT_EQ(figures.invocations, other.invocations) << key;
        EXPECT_EQ(figures.hits, other.hits) << key;
        EXPECT_NEAR(figures.inclusiveTime, other.inclusiveTime, 1e-9 * std::abs(figures.inclusiveTime)) << key;
        EXPECT_NEAR(figures.exclusiveTime, other.exclusiveTime, 1e-9 * std::abs(figures.exclusiveTime)) << key;
    }
}

class StateQueryRealTrace : public testing::TestWithParam<const char*> { };

TEST_P(StateQueryRealTrace, EveryWorkerCountAnswersAlike)
{
    const std::filesystem::path anchor = testsupport::realOtf2Archive(GetParam());
    if (anchor.empty())
        return;

    const Answers one = answersWith(1, anchor.string());
    ASSERT_FALSE(one.summary.summaries.empty());
    // Every location has events; the boss's root counts them all.
    ASSERT_FALSE(one.tree.callTree.empty());
    EXPECT_EQ(one.tree.callTree.front().count, one.locations);
    EXPECT_GT(one.tree.callTree.size(), 1u);
    EXPECT_EQ(one.levels.timelines.size(), one.locations);
    for (const std::uint32_t workers : { 2u, 4u }) {
        SCOPED_TRACE(std::to_string(workers) + " workers");
        const Answers split = answersWith(workers, anchor.string());
        expectSameSummary(split.summary, one.summary);
        EXPECT_EQ(split.details, one.details);
        EXPECT_EQ(split.levels, one.levels);
        // Per location the same figures; the merge only takes minima and
        // maxima and counts locations.
        EXPECT_EQ(split.tree, one.tree);
    }
}

INSTANTIATE_TEST_SUITE_P(
    Traces, StateQueryRealTrace, testing::Values("ping-pong-otf2", "ping-pong-otf2-papi"), [](const auto& info) {
        std::string name = info.param;
        std::replace(name.begin(), name.end(), '-', '_');
        return name;
    });

} // namespace
