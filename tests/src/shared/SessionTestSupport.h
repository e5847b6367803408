#pragma once

// What the connection tests share: a small OTF2 archive and asking one
// query through a transaction manager on a connection, the event loop
// spinning until the answer comes.

#include "ConnectionTestSupport.h"

#include "support/Otf2ArchiveWriter.h"

#include "query/ContextQuery.h"
#include "query/SessionQueries.h"
#include "query/StateSummaryQuery.h"
#include "query/StateTimelineQuery.h"
#include "query/TransactionManager.h"
#include "shared/TransactionalServerConnection.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

namespace connectiontest {

// A writer with the definitions of two MPI processes of one thread each,
// at locations 0 << 32 and 1 << 32; the caller adds regions and events.
inline otf2test::Otf2ArchiveWriter twoProcessWriter()
{
    otf2test::Otf2ArchiveWriter w;
    w.clockProperties({ .timerResolution = 1'000'000'000, .globalOffset = 0, .traceLength = 1'000 });
    w.paradigm(
        { .paradigm = otf2test::Paradigm::Mpi, .name = "MPI", .paradigmClass = otf2test::ParadigmClass::Process });
    w.systemTreeNode({ .id = 0, .name = "node", .className = "node" });
    for (std::uint32_t k = 0; k < 2; ++k) {
        const std::uint64_t location = std::uint64_t { k } << 32;
        w.locationGroup({ .id = k, .name = "MPI Rank " + std::to_string(k), .systemTreeParent = 0 });
        w.location({ .id = location, .name = "Master thread", .group = k });
    }
    return w;
}

// Two processes of one thread each, entering and leaving two functions.
inline std::filesystem::path writeArchive(const std::filesystem::path& dir)
{
    otf2test::Otf2ArchiveWriter w = twoProcessWriter();
    w.region({ .id = 0, .name = "main" });
    w.region({ .id = 1, .name = "compute" });
    for (std::uint32_t k = 0; k < 2; ++k) {
        const std::uint64_t location = std::uint64_t { k } << 32;
        w.enter(location, 100, 0).enter(location, 150 + k, 1).leave(location, 300, 1).leave(location, 400 + k, 0);
    }
    return w.write(dir);
}

// Submits query on its own manager and returns what keeper received.
template <typename Query>
typename Query::Data ask(const std::shared_ptr<TransactionalServerConnection>& connection, std::unique_ptr<Query> query,
    Keeper<Query>& keeper)
{
    TransactionManager manager(TransactionManager::KeepPending);
    keeper.setTransactionManager(&manager);
    manager.setConnection(connection);
    keeper.received.clear();
    EXPECT_TRUE(manager.submitQuery(std::move(query)));
    EXPECT_TRUE(spinUntil([&] { return !keeper.received.empty(); }));
    keeper.setTransactionManager(nullptr);
    if (keeper.received.empty())
        return {};
    return std::move(keeper.received.front());
}

// Opens the archive of writeArchive, loads it with its progress asked while
// the load runs, asks the state summary and timeline of the whole trace and
// closes it; every step must succeed.
inline void runTraceSession(
    const std::shared_ptr<TransactionalServerConnection>& connection, const std::filesystem::path& archive)
{
    Keeper<OpenTraceQuery> openKeeper;
    const OpenTraceData opened = ask(connection,
        std::make_unique<OpenTraceQuery>(&openKeeper, Ctp::OpenTrace::ClientRequest { archive.string(), false }),
        openKeeper);
    ASSERT_TRUE(opened.success) << opened.message;
    Keeper<ContextQuery> contextKeeper;
    const Stp::TraceContext context = ask(connection, std::make_unique<ContextQuery>(&contextKeeper), contextKeeper);
    ASSERT_EQ(context.locations.locations.size(), 2u);
    std::vector<int> tokens;
    for (const auto& [token, location] : context.locations.locations)
        tokens.push_back(token);

    Ctp::LoadEvents::ClientRequest load;
    load.locationSelection = CompressedSet<int>::fromValues(tokens);
    TransactionManager loadManager(TransactionManager::KeepPending);
    loadManager.setConnection(connection);
    Keeper<LoadEventsQuery> loadKeeper(&loadManager);
    ASSERT_TRUE(loadManager.submitQuery(std::make_unique<LoadEventsQuery>(&loadKeeper, load)));
    Keeper<StatusQuery> statusKeeper;
    while (loadKeeper.received.empty()) {
        const StatusData status = ask(connection, std::make_unique<StatusQuery>(&statusKeeper), statusKeeper);
        ASSERT_TRUE(status.success) << status.message;
        EXPECT_TRUE(status.progress >= 0.0 && status.progress <= 1.0) << status.progress;
    }
    ASSERT_TRUE(loadKeeper.received[0].success) << loadKeeper.received[0].message;
    const StatusData loaded = ask(connection, std::make_unique<StatusQuery>(&statusKeeper), statusKeeper);
    EXPECT_DOUBLE_EQ(loaded.progress, 1.0);

    Ctp::StateSummary::ClientRequest summaryRequest;
    summaryRequest.startTime = context.startTime;
    summaryRequest.stopTime = context.stopTime;
    Keeper<StateSummaryQuery> summaryKeeper;
    const StateSummaryData summary
        = ask(connection, std::make_unique<StateSummaryQuery>(&summaryKeeper, summaryRequest), summaryKeeper);
    ASSERT_TRUE(summary.success) << summary.message;
    EXPECT_EQ(summary.summaries.size(), 2u); // main and compute

    Ctp::StateTimeline::ClientRequest timelineRequest;
    timelineRequest.timeline.startTime = context.startTime;
    timelineRequest.timeline.stopTime = context.stopTime;
    timelineRequest.timeline.timelineWidth = 100;
    timelineRequest.timeline.locationGroups.emplace(1000, CompressedSet<int>::fromValues(tokens));
    Keeper<StateTimelineQuery> timelineKeeper;
    const StateTimelineData timeline
        = ask(connection, std::make_unique<StateTimelineQuery>(&timelineKeeper, timelineRequest), timelineKeeper);
    ASSERT_TRUE(timeline.success) << timeline.message;
    ASSERT_TRUE(timeline.timelines.contains(1000));
    EXPECT_FALSE(timeline.timelines.at(1000).states.empty());

    Keeper<CloseTraceQuery> closeKeeper;
    EXPECT_TRUE(ask(connection, std::make_unique<CloseTraceQuery>(&closeKeeper), closeKeeper).success);
}

} // namespace connectiontest
