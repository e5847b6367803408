// The status request: how the workers' statuses fold into one, what a
// client sees while a trace loads on 1, 2 and 4 workers, and the error a
// failing worker leaves in the reply.

#include "ControlTestSupport.h"

#include "boss/control/LoadQueue.h"
#include "boss/control/StatusRequest.h"
#include "support/RankOrder.h"

#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

namespace {

using namespace controltest;
using Status = Stp::Status::WorkerReply;
using Boss::StatusRequest;

struct FoldRow {
    std::string name;
    std::vector<Status> answers;
    double progress;
    double time;
};

TEST(StatusFoldTest, CombinesTheReportingWorkers)
{
    const std::vector<FoldRow> rows = {
        { "nobody reports", { { 0, 0.0, -1.0 }, { 0, 0.0, -1.0 } }, 0.0, 0.0 },
        { "average and earliest time", { { 1, 0.5, 10.0 }, { 1, 1.0, -1.0 } }, 0.75, 10.0 },
        { "a silent worker counts not at all", { { 1, 0.2, 7.0 }, { 0, 0.9, 3.0 } }, 0.2, 7.0 },
        { "a negative time is reported as 0", { { 1, 0.4, -3.0 }, { 1, 0.6, 5.0 } }, 0.5, 0.0 },
        { "states weigh", { { 2, 1.0, -1.0 }, { 1, 0.5, -1.0 } }, 0.5, 0.0 },
        { "none wins over no time", { { 1, 0.1, -1.0 }, { 1, 0.1, 4.0 }, { 1, 0.1, 6.0 } }, 0.1, 4.0 },
    };
    for (const FoldRow& row : rows) {
        SCOPED_TRACE(row.name);
        // The same result whatever order the answers arrive in.
        for (bool reversed : { false, true }) {
            std::vector<Status> answers = row.answers;
            if (reversed)
                std::reverse(answers.begin(), answers.end());
            Status combined;
            for (const Status& answer : answers)
                combined = StatusRequest::merge(combined, answer);
            EXPECT_DOUBLE_EQ(StatusRequest::progressOf(combined), row.progress);
            EXPECT_DOUBLE_EQ(StatusRequest::timeOf(combined), row.time);
        }
    }
}

struct StatusReply {
    double progress = -1.0;
    double time = -1.0;
};

// Sends a status request and reads its reply's payload.
std::optional<StatusReply> askStatus(Client& client, std::int32_t queryRef, std::vector<UniParListC>* others = nullptr,
    std::optional<UniParListC>* raw = nullptr)
{
    if (client.send(request(Ctp::STATUS, queryRef)) != ServiceApiC::Success)
        return std::nullopt;
    std::optional<UniParListC> reply = replyTo(client, queryRef, others);
    if (raw)
        *raw = reply;
    if (!reply || isError(*reply))
        return std::nullopt;
    EXPECT_FALSE(servertest::valueAt(*reply, Ctp::ReplyKey::ServerTime));
    std::optional<Payload> payload = payloadOf(*reply);
    if (!payload)
        return std::nullopt;
    EXPECT_EQ(mapKeys(payload->object()), (std::vector<std::string> { "Progress", "Time" }));
    EXPECT_EQ(mapValue(payload->object(), "Progress")->type, msgpack::type::FLOAT64);
    return StatusReply { mapValue(payload->object(), "Progress")->as<double>(),
        mapValue(payload->object(), "Time")->as<double>() };
}

class StatusRequestTest : public testing::TestWithParam<std::uint32_t> { };

TEST_P(StatusRequestTest, FoldsTheStatusOfEveryWorker)
{
    const std::uint32_t workers = GetParam();
    // Worker r: (r + 1) / workers of its share, read up to 100 - r; the
    // last worker, when there are several, has nothing to report.
    WorkerScript script;
    script.status = [workers](std::uint32_t rank) {
        if (workers > 1 && rank == workers - 1)
            return Status { 0, 0.99, 1.0 };
        return Status { 1, double(rank + 1) / workers, 100.0 - rank };
    };
    ScriptedServer server(workers, script);
    Client client;
    ASSERT_TRUE(client.connect());
    const std::uint32_t reporting = workers > 1 ? workers - 1 : 1;
    double sum = 0.0;
    for (std::uint32_t rank = 0; rank < reporting; ++rank)
        sum += double(rank + 1) / workers;
    const std::optional<StatusReply> status = askStatus(client, 5);
    ASSERT_TRUE(status);
    EXPECT_DOUBLE_EQ(status->progress, sum / reporting);
    EXPECT_DOUBLE_EQ(status->time, 100.0 - (reporting - 1));
    EXPECT_TRUE(shutDown(client));
    EXPECT_TRUE(server.finishedWithin(5s));
}

// Every worker fails, one after the other: the reply carries the error of
// the last one to answer, with its own type.
TEST_P(StatusRequestTest, CarriesTheLastWorkersError)
{
    const std::uint32_t workers = GetParam();
    auto order = std::make_shared<testsupport::RankOrder>();
    std::atomic<bool> inOrder { true };
    WorkerScript script;
    script.status = [order, &inOrder](std::uint32_t rank) -> Status {
        if (order->firstCall(rank)) {
            if (!order->waitForLowerRanks(rank, 30s))
                inOrder = false;
        } else {
            order->markAnswered(rank);
        }
        throw Ctp::Error(Ctp::Error::TraceReadFailed, "load failed on worker " + std::to_string(rank));
    };
    ScriptedServer server(workers, script);
    Client client;
    ASSERT_TRUE(client.connect());
    // Status requests are served as they arrive: the second one's calls
    // follow the first one's on every worker and mark its answers out.
    ASSERT_EQ(client.send(request(Ctp::STATUS, 6)), ServiceApiC::Success);
    ASSERT_EQ(client.send(request(Ctp::STATUS, 7)), ServiceApiC::Success);
    std::vector<UniParListC> others;
    std::optional<UniParListC> reply = replyTo(client, 6, &others);
    ASSERT_TRUE(reply);
    EXPECT_TRUE(inOrder.load()) << "the workers did not answer in rank order";
    EXPECT_TRUE(isError(*reply));
    EXPECT_EQ(intAt(*reply, Ctp::ReplyKey::ErrorCode), Ctp::Error::TraceReadFailed);
    const std::string expected = "load failed on worker " + std::to_string(workers - 1);
    EXPECT_EQ(textAt(*reply, Ctp::ReplyKey::ErrorMessage).substr(0, expected.size()), expected);
    EXPECT_FALSE(payloadOf(*reply));

    // The session goes on: the next status is asked anew.
    std::optional<UniParListC> again;
    for (UniParListC& other : others) {
        if (intAt(other, Ctp::ReplyKey::QueryReference) == 7)
            again = std::move(other);
    }
    if (!again)
        again = replyTo(client, 7);
    ASSERT_TRUE(again);
    EXPECT_TRUE(isError(*again));
    EXPECT_TRUE(shutDown(client));
    EXPECT_TRUE(server.finishedWithin(5s));
}

TEST_P(StatusRequestTest, AnyOtherFailureIsAServerException)
{
    WorkerScript script;
    script.status = [](std::uint32_t) -> Status { throw std::runtime_error("status store gone"); };
    ScriptedServer server(GetParam(), script);
    Client client;
    ASSERT_TRUE(client.connect());
    std::optional<UniParListC> reply;
    testing::internal::CaptureStderr();
    EXPECT_FALSE(askStatus(client, 8, nullptr, &reply));
    const std::string diagnostics = testing::internal::GetCapturedStderr();
    ASSERT_TRUE(reply);
    EXPECT_EQ(intAt(*reply, Ctp::ReplyKey::ErrorCode), Ctp::Error::ServerException);
    EXPECT_NE(textAt(*reply, Ctp::ReplyKey::ErrorMessage).find("status store gone"), std::string::npos);
    EXPECT_NE(diagnostics.find("Caught exception during RPC evaluation: "), std::string::npos);
    EXPECT_TRUE(shutDown(client));
    EXPECT_TRUE(server.finishedWithin(5s));
}

// A real load on real workers: the status is served while the load is
// pending, stays within [0, 1], and is 1 over all workers once the load is
// done. Before any trace, nobody reports.
TEST_P(StatusRequestTest, RisesToOneWhileATraceLoads)
{
    const std::string& trace = bigTrace();
    RealServer server(GetParam());
    Client client;
    ASSERT_TRUE(client.connect());

    std::optional<StatusReply> before = askStatus(client, 1);
    ASSERT_TRUE(before);
    EXPECT_EQ(before->progress, 0.0);
    EXPECT_EQ(before->time, 0.0);

    ASSERT_EQ(client.send(openRequest(trace, 2)), ServiceApiC::Success);
    std::optional<UniParListC> opened = replyTo(client, 2, nullptr, 30s);
    ASSERT_TRUE(opened);
    ASSERT_FALSE(isError(*opened)) << textAt(*opened, Ctp::ReplyKey::ErrorMessage);

    // A turn the test holds keeps the load waiting until a status has been
    // served, however fast the load and however slow the machine.
    Boss::LoadQueue::Turn ahead = Boss::LoadQueue::instance().enqueue();
    ASSERT_EQ(client.send(loadRequest(3)), ServiceApiC::Success);
    std::vector<double> during;
    std::optional<UniParListC> loaded;
    for (std::int32_t ref = 100; !loaded && ref < 100000; ++ref) {
        std::vector<UniParListC> others;
        std::optional<StatusReply> status = askStatus(client, ref, &others);
        ASSERT_TRUE(status);
        for (UniParListC& other : others) {
            if (intAt(other, Ctp::ReplyKey::QueryReference) == 3)
                loaded = std::move(other);
        }
        if (!loaded)
            during.push_back(status->progress);
        ahead.release();
    }
    ASSERT_TRUE(loaded);
    EXPECT_FALSE(isError(*loaded)) << textAt(*loaded, Ctp::ReplyKey::ErrorMessage);
    EXPECT_FALSE(during.empty());
    for (double progress : during) {
        EXPECT_GE(progress, 0.0);
        EXPECT_LE(progress, 1.0);
    }
    std::optional<StatusReply> after = askStatus(client, 4);
    ASSERT_TRUE(after);
    EXPECT_DOUBLE_EQ(after->progress, 1.0);
    EXPECT_GE(after->time, 0.0);
    EXPECT_TRUE(shutDown(client));
    EXPECT_TRUE(server.finishedWithin(5s));
}

INSTANTIATE_TEST_SUITE_P(Workers, StatusRequestTest, testing::Values(1u, 2u, 4u));

} // namespace
