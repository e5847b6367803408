// A worker opens a trace by its file name alone, as the boss asks it to:
// "worker::session::openTrace" picks the reader from the name through the
// readers' registry, over the in-process RPC, with one and two workers. A
// name that names no trace, or no regular file, is refused with the error
// the client is shown.

#include "formats/TraceFormatRegistration.h"

#include "rpc/RpcRegistry.h"
#include "serialization/CtpError.h"
#include "serialization/LoadEventsRequest.h"
#include "serialization/OpenTraceMessages.h"
#include "serialization/WorkerFunctionMessages.h"
#include "worker/session/SessionManager.h"
#include "worker/session/TraceFormats.h"

#include "server/worker/SessionLoadTestSupport.h"
#include "server/worker/WorkerTreeTestSupport.h"
#include "support/Otf2ArchiveWriter.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include <sys/stat.h>
#include <unistd.h>

namespace {

namespace fs = std::filesystem;
using intercom::Channel;
using intercom::Priority;
using intercom::RpcRegistry;
using Manager = Worker::SessionManager;

using OpenReplies = std::vector<Stp::OpenTrace::ContextData>;

class OpenTraceByNameTest : public testing::TestWithParam<std::uint32_t> {
protected:
    static void SetUpTestSuite()
    {
        Formats::registerTraceFormats();
        s_dir.emplace();

        otf2test::Otf2ArchiveWriter w;
        w.region({ .id = 1, .name = "main" });
        for (std::uint32_t k = 0; k < 3; ++k) {
            w.locationGroup({ .id = k, .name = "MPI Rank " + std::to_string(k) });
            const std::uint64_t location = std::uint64_t { k } << 32;
            w.location({ .id = location, .name = "Rank" + std::to_string(k), .group = k });
            w.enter(location, 10 + k, 1).leave(location, 20 + k, 1);
        }
        s_anchor = w.write(s_dir->path() / "archive").string();

        std::ofstream(s_dir->path() / "notes.txt") << "not a trace\n";
        std::ofstream(s_dir->path() / "bogus.otf2") << "not an archive\n";
        fs::create_directories(s_dir->path() / "empty");
        fs::create_directories(s_dir->path() / "two");
        std::ofstream(s_dir->path() / "two" / "a.otf2") << "";
        std::ofstream(s_dir->path() / "two" / "b.otf2") << "";
        fs::create_directories(s_dir->path() / "folder.otf2");
        fs::create_directories(s_dir->path() / "fifodir");
        ASSERT_EQ(::mkfifo((s_dir->path() / "pipe.otf2").c_str(), 0600), 0);
        ASSERT_EQ(::mkfifo((s_dir->path() / "fifodir" / "trace.otf2").c_str(), 0600), 0);
    }

    static void TearDownTestSuite() { s_dir.reset(); }

    static std::optional<testsupport::TempDir> s_dir;
    static std::string s_anchor;
};

std::optional<testsupport::TempDir> OpenTraceByNameTest::s_dir;
std::string OpenTraceByNameTest::s_anchor;

Stp::OpenTrace::BossRequest openRequest(const std::string& fileName, bool loadEvents = false)
{
    Stp::OpenTrace::BossRequest request;
    request.request.fileName = fileName;
    request.request.loadEvents = loadEvents;
    return request;
}

void openSession(RpcRegistry& boss, std::uint64_t id)
{
    boss.getCollective<void(std::uint64_t)>(Channel::DOWN, Priority::High, Manager::openSessionFunction)(id);
}

void closeTrace(RpcRegistry& boss, std::uint64_t id)
{
    boss.getCollective<void(std::uint64_t)>(Channel::DOWN, Priority::High, Manager::closeTraceFunction)(id);
}

// The workers' replies as one list, in arrival order.
OpenReplies openTraceReplies(RpcRegistry& boss, std::uint64_t id, const Stp::OpenTrace::BossRequest& request)
{
    std::vector<Stp::OpenTrace::ContextData> replies;
    auto call = boss.getCollective<Stp::OpenTrace::ContextData(std::uint64_t, Stp::OpenTrace::BossRequest)>(
        Channel::DOWN, Priority::Low, Manager::openTraceFunction,
        [&replies](Stp::OpenTrace::ContextData, Stp::OpenTrace::ContextData reply, unsigned) {
            replies.push_back(reply);
            return reply;
        });
    call(id, request);
    return replies;
}

// The location names of the context every worker read.
std::set<std::string> readContextNames(RpcRegistry& boss, std::uint64_t id, const Stp::OpenTrace::ContextData& data)
{
    std::set<std::string> names;
    auto call = boss.getCollective<Stp::OpenTrace::ReadContextReply(std::uint64_t, Stp::OpenTrace::ContextData)>(
        Channel::DOWN, Priority::Low, Manager::readContextFunction,
        [&names](Stp::OpenTrace::ReadContextReply, Stp::OpenTrace::ReadContextReply reply, unsigned) {
            for (const auto& [token, location] : reply.context.locations.locations)
                names.insert(location.name);
            return reply;
        });
    call(id, data);
    return names;
}

TEST_P(OpenTraceByNameTest, AWorkerOpensAnArchiveByItsAnchorOrItsDirectory)
{
    const std::uint32_t workers = GetParam();
    for (const std::string& name : { s_anchor, fs::path(s_anchor).parent_path().string() }) {
        SCOPED_TRACE(name);
        workertreetest::runSessionTree(workers, {}, [&](RpcRegistry& boss) {
            const std::uint64_t id = 3;
            openSession(boss, id);
            const OpenReplies replies = openTraceReplies(boss, id, openRequest(name, true));
            ASSERT_EQ(replies.size(), workers);
            // The first worker echoes the request's choice; OTF2 shares no
            // data; the others answer nothing.
            std::uint32_t echoed = 0;
            for (const Stp::OpenTrace::ContextData& reply : replies) {
                EXPECT_TRUE(reply.data.empty());
                EXPECT_FALSE(reply.compressed);
                echoed += reply.loadEvents ? 1 : 0;
            }
            EXPECT_EQ(echoed, 1u);

            EXPECT_EQ(readContextNames(boss, id, Stp::OpenTrace::ContextData {}),
                (std::set<std::string> { "Rank0", "Rank1", "Rank2" }));
            auto load = boss.getCollective<void(std::uint64_t, std::uint64_t, Ctp::LoadEvents::ClientRequest)>(
                Channel::DOWN, Priority::Low, Manager::loadEventsFunction);
            load(id, workertreetest::firstLoad, workertreetest::loadEverything());
            const auto status = boss.getFunction<Stp::Status::WorkerReply(std::uint64_t)>(
                Channel::DOWN, Priority::High, Manager::getStatusFunction)(1, id);
            EXPECT_EQ(status.state, 1u);
            EXPECT_EQ(status.progress, 1.0);
            closeTrace(boss, id);
        });
    }
}

struct RefusedName {
    const char* what;
    std::string fileName;
    Ctp::Error::Type type;
    std::string text;
};

TEST_P(OpenTraceByNameTest, ANameOfNoTraceOrNoRegularFileIsRefused)
{
    const std::string pipe = (s_dir->path() / "pipe.otf2").string();
    const std::string pipeInDir = (s_dir->path() / "fifodir" / "trace.otf2").string();
    const std::vector<RefusedName> rows {
        { "unknown extension", (s_dir->path() / "notes.txt").string(), Ctp::Error::UnknownTraceFormat,
            "'" + (s_dir->path() / "notes.txt").string() + "' is not a trace file this server can read." },
        { "empty name", "", Ctp::Error::UnknownTraceFormat, "'' is not a trace file this server can read." },
        { "missing file", (s_dir->path() / "missing.otf2").string(), Ctp::Error::FileDoesNotExist,
            "Cannot open '" + (s_dir->path() / "missing.otf2").string() + "': the file does not exist." },
        { "directory without a trace", (s_dir->path() / "empty").string(), Ctp::Error::UnknownTraceFormat,
            "'" + (s_dir->path() / "empty").string()
                + "' is a folder without exactly one trace file this server can read." },
        { "directory named like an anchor", (s_dir->path() / "folder.otf2").string(), Ctp::Error::UnknownTraceFormat,
            "'" + (s_dir->path() / "folder.otf2").string()
                + "' is a folder without exactly one trace file this server can read." },
        { "directory with two anchors", (s_dir->path() / "two").string(), Ctp::Error::UnknownTraceFormat,
            "'" + (s_dir->path() / "two").string()
                + "' is a folder without exactly one trace file this server can read." },
        { "FIFO", pipe, Ctp::Error::TraceOpenFailed, "Cannot open '" + pipe + "': it is not a regular file." },
        { "directory holding a FIFO anchor", (s_dir->path() / "fifodir").string(), Ctp::Error::TraceOpenFailed,
            "Cannot open '" + pipeInDir + "': it is not a regular file." },
        { "file that is no archive", (s_dir->path() / "bogus.otf2").string(), Ctp::Error::TraceOpenFailed,
            "The anchor file " + (s_dir->path() / "bogus.otf2").string()
                + " cannot be read: it is not an OTF2 anchor file." },
    };
    workertreetest::runSessionTree(GetParam(), {}, [&](RpcRegistry& boss) {
        std::uint64_t id = 20;
        for (const RefusedName& row : rows) {
            ++id;
            openSession(boss, id);
            try {
                openTraceReplies(boss, id, openRequest(row.fileName));
                ADD_FAILURE() << row.what << ": opened";
            } catch (const Ctp::Error& error) {
                EXPECT_EQ(error.type(), row.type) << row.what;
                // The text alone: where it was raised is the server's log's.
                EXPECT_EQ(std::string(error.what()), row.text) << row.what;
            }
            closeTrace(boss, id);
        }
    });
}

INSTANTIATE_TEST_SUITE_P(Workers, OpenTraceByNameTest, testing::Values(1u, 2u));

} // namespace
