// The read-context replies of real workers: an OTF2 archive opened by a
// boss and 1, 2 or 4 workers over the in-process RPC, each worker's reply
// to "worker::session::readContext" collected as it arrives, then folded
// in every order. The merged context must not depend on the worker count
// or on the order of the replies.

#include "boss/merge/ReplyMerge.h"
#include "support/TempDir.h"

#include "formats/Otf2Format.h"
#include "rpc/RpcRegistry.h"
#include "worker/session/SessionManager.h"
#include "worker/session/WorkerSession.h"

#include "server/worker/WorkerTreeTestSupport.h"
#include "support/Otf2ArchiveWriter.h"
#include "support/TestData.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <filesystem>
#include <mutex>
#include <numeric>
#include <string>
#include <vector>

#include <unistd.h>

namespace {

namespace fs = std::filesystem;
using intercom::Channel;
using intercom::Priority;
using intercom::RpcRegistry;
using namespace otf2test;
using Replies = std::vector<Stp::OpenTrace::ReadContextReply>;

constexpr const char* openFunction = "test::openOtf2ForMerge";

void registerOpen(RpcRegistry& registry, Worker::SessionManager& manager)
{
    registry.registerFunction(openFunction, [&manager](std::uint64_t id, std::string anchor) {
        Worker::Session* session = manager.getSession(id);
        auto reader = std::make_unique<Otf2Format>(anchor, session);
        reader->openFiles();
        session->setTraceFormat(std::move(reader));
    });
}

// Every worker's reply, in arrival order.
Replies readContextOnTree(std::uint32_t workers, const std::string& anchor, bool loadEvents)
{
    Replies replies;
    std::mutex mutex;
    workertreetest::runSessionTree(workers, registerOpen, [&](RpcRegistry& boss) {
        const std::uint64_t id = 3;
        boss.getCollective<void(std::uint64_t)>(
            Channel::DOWN, Priority::Low, Worker::SessionManager::openSessionFunction)(id);
        boss.getCollective<void(std::uint64_t, std::string)>(Channel::DOWN, Priority::Low, openFunction)(id, anchor);
        auto readContext
            = boss.getCollective<Stp::OpenTrace::ReadContextReply(std::uint64_t, Stp::OpenTrace::ContextData)>(
                Channel::DOWN, Priority::Low, Worker::SessionManager::readContextFunction,
                [&](Stp::OpenTrace::ReadContextReply all, Stp::OpenTrace::ReadContextReply next, unsigned) {
                    std::lock_guard lock(mutex);
                    replies.push_back(std::move(next));
                    return all;
                });
        Stp::OpenTrace::ContextData data;
        data.loadEvents = loadEvents;
        readContext(id, data);
        boss.getCollective<void(std::uint64_t)>(
            Channel::DOWN, Priority::Low, Worker::SessionManager::closeTraceFunction)(id);
    });
    return replies;
}

// The collective call's own fold, as the open-trace handler uses it.
Stp::OpenTrace::ReadContextReply readContextMergedOnTree(
    std::uint32_t workers, const std::string& anchor, bool loadEvents)
{
    Stp::OpenTrace::ReadContextReply merged;
    workertreetest::runSessionTree(workers, registerOpen, [&](RpcRegistry& boss) {
        const std::uint64_t id = 4;
        boss.getCollective<void(std::uint64_t)>(
            Channel::DOWN, Priority::Low, Worker::SessionManager::openSessionFunction)(id);
        boss.getCollective<void(std::uint64_t, std::string)>(Channel::DOWN, Priority::Low, openFunction)(id, anchor);
        auto readContext
            = boss.getCollective<Stp::OpenTrace::ReadContextReply(std::uint64_t, Stp::OpenTrace::ContextData)>(
                Channel::DOWN, Priority::Low, Worker::SessionManager::readContextFunction,
                [](Stp::OpenTrace::ReadContextReply all, Stp::OpenTrace::ReadContextReply next, unsigned) {
                    Boss::Merge::merge(all, std::move(next));
                    return all;
                });
        Stp::OpenTrace::ContextData data;
        data.loadEvents = loadEvents;
        merged = readContext(id, data);
        boss.getCollective<void(std::uint64_t)>(
            Channel::DOWN, Priority::Low, Worker::SessionManager::closeTraceFunction)(id);
    });
    return merged;
}

Stp::OpenTrace::ReadContextReply fold(Replies replies, const std::vector<std::size_t>& order)
{
    Stp::OpenTrace::ReadContextReply merged;
    for (const std::size_t i : order)
        Boss::Merge::merge(merged, std::move(replies[i]));
    return merged;
}

// Folds the replies of 1, 2 and 4 workers in every order; all must give the
// one-worker result. Returns that result.
Stp::OpenTrace::ReadContextReply expectSameMergeEverywhere(const std::string& anchor, bool loadEvents)
{
    const Replies single = readContextOnTree(1, anchor, loadEvents);
    EXPECT_EQ(single.size(), 1u);
    const Stp::OpenTrace::ReadContextReply reference = fold(single, { 0 });
    for (const std::uint32_t workers : { 2u, 4u }) {
        const Replies replies = readContextOnTree(workers, anchor, loadEvents);
        EXPECT_EQ(replies.size(), workers);
        EXPECT_EQ(std::count_if(replies.begin(), replies.end(), [](const auto& r) { return r.isMaster; }), 1);
        std::vector<std::size_t> order(replies.size());
        std::iota(order.begin(), order.end(), 0);
        do {
            SCOPED_TRACE(testing::Message() << workers << " workers, order " << testing::PrintToString(order));
            const Stp::OpenTrace::ReadContextReply merged = fold(replies, order);
            EXPECT_EQ(merged.context, reference.context);
            // Narrower checks, so that a difference is easy to find.
            EXPECT_EQ(merged.context.locations, reference.context.locations);
            EXPECT_EQ(merged.context.locationGroups, reference.context.locationGroups);
            EXPECT_EQ(merged.context.attributes, reference.context.attributes);
            EXPECT_EQ(merged.context.eventCounts, reference.context.eventCounts);
            EXPECT_EQ(merged.context.markers, reference.context.markers);
            EXPECT_EQ(merged.context.traceId, reference.context.traceId);
            // The location values only feed the trace id when the trace has
            // no long id; only the first worker reports the long id, the
            // others list values that nothing uses.
            if (reference.context.traceIdLong.empty()) {
                EXPECT_EQ(merged.locationValues, reference.locationValues);
            }
            EXPECT_EQ(merged.context.traceIdLong, reference.context.traceIdLong);
            EXPECT_EQ(merged.traceFeatures, reference.traceFeatures);
        } while (std::next_permutation(order.begin(), order.end()));
        SCOPED_TRACE(testing::Message() << workers << " workers, merged by the collective call");
        EXPECT_EQ(readContextMergedOnTree(workers, anchor, loadEvents).context, reference.context);
    }
    return reference;
}

using testsupport::TempDir;

// Four MPI processes of two threads on two nodes, with functions, an event
// attribute, messages between the processes and a barrier.
fs::path writeArchive(const fs::path& dir)
{
    Otf2ArchiveWriter w;
    w.creator("merge fixture");
    w.clockProperties({ .timerResolution = 1'000'000'000, .globalOffset = 0, .traceLength = 1'000 });
    w.paradigm({ .paradigm = Paradigm::Mpi, .name = "MPI", .paradigmClass = ParadigmClass::Process });
    w.systemTreeNode({ .id = 0, .name = "cluster", .className = "machine" });
    w.systemTreeNode({ .id = 1, .name = "n01", .className = "node", .parent = 0 });
    w.systemTreeNode({ .id = 2, .name = "n02", .className = "node", .parent = 0 });
    w.attribute({ .id = 0, .name = "phase", .description = "the phase of the step", .type = ValueType::Uint64 });
    w.region({ .id = 0, .name = "main" });
    w.region({ .id = 1, .name = "compute", .sourceFile = "step.c", .beginLine = 10, .endLine = 20 });
    w.region({ .id = 2, .name = "MPI_Send", .role = RegionRole::Function, .paradigm = Paradigm::Mpi });
    w.region({ .id = 3, .name = "MPI_Recv", .role = RegionRole::Function, .paradigm = Paradigm::Mpi });
    w.region({ .id = 4, .name = "MPI_Barrier", .role = RegionRole::Barrier, .paradigm = Paradigm::Mpi });
    std::vector<std::uint64_t> masters;
    std::vector<std::uint64_t> ranks;
    for (std::uint32_t k = 0; k < 4; ++k) {
        const std::uint64_t base = std::uint64_t { k } << 32;
        w.locationGroup({ .id = k, .name = "MPI Rank " + std::to_string(k), .systemTreeParent = 1 + k / 2 });
        w.location({ .id = base, .name = "Master thread", .group = k });
        w.location({ .id = base + 1, .name = "Worker thread", .group = k });
        masters.push_back(base);
        ranks.push_back(k);
    }
    w.group({ .id = 0, .name = "", .type = GroupType::CommLocations, .members = masters });
    w.group({ .id = 1, .name = "world", .type = GroupType::CommGroup, .members = ranks });
    w.comm({ .id = 0, .name = "MPI_COMM_WORLD", .group = 1 });
    for (std::uint32_t k = 0; k < 4; ++k) {
        const std::uint64_t base = std::uint64_t { k } << 32;
        const std::uint64_t t = 100 + 10 * k;
        w.enter(base, t, 0);
        w.enter(base, t + 1, 1, { { .attribute = 0, .value = std::uint64_t { k } } }).leave(base, t + 2, 1);
        // Even ranks send to the next odd one.
        if (k % 2 == 0)
            w.enter(base, t + 3, 2).mpiSend(base, t + 4, k + 1, 0, 7, 64).leave(base, t + 5, 2);
        else
            w.enter(base, t + 3, 3).mpiRecv(base, t + 4, k - 1, 0, 7, 64).leave(base, t + 5, 3);
        w.enter(base, 300, 4).mpiCollectiveBegin(base, 301);
        w.mpiCollectiveEnd(base, 302, CollectiveOp::Barrier, 0, kUndefined, 0, 0).leave(base, 303, 4);
        w.leave(base, 400 + k, 0);
        w.enter(base + 1, t + 2, 1).leave(base + 1, t + 8, 1);
    }
    return w.write(dir);
}

class ContextMergeOtf2Test : public testing::TestWithParam<bool> { };

TEST_P(ContextMergeOtf2Test, WorkersContextsMergeAlikeOnOneTwoAndFourWorkers)
{
    TempDir dir;
    const fs::path anchor = writeArchive(dir.path());
    const Stp::OpenTrace::ReadContextReply merged = expectSameMergeEverywhere(anchor.string(), GetParam());
    // The fixture is really there: every location, group and function.
    EXPECT_EQ(merged.context.locations.locations.size(), 8u);
    EXPECT_EQ(merged.context.creator, "merge fixture");
    EXPECT_GE(merged.context.states.states.size(), 5u);
    EXPECT_GE(merged.context.locationGroups.groups.size(), 4u);
    EXPECT_FALSE(merged.context.traceIdLong.empty());
}

INSTANTIATE_TEST_SUITE_P(LoadEvents, ContextMergeOtf2Test, testing::Bool(),
    [](const auto& info) { return info.param ? "WithEvents" : "DefinitionsOnly"; });

class ContextMergeRealTraceTest : public testing::TestWithParam<const char*> { };

TEST_P(ContextMergeRealTraceTest, RealTracesMergeAlikeOnAnyWorkerCount)
{
    const fs::path anchor = testsupport::realOtf2Archive(GetParam());
    if (anchor.empty())
        return;
    const Stp::OpenTrace::ReadContextReply merged = expectSameMergeEverywhere(anchor.string(), true);
    EXPECT_FALSE(merged.context.locations.locations.empty());
    EXPECT_FALSE(merged.context.states.states.empty());
    EXPECT_GT(merged.context.stopTime, merged.context.startTime);
}

INSTANTIATE_TEST_SUITE_P(
    Traces, ContextMergeRealTraceTest, testing::Values("ping-pong-otf2", "ping-pong-otf2-papi"), [](const auto& info) {
        std::string name = info.param;
        std::replace(name.begin(), name.end(), '-', '_');
        return name;
    });

} // namespace
