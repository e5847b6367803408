// A load stopped while the workers read, on the internal server with 1, 2
// and 4 workers: the abort ends the load early but as a success, the trace
// keeps what was read and answers queries, and opening and loading it again
// reads every event.

#include "CallsArchive.h"
#include "OpenLoadTestSupport.h"
#include "support/TempDir.h"

#include "serialization/StateMessages.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <map>
#include <optional>
#include <string>

namespace {

using namespace controltest;

// An archive big enough that its load still runs when an abort sent during
// it arrives, written once per test program.
const std::string& largeTrace()
{
    static const testsupport::TempDir dir;
    static const std::string anchor = writeCallsArchive(dir.path(), 8, 150'000);
    return anchor;
}

template <typename T> UniParListC withPayload(Ctp::Command command, std::int32_t queryRef, const T& payload)
{
    UniParListC list = request(command, queryRef);
    list.insert(Ctp::RequestKey::Payload, payload);
    return list;
}

double progressOf(const UniParListC& reply)
{
    return payloadOf<std::map<std::string, double>>(reply).at("Progress");
}

// Opens the trace (definitions only) and returns its context.
Stp::TraceContext openLargeTrace(Client& client, std::int32_t queryRef)
{
    const UniParListC opened = ask(client, openRequest(largeTrace(), false, queryRef));
    EXPECT_FALSE(isError(opened)) << textAt(opened, Ctp::ReplyKey::ErrorMessage);
    return payloadOf<Stp::TraceContext>(ask(client, request(Ctp::GET_CONTEXT, queryRef + 1)));
}

// Replies to the load, the abort and the progress query sent after it.
struct StopReplies {
    std::optional<UniParListC> load;
    std::optional<UniParListC> abort;
    std::optional<UniParListC> status;
};

// Sends the load, polls its progress until the workers read, then stops it as
// the viewer does: the abort, followed by a progress query.
StopReplies loadAndStopWhileReading(Client& client, const Stp::TraceContext& context)
{
    constexpr std::int32_t loadRef = 10, abortRef = 11, statusRef = 12;
    StopReplies replies;
    EXPECT_EQ(client.send(loadRequest(context, loadRef)), ServiceApiC::Success);
    // Past the start value: some worker has read a chunk of events.
    for (std::int32_t poll = 100; !replies.load; ++poll) {
        EXPECT_EQ(client.send(request(Ctp::STATUS, poll)), ServiceApiC::Success);
        std::optional<UniParListC> reply = client.receive(replyLimit);
        if (!reply) {
            ADD_FAILURE() << "no progress reply within the time limit";
            return replies;
        }
        if (intAt(*reply, Ctp::ReplyKey::QueryReference) == loadRef) {
            replies.load = std::move(reply);
            ADD_FAILURE() << "the load ended before it could be stopped";
            return replies;
        }
        EXPECT_EQ(intAt(*reply, Ctp::ReplyKey::QueryReference), poll);
        const double progress = progressOf(*reply);
        if (progress > 0.03 && progress < 0.96)
            break;
    }

    EXPECT_EQ(client.send(request(Ctp::ABORT_LOAD, abortRef)), ServiceApiC::Success);
    EXPECT_EQ(client.send(request(Ctp::STATUS, statusRef)), ServiceApiC::Success);
    while (!replies.load || !replies.abort || !replies.status) {
        std::optional<UniParListC> reply = client.receive(replyLimit);
        if (!reply) {
            ADD_FAILURE() << "the stopped load did not end within the time limit";
            return replies;
        }
        const auto queryRef = intAt(*reply, Ctp::ReplyKey::QueryReference);
        if (queryRef == loadRef)
            replies.load = std::move(reply);
        else if (queryRef == abortRef)
            replies.abort = std::move(reply);
        else if (queryRef == statusRef)
            replies.status = std::move(reply);
    }
    return replies;
}

class AbortedLoadTest : public testing::TestWithParam<std::uint32_t> { };

TEST_P(AbortedLoadTest, AStoppedLoadKeepsWhatWasReadAndTheTraceLoadsAgain)
{
    InternalServer server(GetParam());
    Client client;
    ASSERT_TRUE(client.connect());

    const Stp::TraceContext opened = openLargeTrace(client, 1);
    const StopReplies stopped = loadAndStopWhileReading(client, opened);
    ASSERT_TRUE(stopped.load && stopped.abort && stopped.status);
    EXPECT_FALSE(isError(*stopped.abort));
    EXPECT_FALSE(isError(*stopped.status));
    ASSERT_FALSE(isError(*stopped.load)) << textAt(*stopped.load, Ctp::ReplyKey::ErrorMessage);
    EXPECT_EQ(intAt(*stopped.load, Ctp::ReplyKey::Command), Ctp::LOAD_EVENTS);

    // The trace stays open with what was read, and answers queries.
    const UniParListC contextReply = ask(client, request(Ctp::GET_CONTEXT, 20));
    ASSERT_FALSE(isError(contextReply)) << textAt(contextReply, Ctp::ReplyKey::ErrorMessage);
    const auto partial = payloadOf<Stp::TraceContext>(contextReply);
    EXPECT_GT(partial.eventCounts.states, 0u);
    EXPECT_EQ(partial.locations.locations.size(), opened.locations.locations.size());
    Ctp::StateTimeline::ClientRequest state;
    state.timeline = windowOver(partial, 200);
    const UniParListC timeline = ask(client, withPayload(Ctp::GET_STATE_TIMELINE, 21, state));
    EXPECT_FALSE(isError(timeline)) << textAt(timeline, Ctp::ReplyKey::ErrorMessage);
    EXPECT_FALSE(payloadOf<Ctp::StateTimeline::ServerReply>(timeline).timelines.empty());
    EXPECT_EQ(progressOf(ask(client, request(Ctp::STATUS, 22))), 1.0);

    // Opened again, the trace loads to its end, and holds more than the
    // stopped load read.
    const UniParListC closed = ask(client, request(Ctp::CLOSE_TRACE, 29));
    EXPECT_FALSE(isError(closed)) << textAt(closed, Ctp::ReplyKey::ErrorMessage);
    const Stp::TraceContext reopened = openLargeTrace(client, 30);
    const UniParListC full = ask(client, loadRequest(reopened, 32));
    ASSERT_FALSE(isError(full)) << textAt(full, Ctp::ReplyKey::ErrorMessage);
    const auto complete = payloadOf<Stp::TraceContext>(ask(client, request(Ctp::GET_CONTEXT, 33)));
    EXPECT_LT(partial.eventCounts.states, complete.eventCounts.states);
    shutDown(server, client);
}

INSTANTIATE_TEST_SUITE_P(Workers, AbortedLoadTest, testing::Values(1u, 2u, 4u),
    [](const testing::TestParamInfo<std::uint32_t>& info) { return std::to_string(info.param) + "Workers"; });

} // namespace
