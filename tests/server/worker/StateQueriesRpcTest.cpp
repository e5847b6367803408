// The call tree, state summary, state details and call-level timeline
// through a boss and 1, 2 or 3 workers: the trace's files are read
// round-robin, the events reach their owners by the exchange, and the boss
// merges the workers' shares. Every split must answer the same, and that
// answer is the table worked out by hand below.

#include "SessionLoadTestSupport.h"
#include "StateQueryCases.h"
#include "WorkerTreeTestSupport.h"

#include "worker/queries/CallTreeMerge.h"
#include "worker/queries/StateQueries.h"
#include "worker/session/SessionManager.h"
#include "worker/session/WorkerSession.h"
#include "worker/store/UniFmt.h"

#include "rpc/RpcRegistry.h"
#include "serialization/CtpError.h"

#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <string>
#include <vector>

namespace {

using intercom::Channel;
using intercom::Priority;
using intercom::RpcRegistry;
using statedb_test::Step;

constexpr const char* openTraceFunction = "test::openCallTrace";
constexpr std::int32_t locationCount = 6;

// Even locations run 1{ 2{ 1{ 1{ 2{} } } } }, odd ones 1{ 2{} 2{} 2{ 2{} } }.
std::vector<Step> callsOf(std::int32_t location)
{
    std::vector<Step> steps = statedb_test::queryScripts()[location % 2 == 0 ? 1 : 4].steps;
    if (location % 2 != 0)
        steps.pop_back(); // every call is closed inside the trace
    return steps;
}

std::string name(char prefix, std::int32_t id)
{
    std::string text(1, prefix);
    text += std::to_string(id);
    return text;
}

class CallReader : public UniFmt {
public:
    explicit CallReader(Worker::SessionInterface* session)
        : UniFmt("calls.trace", session)
    {
    }

    void openFiles() override { }

    bool readDefinitions(bool) override
    {
        for (std::int32_t f = 1; f <= 3; ++f)
            defineFunction(f, FunctionDefinition { name('f', f), "", -1, -1 });
        for (std::int32_t l = 0; l < locationCount; ++l)
            defineLocation(l, name('L', l));
        return true;
    }

    bool readEvents() override
    {
        const std::uint32_t workers = session().workerCount();
        const std::uint32_t rank = session().workerRank();
        for (std::int32_t l = static_cast<std::int32_t>(rank); l < locationCount;
             l += static_cast<std::int32_t>(workers)) {
            for (const Step& step : callsOf(l)) {
                UniFmtTypes::StackStateEvent event;
                event.location = l;
                event.time = step.time;
                event.function = step.enter ? step.function : UniFmtTypes::StackStateEvent::leaveFunction;
                addStackStateEvent(std::move(event));
            }
            exchangeDuringReading();
        }
        return true;
    }
};

void registerTestFunctions(RpcRegistry& registry, Worker::SessionManager& manager)
{
    registry.registerFunction(openTraceFunction, [&manager](std::uint64_t id) {
        Worker::Session* session = manager.getSession(id);
        auto reader = std::make_unique<CallReader>(session);
        reader->openFiles();
        session->setTraceFormat(std::move(reader));
    });
}

struct Answers {
    std::vector<CallTreeRecord> callTree;
    std::map<std::int32_t, Ctp::StateStatistics> summary;
    Ctp::StateDetails::ServerReply details;
    std::map<std::int32_t, Ctp::CallLevelTimeline::Timeline> levels;
    bool unknownStateRefused = false;
};

Answers answersOf(std::uint32_t workers)
{
    Answers answers;
    workertreetest::runSessionTree(workers, registerTestFunctions, [&](RpcRegistry& boss) {
        const std::uint64_t id = 3;
        boss.getCollective<void(std::uint64_t)>(
            Channel::DOWN, Priority::Low, Worker::SessionManager::openSessionFunction)(id);
        boss.getCollective<void(std::uint64_t)>(Channel::DOWN, Priority::Low, openTraceFunction)(id);
        workertreetest::loadThroughSession(boss, id);

        Ctp::CallTree::ClientRequest treeRequest;
        treeRequest.startTime = 0;
        treeRequest.stopTime = 20;
        CallTreeMerge merge;
        boss.getCollective<Stp::CallTree::WorkerReply(std::uint64_t, Ctp::CallTree::ClientRequest)>(Channel::DOWN,
            Priority::Low, Worker::getCallTreeFunction,
            [&merge](Stp::CallTree::WorkerReply all, Stp::CallTree::WorkerReply next, unsigned) {
                merge.add(next.callTree);
                return all;
            })(id, treeRequest);
        answers.callTree = merge.records();

        Ctp::StateSummary::ClientRequest summaryRequest;
        summaryRequest.startTime = 0;
        summaryRequest.stopTime = 20;
        summaryRequest.stateFilter = CompressedSet<int>::fromValues({ 3 });
        boss.getCollective<Ctp::StateSummary::ServerReply(std::uint64_t, Ctp::StateSummary::ClientRequest)>(
            Channel::DOWN, Priority::Low, Worker::getStateSummaryFunction,
            [&answers](Ctp::StateSummary::ServerReply all, Ctp::StateSummary::ServerReply next, unsigned) {
                for (const auto& [key, s] : next.summaries) {
                    Ctp::StateStatistics& sum = answers.summary[key];
                    sum.invocations += s.invocations;
                    sum.hits += s.hits;
                    sum.inclusiveTime += s.inclusiveTime;
                    sum.exclusiveTime += s.exclusiveTime;
                }
                return all;
            })(id, summaryRequest);

        Ctp::StateDetails::ClientRequest detailsRequest;
        detailsRequest.location = 3;
        detailsRequest.timestamp = 7.5;
        answers.details
            = boss.getCollective<Ctp::StateDetails::ServerReply(std::uint64_t, Ctp::StateDetails::ClientRequest)>(
                Channel::DOWN, Priority::Low, Worker::getStateDetailsFunction,
                [](Ctp::StateDetails::ServerReply kept, Ctp::StateDetails::ServerReply next, unsigned) {
                    return next.location != -1 ? next : kept;
                })(id, detailsRequest);

        Ctp::CallLevelTimeline::ClientRequest levelRequest;
        levelRequest.timeline.startTime = 0;
        levelRequest.timeline.stopTime = 10;
        levelRequest.timeline.timelineWidth = 10;
        levelRequest.timeline.locations = CompressedSet<int>::fromValues({ 0, 1, 5, 99 });
        boss.getCollective<Worker::CallLevelTimelineReply(std::uint64_t, Ctp::CallLevelTimeline::ClientRequest)>(
            Channel::DOWN, Priority::Low, Worker::getCallLevelTimelineFunction,
            [&answers](Worker::CallLevelTimelineReply all, Worker::CallLevelTimelineReply next, unsigned) {
                for (auto& [location, timeline] : next.timelines)
                    EXPECT_TRUE(answers.levels.emplace(location, std::move(timeline)).second) << location;
                return all;
            })(id, levelRequest);

        detailsRequest.state = 77;
        try {
            boss.getCollective<Ctp::StateDetails::ServerReply(std::uint64_t, Ctp::StateDetails::ClientRequest)>(
                Channel::DOWN, Priority::Low, Worker::getStateDetailsFunction,
                [](Ctp::StateDetails::ServerReply kept, Ctp::StateDetails::ServerReply, unsigned) { return kept; })(
                id, detailsRequest);
        } catch (const std::out_of_range&) {
            answers.unknownStateRefused = true;
        }
        boss.getCollective<void(std::uint64_t)>(
            Channel::DOWN, Priority::Low, Worker::SessionManager::closeTraceFunction)(id);
    });
    return answers;
}

CallTreeRecord node(std::uint32_t depth, std::int32_t state, std::uint64_t count, Ctp::ValueRange calls,
    Ctp::ValueRange inclusive, Ctp::ValueRange exclusive)
{
    CallTreeRecord r;
    r.depth = depth;
    r.state = state;
    r.count = count;
    r.invocations = calls;
    r.sampleHits = { 0, 0 };
    r.inclusiveTime = inclusive;
    r.exclusiveTime = exclusive;
    return r;
}

TEST(StateQueriesRpc, EverySplitGivesTheHandWorkedAnswer)
{
    CallTreeRecord root;
    root.count = locationCount;
    const std::vector<CallTreeRecord> tree = {
        root,
        node(1, 1, 6, { 1, 1 }, { 9, 9 }, { 2, 4 }),
        node(2, 2, 6, { 1, 3 }, { 5, 7 }, { 2, 4 }),
        node(3, 1, 3, { 1, 1 }, { 5, 5 }, { 2, 2 }),
        node(4, 1, 3, { 1, 1 }, { 3, 3 }, { 2, 2 }),
        node(5, 2, 3, { 1, 1 }, { 1, 1 }, { 1, 1 }),
        node(3, 2, 3, { 1, 1 }, { 1, 1 }, { 1, 1 }),
    };
    // Per even location 1: 3 calls, 9 inclusive, 6 exclusive; 2: 2, 7, 3.
    // Per odd location 1: 1, 9, 4; 2: 4, 5, 5.
    const std::map<std::int32_t, Ctp::StateStatistics> summary = {
        { 1, Ctp::StateStatistics { 12, 0, 54, 30 } },
        { 2, Ctp::StateStatistics { 18, 0, 36, 24 } },
    };

    for (const std::uint32_t workers : { 1u, 2u, 3u }) {
        const Answers answers = answersOf(workers);
        EXPECT_EQ(answers.callTree, tree) << workers << " workers";
        EXPECT_EQ(answers.summary, summary) << workers << " workers";
        EXPECT_EQ(answers.details.location, 3);
        EXPECT_EQ(answers.details.state, 2);
        EXPECT_EQ(answers.details.startTime, 7);
        EXPECT_EQ(answers.details.stopTime, 8);
        EXPECT_EQ(answers.details.calledStates, (std::vector<std::int32_t> { 1, 2, 2 }));
        ASSERT_EQ(answers.levels.size(), 3u) << workers << " workers";
        // Location 1: 1 > 2 > 2 from 7 to 8; pixel 8 still shows it, as
        // the stack form draws the first function a pixel sees.
        const auto& levels = answers.levels.at(1).callLevels;
        ASSERT_EQ(levels.size(), 4u);
        EXPECT_EQ(levels[3], (std::vector<Ctp::CallLevelEntry> { { -1, 0 }, { 2, 7 }, { -1, 9 } }));
        EXPECT_TRUE(answers.unknownStateRefused);
    }
}

} // namespace
