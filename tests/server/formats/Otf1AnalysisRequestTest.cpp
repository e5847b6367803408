// An OTF trace served end to end: a client opens it by name on the internal
// server, loads it and asks for the per-location state summary. The answer
// comes from the same analysis as for any other trace and does not depend on
// the number of workers.

#include "Otf1TestSupport.h"

#include "server/boss/control/OpenLoadTestSupport.h"
#include "support/TempDir.h"

#include "serialization/StateMessages.h"

#include <gtest/gtest.h>

#include <string>

namespace {

using namespace controltest;

Ctp::LocationStateSummary::ServerReply summaryOn(std::uint32_t workers, const std::string& anchor)
{
    InternalServer server(workers);
    Client client;
    EXPECT_TRUE(client.connect());
    const UniParListC open = ask(client, openRequest(anchor, false, 2));
    EXPECT_FALSE(isError(open)) << textAt(open, Ctp::ReplyKey::ErrorMessage);
    const auto context = payloadOf<Stp::TraceContext>(ask(client, request(Ctp::GET_CONTEXT, 3)));
    EXPECT_EQ(context.locations.locations.size(), otf1test::ranks + 2);
    const UniParListC load = ask(client, loadRequest(context, 4));
    EXPECT_FALSE(isError(load)) << textAt(load, Ctp::ReplyKey::ErrorMessage);

    Ctp::LocationStateSummary::ClientRequest summary;
    summary.stateSummaryRequest.startTime = context.startTime;
    summary.stateSummaryRequest.stopTime = context.stopTime;
    summary.sumMode = Ctp::SumMode::AccumulatedExclusiveTime;
    summary.minLocationGroupCount = 1;
    summary.maxLocationGroupCount = 1;
    UniParListC list = request(Ctp::GET_LOCATION_STATE_SUMMARY, 5);
    list.insert(Ctp::RequestKey::Payload, summary);
    const UniParListC reply = ask(client, list);
    EXPECT_FALSE(isError(reply)) << textAt(reply, Ctp::ReplyKey::ErrorMessage);
    shutDown(server, client);
    return payloadOf<Ctp::LocationStateSummary::ServerReply>(reply);
}

TEST(Otf1AnalysisRequestTest, StateSummaryOfAnOtfTrace)
{
    testsupport::TempDir dir;
    otf1test::TraceWriter trace(dir.path(), otf1test::ranks + 2);
    otf1test::writeMpiFixture(trace);
    const std::string anchor = trace.close();

    const auto expected = summaryOn(1, anchor);
    ASSERT_EQ(expected.clusters.size(), 1u);
    const auto& states = expected.clusters.front().stateSummary;
    // By hand from the fixture: compute runs 2 ticks on each rank and 100
    // on each thread; the allreduce 11 ticks on each rank; the sends 2, the
    // receives 5.
    ASSERT_TRUE(states.count(2) && states.count(5) && states.count(3) && states.count(4))
        << testing::PrintToString(expected);
    EXPECT_DOUBLE_EQ(states.at(2).sum, 4 * 2.0 + 2 * 100.0);
    EXPECT_DOUBLE_EQ(states.at(5).sum, 4 * 11.0);
    EXPECT_DOUBLE_EQ(states.at(3).sum, 2 * 2.0);
    EXPECT_DOUBLE_EQ(states.at(4).sum, 2 * 5.0);
    for (const std::uint32_t workers : { 2u, 4u })
        EXPECT_EQ(summaryOn(workers, anchor), expected) << workers << " workers";
}

} // namespace
