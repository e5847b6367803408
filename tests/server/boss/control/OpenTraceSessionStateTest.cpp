// What the open-trace and load-events handlers leave in the session, seen
// from inside: the handlers are driven as the session thread drives them,
// against a boss session object and real workers over the in-process RPC.

#include "server/worker/WorkerTreeTestSupport.h"
#include "support/Otf2ArchiveWriter.h"
#include "support/TempDir.h"

#include "boss/control/LoadEventsRequest.h"
#include "boss/control/LoadQueue.h"
#include "boss/control/OpenTraceRequest.h"
#include "boss/requests/SessionInterface.h"

#include "serialization/Command.h"
#include "serialization/Envelope.h"
#include "serialization/LoadEventsRequest.h"
#include "serialization/OpenTraceMessages.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <filesystem>
#include <map>
#include <string>
#include <thread>
#include <unordered_map>
#include <vector>

#include <unistd.h>

namespace {

namespace fs = std::filesystem;
using namespace otf2test;
using namespace std::chrono_literals;
using Children = std::unordered_map<int, std::vector<int>>;

using testsupport::TempDir;

// ranks processes, each with a master and a worker thread.
fs::path writeArchive(const fs::path& dir, const std::string& creator, std::uint32_t ranks)
{
    Otf2ArchiveWriter w;
    w.creator(creator);
    w.clockProperties({ .timerResolution = 1'000'000'000, .globalOffset = 0, .traceLength = 1'000 });
    w.systemTreeNode({ .id = 0, .name = "node", .className = "node" });
    w.region({ .id = 0, .name = "main" });
    for (std::uint32_t k = 0; k < ranks; ++k) {
        const std::uint64_t base = std::uint64_t { k } << 32;
        w.locationGroup({ .id = k, .name = "Process " + std::to_string(k), .systemTreeParent = 0 });
        w.location({ .id = base, .name = "Master thread", .group = k });
        w.location({ .id = base + 1, .name = "Worker thread", .group = k });
        w.enter(base, 100 + k, 0).leave(base, 200 + k, 0);
        w.enter(base + 1, 110 + k, 0).leave(base + 1, 190 + k, 0);
    }
    return w.write(dir);
}

UniParListC requestList(std::uint32_t command, std::int32_t queryRef)
{
    UniParListC list;
    list.insert(Ctp::RequestKey::Command, command);
    list.insert(Ctp::RequestKey::QueryReference, queryRef);
    return list;
}

UniParListC openList(const std::string& fileName)
{
    UniParListC list = requestList(Ctp::OPEN_TRACE, 1);
    list.insert(Ctp::RequestKey::Payload, Ctp::OpenTrace::ClientRequest { fileName, false });
    return list;
}

UniParListC loadList(double start, double stop)
{
    Ctp::LoadEvents::ClientRequest load;
    load.startTime = start;
    load.stopTime = stop;
    load.locationSelection = CompressedSet<int>::fromRanges({ { 0, 63 } });
    UniParListC list = requestList(Ctp::LOAD_EVENTS, 2);
    list.insert(Ctp::RequestKey::Payload, load);
    return list;
}

// execute, then takeReplies until done, as the session thread does.
std::vector<UniParListC> drive(Boss::RequestHandler& handler)
{
    std::optional<Boss::RequestHandler::Replies> replies = handler.evaluate();
    const auto deadline = std::chrono::steady_clock::now() + 60s;
    while (!replies && std::chrono::steady_clock::now() < deadline) {
        std::this_thread::sleep_for(2ms);
        replies = handler.poll();
    }
    EXPECT_TRUE(replies) << "the handler did not finish";
    return replies ? std::move(*replies) : std::vector<UniParListC> {};
}

bool isError(const std::vector<UniParListC>& replies)
{
    return replies.size() == 1 && dynamic_cast<const MsgPack&>(replies[0].at(Ctp::ReplyKey::Status)).as<int>() == 1;
}

// The children the context's locations give, each list sorted.
Children childrenOf(const Stp::TraceContext& context)
{
    Children children;
    for (const auto& [token, location] : context.locations.locations) {
        if (location.parent != -1 && location.parent != token)
            children[location.parent].push_back(token);
    }
    for (auto& [parent, list] : children)
        std::sort(list.begin(), list.end());
    return children;
}

Children sorted(Children children)
{
    for (auto& [parent, list] : children)
        std::sort(list.begin(), list.end());
    return children;
}

// A session without a manager and without queued requests.
class TestSession : public Boss::SessionInterface {
public:
    TestSession(unsigned long id, intercom::RpcRegistry& registry)
        : SessionInterface(Boss::SessionManager::Proxy {}, id, &registry)
    {
    }
    unsigned long workerCount() override { return 0; }
    bool cancelQueued(int) override { return false; }
};

class OpenTraceSessionStateTest : public testing::TestWithParam<std::uint32_t> { };

// Each open leaves the location tree of its own trace only; a refused open
// and a failed load clear it with the open mark; the load keeps the trace's
// identity and takes its time range.
TEST_P(OpenTraceSessionStateTest, SessionHoldsExactlyTheOpenTrace)
{
    TempDir dir;
    const std::string first = writeArchive(dir.path() / "first", "first", 3).string();
    const std::string second = writeArchive(dir.path() / "second", "second", 2).string();
    workertreetest::runSessionTree(GetParam(), {}, [&](intercom::RpcRegistry& registry) {
        TestSession session(11, registry);
        // Left from an earlier trace of this session.
        session.m_locationChildren[90] = { 91, 92 };

        {
            Boss::OpenTraceRequest open(session, openList(first));
            ASSERT_FALSE(isError(drive(open)));
        }
        EXPECT_TRUE(session.m_traceOpen.load());
        EXPECT_EQ(session.m_context.creator, "first");
        EXPECT_FALSE(session.m_locationChildren.empty());
        EXPECT_EQ(sorted(session.m_locationChildren), childrenOf(session.m_context));

        {
            // Refused while open: the mark and the tree go.
            Boss::OpenTraceRequest again(session, openList(second));
            EXPECT_TRUE(isError(drive(again)));
        }
        EXPECT_FALSE(session.m_traceOpen.load());
        EXPECT_TRUE(session.m_locationChildren.empty());

        {
            Boss::OpenTraceRequest open(session, openList(second));
            ASSERT_FALSE(isError(drive(open)));
        }
        EXPECT_EQ(session.m_context.creator, "second");
        EXPECT_EQ(sorted(session.m_locationChildren), childrenOf(session.m_context));
        const Stp::TraceContext opened = session.m_context;

        {
            Boss::LoadEventsRequest load(session, loadList(0.0, 0.0));
            ASSERT_FALSE(isError(drive(load)));
        }
        EXPECT_TRUE(session.m_traceOpen.load());
        EXPECT_EQ(session.m_context.traceId, opened.traceId);
        EXPECT_EQ(session.m_context.traceIdLong, opened.traceIdLong);
        EXPECT_EQ(session.m_context.locations, opened.locations);
        EXPECT_GT(session.m_context.eventCounts.states, 0u);

        {
            // The workers take one load per trace: the second fails, and
            // the failure closes the trace.
            Boss::LoadEventsRequest load(session, loadList(0.0, 0.0));
            EXPECT_TRUE(isError(drive(load)));
        }
        EXPECT_FALSE(session.m_traceOpen.load());
        EXPECT_TRUE(session.m_locationChildren.empty());
        EXPECT_EQ(Boss::LoadQueue::instance().size(), 0u);
    });
}

INSTANTIATE_TEST_SUITE_P(Workers, OpenTraceSessionStateTest, testing::Values(1u, 2u, 4u));

// A load that waits for its turn stays pending without calling the workers,
// and goes once the turn before it is given back; a handler dropped while
// waiting gives its turn back.
TEST(LoadTurnTest, LoadWaitsForTheTurnBeforeIt)
{
    TempDir dir;
    const std::string trace = writeArchive(dir.path(), "turns", 2).string();
    workertreetest::runSessionTree(2, {}, [&](intercom::RpcRegistry& registry) {
        TestSession session(12, registry);
        {
            Boss::OpenTraceRequest open(session, openList(trace));
            ASSERT_FALSE(isError(drive(open)));
        }
        Boss::LoadQueue::Turn other = Boss::LoadQueue::instance().enqueue();
        ASSERT_TRUE(other.isCurrent());
        {
            Boss::LoadEventsRequest dropped(session, loadList(0.0, 0.0));
            EXPECT_FALSE(dropped.evaluate());
            EXPECT_EQ(Boss::LoadQueue::instance().size(), 2u);
        }
        EXPECT_EQ(Boss::LoadQueue::instance().size(), 1u);

        Boss::LoadEventsRequest load(session, loadList(0.0, 0.0));
        EXPECT_FALSE(load.evaluate());
        // The handler moves only when polled: however often, it stays
        // pending while the turn before it is held.
        for (int poll = 0; poll < 100; ++poll)
            ASSERT_FALSE(load.poll()) << "poll " << poll;
        // Nothing was loaded while waiting.
        EXPECT_EQ(session.m_context.eventCounts.states, 0u);
        other.release();
        const auto deadline = std::chrono::steady_clock::now() + 60s;
        std::optional<Boss::RequestHandler::Replies> replies;
        while (!replies && std::chrono::steady_clock::now() < deadline) {
            std::this_thread::sleep_for(2ms);
            replies = load.poll();
        }
        ASSERT_TRUE(replies);
        EXPECT_FALSE(isError(*replies));
        EXPECT_GT(session.m_context.eventCounts.states, 0u);
        EXPECT_EQ(Boss::LoadQueue::instance().size(), 0u);
    });
}

} // namespace
