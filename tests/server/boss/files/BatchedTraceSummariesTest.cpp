// Batched trace summaries through the in-process client: the same answer
// for 1, 2 and 4 workers, and the refusals of sizes and paths.

#include "server/boss/control/OpenLoadTestSupport.h"
#include "support/TempDir.h"

#include "boss/files/BatchedTraceSummariesRequest.h"
#include "boss/files/FileRoots.h"
#include "serialization/CtpError.h"
#include "worker/statedb/QueryLimits.h"

#include <gtest/gtest.h>

#include <fstream>
#include <map>

namespace {

using namespace controltest;
using Ctp::BatchedTraceSummaries::ClientRequest;
using Ctp::BatchedTraceSummaries::ServerReply;

// Restores the served roots a test replaced.
struct RootsGuard {
    std::vector<fs::path> saved = Boss::FileRoots::roots();
    ~RootsGuard() { Boss::FileRoots::set(saved); }
};

UniParListC batchRequest(const ClientRequest& payload, std::int32_t queryRef)
{
    UniParListC list = request(Ctp::GET_BATCHED_TRACE_SUMMARIES, queryRef);
    list.insert(Ctp::RequestKey::Payload, payload);
    return list;
}

ClientRequest withThumbnails(std::set<std::string> files, std::uint32_t width = 50)
{
    ClientRequest payload;
    payload.fileNames = std::move(files);
    Ctp::Thumbnail::ClientRequest thumbnail;
    thumbnail.timelineWidth = width;
    thumbnail.timelineHeight = 20;
    payload.thumbnailRequests = { thumbnail };
    return payload;
}

// Creator of each trace summary, by the name the client gave.
std::map<std::string, std::string> creators(const ServerReply& reply)
{
    std::map<std::string, std::string> found;
    for (const auto& [name, summary] : reply.traceSummaries)
        found[name] = summary.context.creator;
    return found;
}

class BatchedTraceSummariesTest : public testing::TestWithParam<std::uint32_t> { };

TEST_P(BatchedTraceSummariesTest, EveryReadableTraceIsSummarisedOnce)
{
    testsupport::TempDir dir;
    RootsGuard guard;
    Boss::FileRoots::set({ dir.path() });
    std::set<std::string> files;
    std::map<std::string, std::string> expected;
    for (int i = 0; i < 5; ++i) {
        const std::string creator = "creator " + std::to_string(i);
        const fs::path anchor = writeArchive(dir.path() / ("t" + std::to_string(i)), creator, 1 + i % 3);
        files.insert(anchor.string());
        expected[anchor.string()] = creator;
    }
    // A file of no known type inside the roots is left out, not an error.
    const fs::path text = dir.path() / "notes.txt";
    std::ofstream(text) << "not a trace";
    files.insert(text.string());

    InternalServer server(GetParam());
    Client client;
    ASSERT_TRUE(client.connect());
    const UniParListC reply = ask(client, batchRequest(withThumbnails(files), 1));
    ASSERT_FALSE(isError(reply)) << textAt(reply, Ctp::ReplyKey::ErrorMessage);
    const auto summaries = payloadOf<ServerReply>(reply);
    EXPECT_EQ(creators(summaries), expected);
    EXPECT_EQ(summaries.request.fileNames, files);
    for (const auto& [name, summary] : summaries.traceSummaries) {
        // These archives carry no thumbnails: no request type matches.
        EXPECT_TRUE(summary.thumbnails.empty()) << name;
    }
    shutDown(server, client);
}

INSTANTIATE_TEST_SUITE_P(Workers, BatchedTraceSummariesTest, testing::Values(1u, 2u, 4u));

// The same contexts whatever the number of workers that read them.
TEST(BatchedTraceSummariesWorkers, OneTwoAndFourWorkersAgree)
{
    testsupport::TempDir dir;
    RootsGuard guard;
    Boss::FileRoots::set({ dir.path() });
    std::set<std::string> files;
    for (int i = 0; i < 6; ++i)
        files.insert(writeArchive(dir.path() / ("t" + std::to_string(i)), "c" + std::to_string(i), 1 + i % 3).string());
    std::vector<std::map<std::string, Stp::TraceContext>> results;
    for (std::uint32_t workers : { 1u, 2u, 4u }) {
        InternalServer server(workers);
        Client client;
        ASSERT_TRUE(client.connect());
        const UniParListC reply = ask(client, batchRequest(withThumbnails(files), 1));
        ASSERT_FALSE(isError(reply)) << textAt(reply, Ctp::ReplyKey::ErrorMessage);
        std::map<std::string, Stp::TraceContext> contexts;
        for (auto& [name, summary] : payloadOf<ServerReply>(reply).traceSummaries)
            contexts[name] = summary.context;
        results.push_back(std::move(contexts));
        shutDown(server, client);
    }
    ASSERT_EQ(results[0].size(), files.size());
    EXPECT_EQ(results[1], results[0]);
    EXPECT_EQ(results[2], results[0]);
}

// Refused as a whole, as the other file requests refuse; the session lives.
TEST(BatchedTraceSummariesRefusals, PathsOutsideTheRootsSizesAndWidths)
{
    testsupport::TempDir root;
    testsupport::TempDir outside;
    RootsGuard guard;
    Boss::FileRoots::set({ root.path() });
    const std::string inside = writeArchive(root.path() / "in", "in").string();
    const std::string away = writeArchive(outside.path() / "out", "out").string();
    fs::create_symlink(outside.path(), root.path() / "link");

    std::set<std::string> tooMany;
    for (std::size_t i = 0; i <= Boss::BatchedTraceSummariesRequest::maxFiles; ++i)
        tooMany.insert(inside + std::string(i, '/'));

    struct Row {
        const char* name;
        ClientRequest payload;
        std::int64_t error;
    };
    const std::vector<Row> rows {
        { "outside", withThumbnails({ inside, away }), Ctp::Error::FileDoesNotExist },
        { "dotdot",
            withThumbnails({ (root.path() / ".." / outside.path().filename() / "out" / "traces.otf2").string() }),
            Ctp::Error::FileDoesNotExist },
        { "link", withThumbnails({ (root.path() / "link" / "out" / "traces.otf2").string() }),
            Ctp::Error::FileDoesNotExist },
        { "missing", withThumbnails({ (root.path() / "nothing.otf2").string() }), Ctp::Error::FileDoesNotExist },
        { "relative", withThumbnails({ "traces.otf2" }), Ctp::Error::FileDoesNotExist },
        { "width", withThumbnails({ inside }, QueryLimits::maxTimelineWidth + 1), Ctp::Error::InvalidArgument },
        { "tooMany", withThumbnails(tooMany), Ctp::Error::InvalidArgument },
    };

    InternalServer server(2);
    Client client;
    ASSERT_TRUE(client.connect());
    std::int32_t ref = 1;
    for (const Row& row : rows) {
        const UniParListC reply = ask(client, batchRequest(row.payload, ref++));
        EXPECT_TRUE(isError(reply)) << row.name;
        EXPECT_EQ(intAt(reply, Ctp::ReplyKey::ErrorCode), row.error) << row.name;
    }
    const UniParListC good = ask(client, batchRequest(withThumbnails({ inside }), ref++));
    ASSERT_FALSE(isError(good));
    EXPECT_EQ(payloadOf<ServerReply>(good).traceSummaries.size(), 1u);
    shutDown(server, client);
}

} // namespace
