// A client's whole session on the internal server with 1, 2 and 4 workers,
// every step a real command through the in-process front end: capabilities,
// open, load with the status polled while it runs, context, the state,
// message and I/O timelines, I/O details, close. The answers must not depend
// on the number of workers.

#include "OpenLoadTestSupport.h"
#include "support/TempDir.h"
#include "support/TestData.h"

#include "serialization/StateMessages.h"
#include "serialization/TimelineRows.h"
#include "serialization/WirePacker.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

namespace {

using namespace controltest;

// What the client sees of one session.
struct Answers {
    Stp::TraceContext context;
    Ctp::StateTimeline::ServerReply state;
    Stp::MessageTimeline::WorkerReply messages;
    Ctp::IoTimeline::ServerReply io;
    Ctp::IoDetails::ServerReply ioDetails;
    std::vector<double> progress;
};

template <typename T> UniParListC withPayload(Ctp::Command command, std::int32_t queryRef, const T& payload)
{
    UniParListC list = request(command, queryRef);
    list.insert(Ctp::RequestKey::Payload, payload);
    return list;
}

template <typename T> T answerOf(Client& client, const UniParListC& list)
{
    const UniParListC reply = ask(client, list);
    EXPECT_FALSE(isError(reply)) << "command " << *intAt(list, Ctp::RequestKey::Command) << ": "
                                 << textAt(reply, Ctp::ReplyKey::ErrorMessage);
    return payloadOf<T>(reply);
}

Answers sessionOn(std::uint32_t workers, const std::string& anchor)
{
    InternalServer server(workers);
    Client client;
    EXPECT_TRUE(client.connect());
    Answers answers;

    const UniParListC capabilities = ask(client, capabilityRequest(1));
    EXPECT_FALSE(isError(capabilities)) << textAt(capabilities, Ctp::ReplyKey::ErrorMessage);

    const UniParListC open = ask(client, openRequest(anchor, false, 2));
    EXPECT_FALSE(isError(open)) << textAt(open, Ctp::ReplyKey::ErrorMessage);
    const auto opened = answerOf<Stp::TraceContext>(client, request(Ctp::GET_CONTEXT, 3));

    // The load's reply comes once every worker has loaded; status requests
    // are answered meanwhile, on the session's receive thread.
    EXPECT_EQ(client.send(loadRequest(opened, 4)), ServiceApiC::Success);
    bool loaded = false;
    for (std::int32_t poll = 100; !loaded && poll < 100000; ++poll) {
        EXPECT_EQ(client.send(request(Ctp::STATUS, poll)), ServiceApiC::Success);
        for (bool statusSeen = false; !statusSeen;) {
            const std::optional<UniParListC> reply = client.receive(replyLimit);
            if (!reply) {
                ADD_FAILURE() << "no reply within the time limit";
                return answers;
            }
            EXPECT_FALSE(isError(*reply)) << textAt(*reply, Ctp::ReplyKey::ErrorMessage);
            if (intAt(*reply, Ctp::ReplyKey::QueryReference) == 4) {
                loaded = true;
                continue;
            }
            EXPECT_EQ(intAt(*reply, Ctp::ReplyKey::QueryReference), poll);
            const auto status = payloadOf<std::map<std::string, double>>(*reply);
            answers.progress.push_back(status.at("Progress"));
            statusSeen = true;
        }
    }
    // One more after the load: everything is read.
    answers.progress.push_back(answerOf<std::map<std::string, double>>(client, request(Ctp::STATUS, 5)).at("Progress"));

    answers.context = answerOf<Stp::TraceContext>(client, request(Ctp::GET_CONTEXT, 6));
    Ctp::StateTimeline::ClientRequest state;
    state.timeline = windowOver(answers.context, 300);
    answers.state = answerOf<Ctp::StateTimeline::ServerReply>(client, withPayload(Ctp::GET_STATE_TIMELINE, 7, state));
    Ctp::MessageTimeline::ClientRequest messages;
    messages.timeline = windowOver(answers.context, 300);
    messages.segmentCount = 16;
    answers.messages
        = answerOf<Stp::MessageTimeline::WorkerReply>(client, withPayload(Ctp::GET_MESSAGE_TIMELINE, 8, messages));
    Ctp::IoTimeline::ClientRequest io;
    io.timeline = windowOver(answers.context, 300);
    io.segmentCount = 8;
    answers.io = answerOf<Ctp::IoTimeline::ServerReply>(client, withPayload(Ctp::GET_IO_TIMELINE, 9, io));
    const Ctp::IoDetails::ClientRequest details { answers.context.locations.locations.begin()->first, 0, 0 };
    answers.ioDetails = answerOf<Ctp::IoDetails::ServerReply>(client, withPayload(Ctp::GET_IO_DETAILS, 10, details));

    const UniParListC close = ask(client, request(Ctp::CLOSE_TRACE, 11));
    EXPECT_FALSE(isError(close)) << textAt(close, Ctp::ReplyKey::ErrorMessage);
    // After the close, analysis requests are refused and the session lives.
    EXPECT_TRUE(isError(ask(client, withPayload(Ctp::GET_STATE_TIMELINE, 12, state))));
    shutDown(server, client);
    return answers;
}

class EndToEndTest : public testing::TestWithParam<const char*> { };

TEST_P(EndToEndTest, AClientSessionGetsTheSameAnswersOnAnyWorkerCount)
{
    testsupport::TempDir dir;
    std::string anchor;
    if (*GetParam()) {
        anchor = testsupport::realOtf2Archive(GetParam()).string();
        if (anchor.empty())
            return;
    } else {
        anchor = writeArchive(dir.path(), "end-to-end fixture", 4).string();
    }

    const Answers reference = sessionOn(1, anchor);
    ASSERT_FALSE(reference.progress.empty());
    EXPECT_EQ(reference.progress.back(), 1.0);
    for (const double progress : reference.progress) {
        EXPECT_GE(progress, 0.0);
        EXPECT_LE(progress, 1.0);
    }
    EXPECT_FALSE(reference.state.timelines.empty());
    EXPECT_GT(reference.context.eventCounts.states, 0u);

    for (const std::uint32_t workers : { 2u, 4u }) {
        SCOPED_TRACE(testing::Message() << workers << " workers");
        const Answers seen = sessionOn(workers, anchor);
        EXPECT_EQ(seen.progress.back(), 1.0);
        EXPECT_EQ(seen.context, reference.context);
        EXPECT_EQ(seen.state, reference.state);
        EXPECT_EQ(seen.messages, reference.messages);
        EXPECT_EQ(seen.io, reference.io);
        EXPECT_EQ(seen.ioDetails, reference.ioDetails);
    }
}

INSTANTIATE_TEST_SUITE_P(Traces, EndToEndTest, testing::Values("", "ping-pong-otf2", "ping-pong-otf2-papi"),
    [](const testing::TestParamInfo<const char*>& info) {
        std::string name = *info.param ? info.param : "fixture";
        for (char& c : name)
            c = c == '-' ? '_' : c;
        return name;
    });

} // namespace
