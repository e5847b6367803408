// The timeline functions through a boss and 1, 2 or 4 workers: the trace is
// read with its files dealt round-robin, the records reach their owners by
// the exchange, and the boss folds the workers' replies. Every split must
// give the same merged timelines.

#include "GroupTimelinesTestSupport.h"
#include "SessionLoadTestSupport.h"
#include "SyntheticTraceReader.h"
#include "WorkerTreeTestSupport.h"

#include "worker/queries/GroupTimelines.h"
#include "worker/session/SessionManager.h"
#include "worker/session/WorkerSession.h"
#include "worker/store/UniFmt.h"

#include "rpc/IntercomSharedMemory.h"
#include "rpc/RpcRegistry.h"
#include "serialization/CompressedSetWire.h"
#include "serialization/CtpError.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <memory>
#include <tuple>

namespace {

using namespace grouptimelinestest;
using intercom::Channel;
using intercom::Priority;
using intercom::RpcRegistry;

constexpr const char* openTraceFunction = "test::openSyntheticTrace";

void registerTestFunctions(RpcRegistry& registry, Worker::SessionManager& manager)
{
    registry.registerFunction(openTraceFunction, [&manager](std::uint64_t id) {
        Worker::Session* session = manager.getSession(id);
        auto reader = std::make_unique<SyntheticReader>(session);
        reader->openFiles();
        session->setTraceFormat(std::move(reader));
    });
}

void runTree(std::uint32_t workers, const std::function<void(RpcRegistry&)>& body)
{
    workertreetest::runSessionTree(workers, registerTestFunctions, body);
}

Ctp::BaseHierarchicTimeline::TimelineRequest window(std::uint32_t width)
{
    Ctp::BaseHierarchicTimeline::TimelineRequest w;
    w.startTime = 0.0;
    w.stopTime = 100.0;
    w.timelineWidth = width;
    w.locationGroups = {
        { 10, CompressedSet<int>::fromValues({ 0, 1, 2, 3 }) },
        { 11, CompressedSet<int>::fromValues({ 4, 5, 6, 7 }) },
        { 13, CompressedSet<int>::fromValues({ 3 }) },
        { 15, serialization::fullSet<int>() },
    };
    return w;
}

// What the boss answers for one split, in a canonical row order.
struct Answers {
    Ctp::StateTimeline::ServerReply state;
    Stp::IoTimeline::WorkerReply io;
    Stp::MessageTimeline::WorkerReply messages;
    std::int32_t hostileErrorType = -1;
};

Answers answersOf(std::uint32_t workers)
{
    Answers answers;
    runTree(workers, [&](RpcRegistry& boss) {
        const std::uint64_t id = 7;
        boss.getCollective<void(std::uint64_t)>(
            Channel::DOWN, Priority::Low, Worker::SessionManager::openSessionFunction)(id);
        boss.getCollective<void(std::uint64_t)>(Channel::DOWN, Priority::Low, openTraceFunction)(id);
        workertreetest::loadThroughSession(boss, id);

        Ctp::StateTimeline::ClientRequest stateRequest;
        stateRequest.timeline = window(50);
        auto state
            = boss.getCollective<Stp::StateTimeline::WorkerReply(std::uint64_t, Ctp::StateTimeline::ClientRequest)>(
                Channel::DOWN, Priority::Low, Worker::getStateTimelineFunction,
                [](Stp::StateTimeline::WorkerReply all, Stp::StateTimeline::WorkerReply next, unsigned) {
                    Stp::StateTimeline::merge(all, next);
                    return all;
                })(id, stateRequest);
        answers.state = Stp::StateTimeline::toServerReply(state, stateRequest);

        Ctp::IoTimeline::ClientRequest ioRequest;
        ioRequest.timeline = window(100);
        ioRequest.segmentCount = 8;
        ioRequest.includeCallLevel = true;
        answers.io = boss.getCollective<Stp::IoTimeline::WorkerReply(std::uint64_t, Ctp::IoTimeline::ClientRequest)>(
            Channel::DOWN, Priority::Low, Worker::getIoTimelineFunction,
            [](Stp::IoTimeline::WorkerReply all, Stp::IoTimeline::WorkerReply next, unsigned) {
                all.merge(next);
                return all;
            })(id, ioRequest);
        for (auto& [group, row] : answers.io.timelines) {
            row.finalize(ioRequest);
            std::sort(row.events.begin(), row.events.end(), [](const auto& a, const auto& b) {
                return std::tie(a.startTime, a.location, a.paradigm, a.eventIndex)
                    < std::tie(b.startTime, b.location, b.paradigm, b.eventIndex);
            });
        }

        Ctp::MessageTimeline::ClientRequest messageRequest;
        messageRequest.timeline = window(200);
        messageRequest.segmentCount = 16;
        messageRequest.includeCallLevel = true;
        answers.messages
            = boss.getCollective<Stp::MessageTimeline::WorkerReply(std::uint64_t, Ctp::MessageTimeline::ClientRequest)>(
                Channel::DOWN, Priority::Low, Worker::getMessageTimelineFunction,
                [](Stp::MessageTimeline::WorkerReply all, Stp::MessageTimeline::WorkerReply next, unsigned) {
                    all.merge(next);
                    return all;
                })(id, messageRequest);
        answers.messages.toServerReply(messageRequest);
        for (auto& [group, list] : answers.messages.timelines) {
            std::sort(list.begin(), list.end(), [](const auto& a, const auto& b) {
                return std::tie(a.origin.location, a.origin.time) < std::tie(b.origin.location, b.origin.time);
            });
        }

        // A hostile size comes back to the boss as the worker's Ctp::Error.
        messageRequest.segmentCount = 0xffffffffu;
        try {
            boss.getCollective<Stp::MessageTimeline::WorkerReply(std::uint64_t, Ctp::MessageTimeline::ClientRequest)>(
                Channel::DOWN, Priority::Low, Worker::getMessageTimelineFunction,
                [](Stp::MessageTimeline::WorkerReply all, Stp::MessageTimeline::WorkerReply, unsigned) { return all; })(
                id, messageRequest);
        } catch (const Ctp::Error& e) {
            answers.hostileErrorType = e.type();
        }
        boss.getCollective<void(std::uint64_t)>(
            Channel::DOWN, Priority::Low, Worker::SessionManager::closeTraceFunction)(id);
    });
    return answers;
}

TEST(GroupTimelinesRpc, EverySplitAnswersTheSame)
{
    const Answers one = answersOf(1);
    ASSERT_EQ(one.state.timelines.size(), 4u);
    EXPECT_FALSE(one.state.timelines.at(15).states.empty());
    ASSERT_EQ(one.io.timelines.count(15), 1u);
    std::uint64_t operations = 0;
    for (const auto& burst : one.io.timelines.at(15).bursts)
        operations += burst.count;
    EXPECT_EQ(operations, SyntheticTrace().ioEvents.size());
    ASSERT_EQ(one.messages.burstTimelines.count(15), 1u);
    EXPECT_FALSE(one.messages.timelines.empty());
    EXPECT_EQ(one.hostileErrorType, Ctp::Error::InvalidArgument);

    for (const std::uint32_t workers : { 2u, 4u }) {
        const Answers split = answersOf(workers);
        EXPECT_EQ(split.state, one.state) << workers << " workers";
        EXPECT_EQ(split.io, one.io) << workers << " workers";
        EXPECT_EQ(split.messages, one.messages) << workers << " workers";
        EXPECT_EQ(split.hostileErrorType, Ctp::Error::InvalidArgument);
    }
}

} // namespace
