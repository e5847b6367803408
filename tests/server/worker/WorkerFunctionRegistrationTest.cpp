// The worker functions as the boss calls them: by name, over the in-process
// RPC, with packed arguments. Which names a worker serves, and what the
// functions of opening, streaming, filtering and status answer.

#include "WorkerTreeTestSupport.h"
#include "support/TempDir.h"

#include "rpc/RpcRegistry.h"
#include "serialization/CtpError.h"
#include "serialization/OpenTraceMessages.h"
#include "serialization/WorkerFunctionMessages.h"
#include "worker/session/SessionManager.h"
#include "worker/session/WorkerSession.h"
#include "worker/statedb/TdbState.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <exception>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;
using intercom::Channel;
using intercom::Priority;
using intercom::RpcRegistry;
using intercom::meta::packArguments;

constexpr const char* hasFilterFunction = "test::hasFunctionFilter";

// Every worker function the boss calls, in the order of its table, and
// whether a worker serves it today. The others come with their queries.
struct NameRow {
    const char* name;
    bool served;
};

const std::vector<NameRow>& workerFunctionTable()
{
    static const std::vector<NameRow> table {
        { "worker::openSession", true },
        { "worker::closeTrace", true },
        { "worker::shutdown", true },
        { "worker::getBatchedTraceSummaries", true },
        { "worker::session::openTrace", true },
        { "worker::session::getStatus", true },
        { "worker::session::readContext", true },
        { "worker::session::loadEvents", true },
        { "worker::session::abortLoad", true },
        { "worker::session::appendFileChunk", true },
        { "worker::session::getCollectiveOperationTimeline", true },
        { "worker::session::getCollectiveOperationSelection", true },
        { "worker::session::getCollectiveOperationSummary", true },
        { "worker::session::getCollectiveOperationDetails", true },
        { "worker::session::getMessageSummary", true },
        { "worker::session::getMessageTimeline", true },
        { "worker::session::getMessageSummaryTimeline", true },
        { "worker::session::getCommunicationMatrix", true },
        { "worker::session::addFunctionFilter", true },
        { "worker::session::removeFunctionFilter", true },
        { "worker::session::getStateTimeline", true },
        { "worker::session::getStateDetails", true },
        { "worker::session::getCallLevelTimeline", true },
        { "worker::session::getStateSummary", true },
        { "worker::session::getSummaryTimeline", true },
        { "worker::session::getIdleSummary", true },
        { "worker::session::getCallTree", true },
        { "worker::session::alignTrace", true },
        { "worker::session::getLocationStateSummary", true },
        { "worker::session::getIoTimeline", true },
        { "worker::session::getIoStateTimeline", true },
        { "worker::session::getIoSummary", true },
        { "worker::session::getIoSummaryTimeline", true },
        { "worker::session::getIoDetails", true },
        { "worker::session::getMetricHistogram", true },
        { "worker::session::getMetricTimeline", true },
        { "worker::session::enqueueUnmatchedMessages", true },
        { "worker::session::enqueueEventsToDistribute", true },
    };
    return table;
}

// The text of the error a collective call of name with arguments raised on
// the boss, or "" when every worker answered.
std::string errorOf(RpcRegistry& boss, const std::string& name, MsgPack arguments)
{
    try {
        boss.startCall(Channel::DOWN, Priority::High, name, std::nullopt, std::move(arguments)).get();
    } catch (const std::exception& error) {
        return error.what();
    }
    return "";
}

bool startsWith(const std::string& text, const std::string& prefix)
{
    return text.compare(0, prefix.size(), prefix) == 0;
}

void registerProbe(RpcRegistry& registry, Worker::SessionManager& manager)
{
    registry.registerFunction(hasFilterFunction, [&manager](std::uint64_t id, std::uint32_t filterId) {
        return manager.getSession(id)->stateDatabase().hasFunctionFilter(filterId) ? 1u : 0u;
    });
}

class WorkerFunctionRegistrationTest : public testing::TestWithParam<std::uint32_t> { };

TEST_P(WorkerFunctionRegistrationTest, AWorkerServesExactlyTheFunctionsBuiltSoFar)
{
    ASSERT_EQ(workerFunctionTable().size(), 38u);
    workertreetest::runSessionTree(GetParam(), {}, [&](RpcRegistry& boss) {
        for (const NameRow& row : workerFunctionTable()) {
            const std::string name = row.name;
            // Ends the workers; the tree calls it when the body is done.
            if (name == Worker::SessionManager::shutdownFunction)
                continue;
            // Session 77 was never opened: a served function reaches its
            // body, which answers or misses the session.
            const std::string error = errorOf(boss, name, packArguments(std::uint64_t { 77 }));
            const bool unknownName = error.find("has no registered callback") != std::string::npos;
            EXPECT_EQ(!unknownName, row.served) << name << ": " << error;
            // The batched summaries take a file list, not a session id: the
            // session id does not decode as their argument.
            if (name == "worker::getBatchedTraceSummaries") {
                EXPECT_NE(error.find("bad_cast"), std::string::npos) << name << ": " << error;
                continue;
            }
            if (row.served && !error.empty()) {
                EXPECT_TRUE(startsWith(error, "unordered_map::at")) << name << ": " << error;
            }
        }
    });
}

// One call of a newly served function on an opened session, and what it
// must answer: "" for success, else the start of the error's text.
struct CallRow {
    const char* what;
    const char* name;
    std::function<MsgPack(std::uint64_t id)> arguments;
    std::string error;
    std::function<void(RpcRegistry& boss, std::uint64_t id)> check;
};

Stp::OpenTrace::BossRequest openRequest(const std::string& file, bool streaming)
{
    Stp::OpenTrace::BossRequest request;
    request.request.fileName = file;
    request.request.loadEvents = true;
    request.streaming = streaming;
    request.fileSize = 4;
    return request;
}

Ctp::FunctionFilter::AddFilterRequest functionListFilter()
{
    Ctp::FunctionFilter::AddFilterRequest request;
    Ctp::FunctionFilter::Rule rule;
    rule.type = 1;
    rule.stateTokens = CompressedSet<int>::fromValues({ 0 });
    request.rules.push_back(rule);
    return request;
}

// The number of workers that hold the filter.
std::uint32_t workersWithFilter(RpcRegistry& boss, std::uint64_t id, std::uint32_t filterId)
{
    return boss.getCollective<std::uint32_t(std::uint64_t, std::uint32_t)>(Channel::DOWN, Priority::High,
        hasFilterFunction,
        [](std::uint32_t count, std::uint32_t held, unsigned) { return count + held; })(id, filterId);
}

Stp::Status::WorkerReply statusOf(RpcRegistry& boss, std::uint64_t id)
{
    return boss.getFunction<Stp::Status::WorkerReply(std::uint64_t)>(
        Channel::DOWN, Priority::High, Worker::SessionManager::getStatusFunction)(1, id);
}

TEST_P(WorkerFunctionRegistrationTest, TheNewFunctionsAnswerByName)
{
    const testsupport::TempDir dir;
    const std::string text = (dir.path() / "notes.txt").string();
    std::ofstream(text) << "not a trace\n";

    using Manager = Worker::SessionManager;
    const std::uint32_t workers = GetParam();
    const std::vector<CallRow> rows {
        { "status of a fresh session", Manager::getStatusFunction, [](std::uint64_t id) { return packArguments(id); },
            "",
            [](RpcRegistry& boss, std::uint64_t id) {
                EXPECT_EQ(statusOf(boss, id), (Stp::Status::WorkerReply { 0, 0.0, -1.0 }));
                EXPECT_EQ(statusOf(boss, id + 1000), (Stp::Status::WorkerReply { 0, 0.0, -1.0 }));
            } },
        { "open of a file of no known format", Manager::openTraceFunction,
            [&](std::uint64_t id) { return packArguments(id, openRequest(text, false)); },
            "'" + text + "' is not a trace file this server can read.", nullptr },
        { "chunk for a trace opened without streaming", Manager::appendFileChunkFunction,
            [](std::uint64_t id) { return packArguments(id, std::vector<std::byte>(3, std::byte { 1 })); },
            "Cannot append a file chunk without an OpenTrace request enabling streaming!", nullptr },
        // Only Chrome trace files stream, and no Chrome reader is registered.
        { "streamed open of an OTF2 name", Manager::openTraceFunction,
            [](std::uint64_t id) { return packArguments(id, openRequest("a.otf2", true)); },
            "'a.otf2' is not a trace file this server can read.", nullptr },
        { "streamed open of a Chrome name", Manager::openTraceFunction,
            [](std::uint64_t id) { return packArguments(id, openRequest("a.json", true)); },
            "'a.json' is not a trace file this server can read.", nullptr },
        // The chunk queue of the streamed open takes the bytes and the end.
        { "chunk of a streamed open", Manager::appendFileChunkFunction,
            [](std::uint64_t id) { return packArguments(id, std::vector<std::byte>(4, std::byte { 7 })); }, "",
            nullptr },
        { "end of a streamed input", Manager::appendFileChunkFunction,
            [](std::uint64_t id) { return packArguments(id, std::vector<std::byte>()); }, "", nullptr },
        { "filter without rules", Manager::addFunctionFilterFunction,
            [](std::uint64_t id) {
                return packArguments(id, std::uint32_t { 3 }, Ctp::FunctionFilter::AddFilterRequest {});
            },
            "Unknown rule type",
            [](RpcRegistry& boss, std::uint64_t id) { EXPECT_EQ(workersWithFilter(boss, id, 3), 0u); } },
        { "filter of a function list", Manager::addFunctionFilterFunction,
            [](std::uint64_t id) { return packArguments(id, std::uint32_t { 3 }, functionListFilter()); }, "",
            [workers](RpcRegistry& boss, std::uint64_t id) { EXPECT_EQ(workersWithFilter(boss, id, 3), workers); } },
        { "removal of the filter", Manager::removeFunctionFilterFunction,
            [](std::uint64_t id) { return packArguments(id, std::int32_t { 3 }); }, "",
            [](RpcRegistry& boss, std::uint64_t id) { EXPECT_EQ(workersWithFilter(boss, id, 3), 0u); } },
        { "removal of a filter never added", Manager::removeFunctionFilterFunction,
            [](std::uint64_t id) { return packArguments(id, std::int32_t { -8 }); }, "", nullptr },
        // No worker owns a location the trace does not define; the first says so.
        { "alignment at an unknown location", "worker::session::alignTrace",
            [](std::uint64_t id) {
                Ctp::AlignTrace::ClientRequest request;
                request.location = 5;
                return packArguments(id, request);
            },
            "Non-existing location token specified!", nullptr },
        { "abort of a session that is not loading", Manager::abortLoadFunction,
            [](std::uint64_t id) { return packArguments(id, std::uint64_t { 1 }); }, "", nullptr },
    };

    const std::uint64_t id = 12;
    workertreetest::runSessionTree(GetParam(), registerProbe, [&](RpcRegistry& boss) {
        boss.getCollective<void(std::uint64_t)>(Channel::DOWN, Priority::High, Manager::openSessionFunction)(id);
        for (const CallRow& row : rows) {
            const std::string error = errorOf(boss, row.name, row.arguments(id));
            if (row.error.empty())
                EXPECT_EQ(error, "") << row.what;
            else
                EXPECT_TRUE(startsWith(error, row.error)) << row.what << ": " << error;
            if (row.check)
                row.check(boss, id);
        }
        boss.getCollective<void(std::uint64_t)>(Channel::DOWN, Priority::High, Manager::closeTraceFunction)(id);
        EXPECT_EQ(statusOf(boss, id), (Stp::Status::WorkerReply { 0, 0.0, -1.0 }));
    });
}

INSTANTIATE_TEST_SUITE_P(Workers, WorkerFunctionRegistrationTest, testing::Values(1u, 2u));

} // namespace
