// The boss's timeline folds over real worker replies: a boss and 1, 2 or 4
// workers in one process, the trace read with its files dealt round-robin
// and loaded the way the server loads, the workers called over the
// in-process RPC and their replies folded by Boss::Merge. Every split must
// give the same client replies, and the replies must match what the trace
// says pixel by pixel and segment by segment.

#include "server/boss/EdgeTimelineTrace.h"
#include "server/worker/GroupTimelinesTestSupport.h"
#include "server/worker/SessionLoadTestSupport.h"
#include "server/worker/SyntheticTraceReader.h"
#include "server/worker/WorkerTreeTestSupport.h"

#include "boss/merge/IoTimelineMerge.h"
#include "boss/merge/MessageTimelineMerge.h"
#include "boss/merge/StateTimelineMerge.h"

#include "rpc/RpcRegistry.h"
#include "serialization/CompressedSetWire.h"
#include "worker/queries/GroupTimelines.h"
#include "worker/session/SessionManager.h"
#include "worker/session/WorkerSession.h"
#include "worker/store/UniFmt.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <utility>
#include <vector>

namespace {

using namespace grouptimelinestest;
using intercom::Channel;
using intercom::Priority;
using intercom::RpcRegistry;

constexpr const char* openTraceFunction = "test::openMergeTrace";

void registerTestFunctions(RpcRegistry& registry, Worker::SessionManager& manager)
{
    registry.registerFunction(openTraceFunction, [&manager](std::uint64_t id) {
        Worker::Session* session = manager.getSession(id);
        auto reader = std::make_unique<SyntheticReader>(session, EdgeTrace {});
        reader->openFiles();
        session->setTraceFormat(std::move(reader));
    });
}

// The client replies the boss builds for one split.
struct Replies {
    Ctp::StateTimeline::ServerReply state;
    Stp::MessageTimeline::WorkerReply messages;
    Ctp::IoTimeline::ServerReply io;
    Ctp::IoDetails::ServerReply ioDetails;
};

template <typename Reply> Reply fold(Reply all, Reply next, unsigned)
{
    Boss::Merge::merge(all, std::move(next));
    return all;
}

Replies repliesOf(std::uint32_t workers)
{
    Replies replies;
    workertreetest::runSessionTree(workers, registerTestFunctions, [&](RpcRegistry& boss) {
        const std::uint64_t id = 3;
        boss.getCollective<void(std::uint64_t)>(
            Channel::DOWN, Priority::Low, Worker::SessionManager::openSessionFunction)(id);
        boss.getCollective<void(std::uint64_t)>(Channel::DOWN, Priority::Low, openTraceFunction)(id);
        workertreetest::loadThroughSession(boss, id);

        const auto states = stateRequest();
        Boss::Merge::checkRequest(states);
        const auto mergedStates
            = boss.getCollective<Stp::StateTimeline::WorkerReply(std::uint64_t, Ctp::StateTimeline::ClientRequest)>(
                Channel::DOWN, Priority::Low, Worker::getStateTimelineFunction, fold<Stp::StateTimeline::WorkerReply>)(
                id, states);
        replies.state = Boss::Merge::makeServerReply(mergedStates, states);

        const auto messages = messageRequest();
        Boss::Merge::checkRequest(messages);
        auto mergedMessages
            = boss.getCollective<Stp::MessageTimeline::WorkerReply(std::uint64_t, Ctp::MessageTimeline::ClientRequest)>(
                Channel::DOWN, Priority::Low, Worker::getMessageTimelineFunction,
                fold<Stp::MessageTimeline::WorkerReply>)(id, messages);
        replies.messages = Boss::Merge::makeServerReply(std::move(mergedMessages), messages);

        const auto io = ioRequest();
        Boss::Merge::checkRequest(io);
        auto mergedIo = boss.getCollective<Stp::IoTimeline::WorkerReply(std::uint64_t, Ctp::IoTimeline::ClientRequest)>(
            Channel::DOWN, Priority::Low, Worker::getIoTimelineFunction, fold<Stp::IoTimeline::WorkerReply>)(id, io);
        replies.io = Boss::Merge::makeServerReply(std::move(mergedIo), io);

        // Location 6's POSIX operations start at 21, 34, 50, 60 and 73.
        const Ctp::IoDetails::ClientRequest details = ioDetailsRequest;
        auto mergedDetails
            = boss.getCollective<Ctp::IoDetails::ServerReply(std::uint64_t, Ctp::IoDetails::ClientRequest)>(
                Channel::DOWN, Priority::Low, Worker::getIoDetailsFunction, fold<Ctp::IoDetails::ServerReply>)(
                id, details);
        replies.ioDetails = Boss::Merge::makeServerReply(std::move(mergedDetails), details);

        boss.getCollective<void(std::uint64_t)>(
            Channel::DOWN, Priority::Low, Worker::SessionManager::closeTraceFunction)(id);
    });
    return replies;
}

void expectTraceShown(const Replies& replies, std::uint32_t workers)
{
    // State timeline, one pixel per time unit. Group 10 holds locations
    // 0-3, which enter function 1 at 10 + l; odd ones call 3 within 2.
    struct Pixel {
        std::int32_t group;
        std::uint32_t pixel;
        std::int32_t state;
    };
    const std::vector<Pixel> pixels {
        { 10, 5, -1 }, // all four idle
        { 10, 22, 3 }, // two in 2, two in 3: the larger id
        { 10, 25, 2 }, // three in 2, one in 3
        { 10, 67, 1 }, // three idle, one in 1: idle never wins
        { 10, 75, -1 }, // all idle again
        { 13, 22, 3 },
        { 13, 75, -1 },
        { 11, 5, -1 },
    };
    for (const Pixel& p : pixels) {
        ASSERT_EQ(replies.state.timelines.count(p.group), 1u) << workers << " workers";
        EXPECT_EQ(stateAt(replies.state.timelines.at(p.group), p.pixel), p.state)
            << workers << " workers, group " << p.group << ", pixel " << p.pixel;
    }
    EXPECT_EQ(replies.state.request, stateRequest());

    // Messages of location 6 at 18, 29, 40, 51, 62, 62.5, 73, 95 and 100:
    // the one at 62.5 opens segment 10, the one at 100 is in the last.
    const auto& bursts = replies.messages.burstTimelines.at(16);
    ASSERT_EQ(bursts.size(), 16u) << workers << " workers";
    EXPECT_EQ(bursts[9].count, 1u) << workers << " workers";
    EXPECT_EQ(bursts[10], (Ctp::MessageTimeline::Burst { edgeCommunicator, edgeTag, 1 })) << workers << " workers";
    EXPECT_EQ(bursts[15].count, 2u) << workers << " workers";
    EXPECT_EQ(bursts[15].communicator, -2) << workers << " workers";
    EXPECT_FALSE(replies.messages.timelines.empty()) << workers << " workers";
    EXPECT_EQ(replies.messages.request, messageRequest());

    // I/O of location 6 at 21, 34, 47, 50, 60 and 73, 12.5 per segment: 50
    // opens segment 4.
    const auto& row = replies.io.timelines.at(16);
    ASSERT_EQ(row.bursts.size(), 8u) << workers << " workers";
    const std::vector<std::uint64_t> counts { 0, 1, 1, 1, 2, 1, 0, 0 };
    for (std::size_t i = 0; i < counts.size(); ++i)
        EXPECT_EQ(row.bursts[i].count, counts[i]) << workers << " workers, segment " << i;
    EXPECT_EQ(row.bursts[4].startTime, 50.0);
    EXPECT_EQ(replies.io.request, ioRequest());

    EXPECT_EQ(replies.ioDetails.startTime, 50.0) << workers << " workers";
    EXPECT_EQ(replies.ioDetails.size, 77u) << workers << " workers";
}

TEST(TimelineMergeRpc, EverySplitGivesTheSameClientReplies)
{
    const Replies one = repliesOf(1);
    expectTraceShown(one, 1);
    for (const std::uint32_t workers : { 2u, 4u }) {
        const Replies split = repliesOf(workers);
        expectTraceShown(split, workers);
        EXPECT_EQ(split.state, one.state) << workers << " workers";
        EXPECT_EQ(split.messages, one.messages) << workers << " workers";
        EXPECT_EQ(split.io, one.io) << workers << " workers";
        EXPECT_EQ(split.ioDetails, one.ioDetails) << workers << " workers";
    }
}

} // namespace
