// The state and function analysis of a real OTF2 archive: two processes of
// two threads each with recursion, and a function group file beside the
// archive. The archive is opened and loaded through the server's own open
// and load requests by 1, 2 and 4 workers, and every analysis answer must
// equal a table worked out by hand below (so every split answers alike).
// A query naming a function filter that no worker holds gets one error
// reply, and the session answers on.

#include "server/boss/control/OpenLoadTestSupport.h"
#include "support/TempDir.h"

#include "boss/analysis/FunctionRequests.h"

#include "serialization/CtpError.h"
#include "serialization/StateMessages.h"
#include "serialization/TraceContext.h"
#include "worker/statedb/CallTreeRecord.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <fstream>
#include <functional>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

namespace {

using namespace controltest;
namespace fs = std::filesystem;

// ---------------------------------------------------------------- fixture

constexpr std::uint32_t mainRegion = 0;
constexpr std::uint32_t solveRegion = 1;
constexpr std::uint32_t writeRegion = 2;

constexpr std::uint64_t rank0Master = 0;
constexpr std::uint64_t rank0Thread = 1;
constexpr std::uint64_t rank1Master = std::uint64_t { 1 } << 32;
constexpr std::uint64_t rank1Thread = (std::uint64_t { 1 } << 32) + 1;

// Ticks; the clock has no offset, so these are the times the server shows.
//
//   rank 0 master  main [0,95]: solve [10,60] > solve [20,45] > solve [30,40];
//                  write_output [70,80]
//   rank 0 thread  solve [20,45] > solve [30,40]
//   rank 1 master  main [0,90]: write_output [10,30]; solve [40,80] > solve [60,70]
//   rank 1 thread  write_output [10,20]
fs::path writeFixture(const fs::path& dir)
{
    Otf2ArchiveWriter w;
    w.creator("analysis fixture");
    w.clockProperties({ .timerResolution = 1'000'000'000, .globalOffset = 0, .traceLength = 100 });
    w.systemTreeNode({ .id = 0, .name = "node", .className = "node" });
    w.region({ .id = mainRegion, .name = "main" });
    w.region({ .id = solveRegion, .name = "solve" });
    w.region({ .id = writeRegion, .name = "write_output" });
    w.locationGroup({ .id = 0, .name = "Process 0", .systemTreeParent = 0 });
    w.locationGroup({ .id = 1, .name = "Process 1", .systemTreeParent = 0 });
    w.location({ .id = rank0Master, .name = "rank 0 master", .group = 0 });
    w.location({ .id = rank0Thread, .name = "rank 0 thread", .group = 0 });
    w.location({ .id = rank1Master, .name = "rank 1 master", .group = 1 });
    w.location({ .id = rank1Thread, .name = "rank 1 thread", .group = 1 });

    w.enter(rank0Master, 0, mainRegion);
    w.enter(rank0Master, 10, solveRegion).enter(rank0Master, 20, solveRegion).enter(rank0Master, 30, solveRegion);
    w.leave(rank0Master, 40, solveRegion).leave(rank0Master, 45, solveRegion).leave(rank0Master, 60, solveRegion);
    w.enter(rank0Master, 70, writeRegion).leave(rank0Master, 80, writeRegion);
    w.leave(rank0Master, 95, mainRegion);

    w.enter(rank0Thread, 20, solveRegion).enter(rank0Thread, 30, solveRegion);
    w.leave(rank0Thread, 40, solveRegion).leave(rank0Thread, 45, solveRegion);

    w.enter(rank1Master, 0, mainRegion);
    w.enter(rank1Master, 10, writeRegion).leave(rank1Master, 30, writeRegion);
    w.enter(rank1Master, 40, solveRegion).enter(rank1Master, 60, solveRegion);
    w.leave(rank1Master, 70, solveRegion).leave(rank1Master, 80, solveRegion);
    w.leave(rank1Master, 90, mainRegion);

    w.enter(rank1Thread, 10, writeRegion).leave(rank1Thread, 20, writeRegion);
    const fs::path anchor = w.write(dir);

    std::ofstream(dir / "function-groups.cfg", std::ios::binary) << "BEGIN_OPTIONS\n"
                                                                    "    MATCHING_STRATEGY=FIRST\n"
                                                                    "END_OPTIONS\n"
                                                                    "BEGIN_FUNCTION_GROUP Solver\n"
                                                                    "    NAME=solve\n"
                                                                    "END_FUNCTION_GROUP\n"
                                                                    "BEGIN_FUNCTION_GROUP Output\n"
                                                                    "    NAME=write_*\n"
                                                                    "END_FUNCTION_GROUP\n";
    return anchor;
}

// ------------------------------------------------------------ hand tables

// The names the tables use, resolved against the trace's context.
enum Function { Main, Solve, Write };
enum Place { A, B, C, D }; // rank 0 master, rank 0 thread, rank 1 master, rank 1 thread

struct Figures {
    std::uint64_t invocations;
    double inclusive;
    double exclusive;
};

using FunctionFigures = std::map<Function, Figures>;

// Over [0, 100], all four locations: recursion counts its inclusive time
// once (from the outermost enter), exclusive time goes to the innermost
// call.
const FunctionFigures wholeTrace {
    { Main, { 2, 95 + 90, 35 + 30 } },
    { Solve, { 3 + 2 + 2, 50 + 25 + 40, 50 + 25 + 40 } },
    { Write, { 1 + 1 + 1, 10 + 20 + 10, 10 + 20 + 10 } },
};

// With a filter that hides write_output: a hidden call counts nowhere, its
// time goes to the innermost visible call around it (main on both masters),
// or to no one (the rank 1 thread).
const FunctionFigures writeHidden {
    { Main, { 2, 95 + 90, 35 + 10 + 30 + 20 } },
    { Solve, { 3 + 2 + 2, 50 + 25 + 40, 50 + 25 + 40 } },
};

// The same over the four bins [0,25], [25,50], [50,75], [75,100]. A call
// counts as an invocation in the bin of its enter; frames open across a bin
// edge give each bin its share.
const std::vector<FunctionFigures> quarters {
    { { Main, { 2, 25 + 25, 10 + 10 } }, { Solve, { 2 + 1, 15 + 5, 15 + 5 } }, { Write, { 2, 15 + 10, 15 + 10 } } },
    { { Main, { 0, 25 + 25, 10 } }, { Solve, { 1 + 1 + 1, 25 + 20 + 10, 25 + 20 + 10 } }, { Write, { 0, 5, 5 } } },
    { { Main, { 0, 25 + 25, 10 } }, { Solve, { 1, 10 + 25, 10 + 25 } }, { Write, { 1, 5, 5 } } },
    { { Main, { 0, 20 + 15, 15 + 10 } }, { Solve, { 0, 5, 5 } }, { Write, { 0, 5, 5 } } },
};

// Exclusive times per location: A main 35, solve 50, write 10; B solve 25;
// C main 30, solve 40, write 20; D write 10. Two clusters from the centres
// A and B (the first two locations): C lies nearer A (25+100+100 against
// 900+225+400), D nearer B (0+625+100 against 1225+2500+0); the means of
// {A, C} and {B, D} keep that assignment. A location without a state
// counts 0 for it.
struct ClusterRow {
    std::set<Place> places;
    std::map<Function, Ctp::ValueStatistics> states;
};
const std::vector<ClusterRow> clusters {
    { { A, C }, { { Main, { 30, 35, 65, 2 } }, { Solve, { 40, 50, 90, 2 } }, { Write, { 10, 20, 30, 2 } } } },
    { { B, D }, { { Solve, { 0, 25, 25, 2 } }, { Write, { 0, 10, 10, 2 } } } },
};

// The occurrence that a click finds: inclusive asks for the whole call at
// the level, exclusive for the own segment of the innermost call.
struct DetailsRow {
    const char* what;
    Place place;
    double time;
    std::optional<Function> asked; // none: whatever is current
    std::int32_t level;
    bool inclusive;
    std::optional<Function> state; // none: nothing there
    double start;
    double stop;
    std::int32_t callLevel;
    std::vector<Function> path;
};
const std::vector<DetailsRow> details {
    { "innermost recursion", A, 35, std::nullopt, -1, false, Solve, 30, 40, 4, { Main, Solve, Solve, Solve } },
    { "outer recursion, whole call", A, 35, Solve, 2, true, Solve, 10, 60, 2, { Main, Solve } },
    { "middle recursion, whole call", A, 35, Solve, 3, true, Solve, 20, 45, 3, { Main, Solve, Solve } },
    { "main between calls", A, 65, std::nullopt, -1, false, Main, 60, 70, 1, { Main } },
    { "other process", C, 20, std::nullopt, -1, false, Write, 10, 30, 2, { Main, Write } },
    { "thread recursion", B, 42, std::nullopt, -1, false, Solve, 40, 45, 1, { Solve } },
    { "before the thread's first call", B, 10, std::nullopt, -1, false, std::nullopt, 0, 0, -1, {} },
};

// Call-level timeline over [0, 100] in 20 columns of 5 ticks, every frame
// of the path drawn at its level (level 1 the outermost; level 0, the root
// frame, holds no function). Each level of a column shows the first
// function seen on it within the column, the stack that runs into the
// column included: a call [a, b) covers the columns a/5 to b/5, the column
// of its leave too. Runs of (function, first column), -1 where the level
// is empty; a level starts with (-1, 0) when it is first needed.
using LevelRuns = std::vector<std::vector<std::pair<std::optional<Function>, std::uint32_t>>>;
const std::map<Place, LevelRuns> callLevels {
    { A,
        { { { std::nullopt, 0 }, { Main, 0 } },
            { { std::nullopt, 0 }, { Solve, 2 }, { std::nullopt, 13 }, { Write, 14 }, { std::nullopt, 17 } },
            { { std::nullopt, 0 }, { Solve, 4 }, { std::nullopt, 10 } },
            { { std::nullopt, 0 }, { Solve, 6 }, { std::nullopt, 9 } } } },
    { B,
        { { { std::nullopt, 0 }, { Solve, 4 }, { std::nullopt, 10 } },
            { { std::nullopt, 0 }, { Solve, 6 }, { std::nullopt, 9 } } } },
    { C,
        { { { std::nullopt, 0 }, { Main, 0 }, { std::nullopt, 19 } },
            { { std::nullopt, 0 }, { Write, 2 }, { std::nullopt, 7 }, { Solve, 8 }, { std::nullopt, 17 } },
            { { std::nullopt, 0 }, { Solve, 12 }, { std::nullopt, 15 } } } },
    { D, { { { std::nullopt, 0 }, { Write, 2 }, { std::nullopt, 5 } } } },
};

// The call tree of all locations over [0, 100]: one node per call path, in
// pre-order with children by ascending function; per node the range over
// the locations that have the path and their number. The root counts the
// locations; a path that some of them lack was called 0 times there, so
// here, where no path reaches all four, every minimum of invocations is 0.
struct TreeRow {
    std::uint32_t depth;
    std::optional<Function> function;
    std::pair<double, double> invocations;
    std::pair<double, double> inclusive;
    std::pair<double, double> exclusive;
    std::uint64_t count;
};
const std::vector<TreeRow> callTree {
    { 1, Main, { 0, 1 }, { 90, 95 }, { 30, 35 }, 2 },
    { 2, Solve, { 0, 1 }, { 40, 50 }, { 25, 30 }, 2 },
    { 3, Solve, { 0, 1 }, { 10, 25 }, { 10, 15 }, 2 },
    { 4, Solve, { 0, 1 }, { 10, 10 }, { 10, 10 }, 1 },
    { 2, Write, { 0, 1 }, { 10, 20 }, { 10, 20 }, 2 },
    { 1, Solve, { 0, 1 }, { 25, 25 }, { 15, 15 }, 1 },
    { 2, Solve, { 0, 1 }, { 10, 10 }, { 10, 10 }, 1 },
    { 1, Write, { 0, 1 }, { 10, 10 }, { 10, 10 }, 1 },
};

// -------------------------------------------------------------- requests

template <typename Payload>
UniParListC withPayload(std::uint32_t command, std::int32_t queryRef, const Payload& payload)
{
    UniParListC list = request(static_cast<Ctp::Command>(command), queryRef);
    list.insert(Ctp::RequestKey::Payload, payload);
    return list;
}

template <typename Reply> Reply answerOf(Client& client, const UniParListC& list)
{
    const UniParListC reply = ask(client, list);
    EXPECT_FALSE(isError(reply)) << "command " << *intAt(list, Ctp::RequestKey::Command) << ": "
                                 << textAt(reply, Ctp::ReplyKey::ErrorMessage);
    return payloadOf<Reply>(reply);
}

// The ids the server gave the fixture's functions and locations.
struct Names {
    std::map<Function, std::int32_t> functions;
    std::map<Place, std::int32_t> places;
    std::map<std::string, std::int32_t> groups;
    // Function id to its group id, as the context tells.
    std::map<std::int32_t, std::int32_t> groupOf;

    std::int32_t of(std::optional<Function> f) const { return f ? functions.at(*f) : -1; }
};

Names namesOf(const Stp::TraceContext& context)
{
    Names names;
    const std::map<std::string, Function> functions { { "main", Main }, { "solve", Solve }, { "write_output", Write } };
    for (const auto& [id, state] : context.states.states) {
        if (const auto f = functions.find(state.name); f != functions.end()) {
            names.functions[f->second] = id;
            names.groupOf[id] = state.group;
        }
    }
    for (const auto& [id, name] : context.states.groups)
        names.groups[name] = id;
    const std::map<std::string, Place> places { { "rank 0 master", A }, { "rank 0 thread", B }, { "rank 1 master", C },
        { "rank 1 thread", D } };
    for (const auto& [token, location] : context.locations.locations) {
        if (const auto p = places.find(location.name); p != places.end())
            names.places[p->second] = token;
    }
    return names;
}

Ctp::StateSummary::ClientRequest window(double start, double stop)
{
    Ctp::StateSummary::ClientRequest request;
    request.startTime = start;
    request.stopTime = stop;
    return request;
}

std::unordered_map<std::int32_t, Ctp::StateStatistics> expectedSummary(
    const FunctionFigures& figures, const std::function<std::int32_t(Function)>& keyOf)
{
    std::unordered_map<std::int32_t, Ctp::StateStatistics> summary;
    for (const auto& [function, f] : figures)
        summary[keyOf(function)] = Ctp::StateStatistics { f.invocations, 0, f.inclusive, f.exclusive };
    return summary;
}

// What the client sees of the fixture with a given number of workers.
struct Answers {
    Names names;
    Ctp::StateSummary::ServerReply summary;
    Ctp::StateSummary::ServerReply groupSummary;
    Ctp::StateSummary::ServerReply filteredSummary;
    std::vector<Ctp::StateDetails::ServerReply> details;
    Ctp::IdleSummary::ServerReply idle;
    Ctp::LocationStateSummary::ServerReply locationSummary;
    Ctp::SummaryTimeline::ServerReply summaryTimeline;
    Ctp::CallLevelTimeline::ServerReply callLevels;
    Stp::CallTree::WorkerReply callTree;
    // Per request kind, the error of a query that names an unknown filter;
    // the last one names the filter above after its removal.
    std::vector<std::pair<std::int64_t, std::string>> unknownFilterErrors;
};

constexpr std::uint32_t unknownFilter = 77;

Answers answersWith(std::uint32_t workers, const fs::path& anchor)
{
    InternalServer server(workers);
    Client client;
    EXPECT_TRUE(client.connect());
    Answers answers;
    [&] {
        const UniParListC open = ask(client, openRequest(anchor.string(), false, 1));
        ASSERT_FALSE(isError(open)) << textAt(open, Ctp::ReplyKey::ErrorMessage);
        const auto opened = answerOf<Stp::TraceContext>(client, request(Ctp::GET_CONTEXT, 2));
        const UniParListC load = ask(client, loadRequest(opened, 3));
        ASSERT_FALSE(isError(load)) << textAt(load, Ctp::ReplyKey::ErrorMessage);
        const auto context = answerOf<Stp::TraceContext>(client, request(Ctp::GET_CONTEXT, 4));
        answers.names = namesOf(context);
        ASSERT_EQ(answers.names.functions.size(), 3u);
        ASSERT_EQ(answers.names.places.size(), 4u);
        std::int32_t queryRef = 10;

        answers.summary = answerOf<Ctp::StateSummary::ServerReply>(
            client, withPayload(Ctp::GET_STATE_SUMMARY, ++queryRef, window(0, 100)));

        // The groups the client builds from the context, that is from the
        // function group file.
        Ctp::StateSummary::ClientRequest grouped = window(0, 100);
        grouped.groupBy = Ctp::StateSummary::GroupBy::FunctionGroup;
        std::map<std::int32_t, std::vector<int>> members;
        for (const auto& [function, group] : answers.names.groupOf)
            members[group].push_back(function);
        for (const auto& [group, functions] : members)
            grouped.grouping.emplace(group, CompressedSet<int>::fromValues(functions));
        answers.groupSummary = answerOf<Ctp::StateSummary::ServerReply>(
            client, withPayload(Ctp::GET_STATE_SUMMARY, ++queryRef, grouped));

        for (const DetailsRow& row : details) {
            Ctp::StateDetails::ClientRequest request;
            request.location = answers.names.places.at(row.place);
            request.state = answers.names.of(row.asked);
            request.timestamp = row.time;
            request.callLevel = row.level;
            request.useInclusiveTime = row.inclusive;
            answers.details.push_back(answerOf<Ctp::StateDetails::ServerReply>(
                client, withPayload(Ctp::GET_STATE_DETAILS, ++queryRef, request)));
        }

        Ctp::IdleSummary::ClientRequest idle;
        idle.startTime = 0;
        idle.stopTime = 100;
        answers.idle
            = answerOf<Ctp::IdleSummary::ServerReply>(client, withPayload(Ctp::GET_IDLE_SUMMARY, ++queryRef, idle));

        Ctp::LocationStateSummary::ClientRequest locationSummary;
        locationSummary.stateSummaryRequest = window(0, 100);
        locationSummary.sumMode = Ctp::SumMode::AccumulatedExclusiveTime;
        locationSummary.minLocationGroupCount = 1;
        locationSummary.maxLocationGroupCount = 2;
        answers.locationSummary = answerOf<Ctp::LocationStateSummary::ServerReply>(
            client, withPayload(Ctp::GET_LOCATION_STATE_SUMMARY, ++queryRef, locationSummary));

        Ctp::SummaryTimeline::ClientRequest summaryTimeline;
        summaryTimeline.stateSummaryRequest = window(0, 100);
        summaryTimeline.timelineWidth = 4;
        answers.summaryTimeline = answerOf<Ctp::SummaryTimeline::ServerReply>(
            client, withPayload(Ctp::GET_SUMMARY_TIMELINE, ++queryRef, summaryTimeline));

        Ctp::CallLevelTimeline::ClientRequest levels;
        levels.timeline.startTime = 0;
        levels.timeline.stopTime = 100;
        levels.timeline.timelineWidth = 20;
        levels.stateMode = Ctp::StateMode::Inclusive;
        answers.callLevels = answerOf<Ctp::CallLevelTimeline::ServerReply>(
            client, withPayload(Ctp::GET_CALL_LEVEL_TIMELINE, ++queryRef, levels));

        Ctp::CallTree::ClientRequest tree;
        tree.startTime = 0;
        tree.stopTime = 100;
        answers.callTree
            = answerOf<Stp::CallTree::WorkerReply>(client, withPayload(Ctp::GET_CALL_TREE, ++queryRef, tree));

        // A filter on the archive: added, used, removed.
        Ctp::FunctionFilter::AddFilterRequest hideWrite;
        Ctp::FunctionFilter::Rule listed;
        listed.type = 1;
        listed.stateTokens = CompressedSet<int>::fromValues({ answers.names.functions.at(Write) });
        hideWrite.rules = { listed };
        const auto added = answerOf<Ctp::FunctionFilter::FilterReference>(
            client, withPayload(Ctp::ADD_FUNCTION_FILTER, ++queryRef, hideWrite));
        Ctp::StateSummary::ClientRequest hiding = window(0, 100);
        hiding.functionFilterId = added.filterId;
        answers.filteredSummary
            = answerOf<Ctp::StateSummary::ServerReply>(client, withPayload(Ctp::GET_STATE_SUMMARY, ++queryRef, hiding));
        const UniParListC removed = ask(client, withPayload(Ctp::REMOVE_FUNCTION_FILTER, ++queryRef, added));
        EXPECT_FALSE(isError(removed)) << textAt(removed, Ctp::ReplyKey::ErrorMessage);

        // Every query kind that takes a function filter, naming one that
        // was never added; then the removed one.
        Ctp::StateSummary::ClientRequest filtered = window(0, 100);
        filtered.functionFilterId = unknownFilter;
        Ctp::StateDetails::ClientRequest detailsRequest;
        detailsRequest.location = answers.names.places.at(A);
        detailsRequest.timestamp = 35;
        detailsRequest.functionFilterId = unknownFilter;
        idle.functionFilterId = unknownFilter;
        locationSummary.stateSummaryRequest = filtered;
        summaryTimeline.stateSummaryRequest = filtered;
        levels.functionFilterId = unknownFilter;
        tree.functionFilterId = unknownFilter;
        Ctp::StateTimeline::ClientRequest stateTimeline;
        stateTimeline.timeline = windowOver(context, 20);
        stateTimeline.functionFilterId = unknownFilter;
        for (const UniParListC& list : { withPayload(Ctp::GET_STATE_SUMMARY, ++queryRef, filtered),
                 withPayload(Ctp::GET_STATE_DETAILS, ++queryRef, detailsRequest),
                 withPayload(Ctp::GET_IDLE_SUMMARY, ++queryRef, idle),
                 withPayload(Ctp::GET_LOCATION_STATE_SUMMARY, ++queryRef, locationSummary),
                 withPayload(Ctp::GET_SUMMARY_TIMELINE, ++queryRef, summaryTimeline),
                 withPayload(Ctp::GET_CALL_LEVEL_TIMELINE, ++queryRef, levels),
                 withPayload(Ctp::GET_CALL_TREE, ++queryRef, tree),
                 withPayload(Ctp::GET_STATE_TIMELINE, ++queryRef, stateTimeline),
                 withPayload(Ctp::GET_STATE_SUMMARY, ++queryRef, hiding) }) {
            const UniParListC reply = ask(client, list);
            answers.unknownFilterErrors.emplace_back(
                isError(reply) ? intAt(reply, Ctp::ReplyKey::ErrorCode).value_or(-1) : -1,
                textAt(reply, Ctp::ReplyKey::ErrorMessage));
        }
        // The session answers on.
        const auto again = answerOf<Ctp::StateSummary::ServerReply>(
            client, withPayload(Ctp::GET_STATE_SUMMARY, ++queryRef, window(0, 100)));
        EXPECT_EQ(again.summaries, answers.summary.summaries);
    }();
    shutDown(server, client);
    return answers;
}

// ---------------------------------------------------------------- checks

void expectHandTables(const Answers& answers)
{
    const Names& names = answers.names;
    // The group file decided the groups of the functions it names.
    EXPECT_EQ(names.groupOf.at(names.functions.at(Solve)), names.groups.at("Solver"));
    EXPECT_EQ(names.groupOf.at(names.functions.at(Write)), names.groups.at("Output"));
    // The clusters' starting centres are the first two locations.
    ASSERT_LT(names.places.at(A), names.places.at(B));
    ASSERT_LT(names.places.at(B), names.places.at(C));
    ASSERT_LT(names.places.at(C), names.places.at(D));

    const auto byFunction = [&](Function f) { return names.functions.at(f); };
    const auto byGroup = [&](Function f) { return names.groupOf.at(names.functions.at(f)); };
    EXPECT_EQ(answers.summary.summaries, expectedSummary(wholeTrace, byFunction));
    EXPECT_EQ(answers.groupSummary.summaries, expectedSummary(wholeTrace, byGroup));
    EXPECT_EQ(answers.filteredSummary.summaries, expectedSummary(writeHidden, byFunction));

    ASSERT_EQ(answers.details.size(), details.size());
    for (std::size_t k = 0; k < details.size(); ++k) {
        const DetailsRow& row = details[k];
        const Ctp::StateDetails::ServerReply& reply = answers.details[k];
        SCOPED_TRACE(row.what);
        EXPECT_EQ(reply.state, names.of(row.state));
        EXPECT_EQ(reply.startTime, row.start);
        EXPECT_EQ(reply.stopTime, row.stop);
        EXPECT_EQ(reply.callLevel, row.callLevel);
        std::vector<std::int32_t> path;
        for (const Function f : row.path)
            path.push_back(names.functions.at(f));
        EXPECT_EQ(reply.calledStates, path);
        EXPECT_EQ(reply.calledScls, std::vector<std::int32_t>(path.size(), -1));
        EXPECT_TRUE(reply.attributes.empty());
    }

    // Idle time is summed for locations that belong to accelerator streams
    // (a grouping pair in the location table) only; this CPU trace has none,
    // so the reply holds the request and no figures.
    EXPECT_EQ(answers.idle.request.startTime, 0);
    EXPECT_EQ(answers.idle.request.stopTime, 100);
    EXPECT_TRUE(answers.idle.idleSummaries.empty());
    EXPECT_TRUE(answers.idle.locationGroupGpuStreamIds.empty());

    ASSERT_EQ(answers.locationSummary.clusters.size(), clusters.size());
    for (std::size_t k = 0; k < clusters.size(); ++k) {
        std::vector<int> tokens;
        for (const Place p : clusters[k].places)
            tokens.push_back(names.places.at(p));
        std::unordered_map<std::int32_t, Ctp::ValueStatistics> states;
        for (const auto& [function, statistics] : clusters[k].states)
            states[names.functions.at(function)] = statistics;
        EXPECT_EQ(answers.locationSummary.clusters[k].locations, CompressedSet<int>::fromValues(tokens)) << k;
        EXPECT_EQ(answers.locationSummary.clusters[k].stateSummary, states) << k;
    }

    ASSERT_EQ(answers.summaryTimeline.timeline.size(), quarters.size());
    for (std::size_t bin = 0; bin < quarters.size(); ++bin)
        EXPECT_EQ(answers.summaryTimeline.timeline[bin], expectedSummary(quarters[bin], byFunction)) << bin;

    ASSERT_EQ(answers.callLevels.timelines.size(), callLevels.size());
    for (const auto& [place, levels] : callLevels) {
        const auto found = answers.callLevels.timelines.find(names.places.at(place));
        ASSERT_NE(found, answers.callLevels.timelines.end()) << "location " << place;
        std::vector<std::vector<Ctp::CallLevelEntry>> expected;
        for (const auto& runs : levels) {
            expected.emplace_back();
            for (const auto& [function, column] : runs)
                expected.back().push_back(Ctp::CallLevelEntry { names.of(function), column });
        }
        // Level 0 holds no frame.
        ASSERT_FALSE(found->second.callLevels.empty()) << "location " << place;
        const std::vector<std::vector<Ctp::CallLevelEntry>> drawn(
            found->second.callLevels.begin() + 1, found->second.callLevels.end());
        EXPECT_EQ(drawn, expected) << "location " << place;
        EXPECT_TRUE(found->second.samplePositions.empty());
    }

    const std::vector<CallTreeRecord>& nodes = answers.callTree.callTree;
    ASSERT_EQ(nodes.size(), callTree.size() + 1);
    EXPECT_EQ(nodes[0].depth, 0u);
    EXPECT_EQ(nodes[0].state, -1);
    EXPECT_EQ(nodes[0].count, 4u);
    for (std::size_t k = 0; k < callTree.size(); ++k) {
        const TreeRow& row = callTree[k];
        const CallTreeRecord& node = nodes[k + 1];
        EXPECT_EQ(node.depth, row.depth) << k;
        EXPECT_EQ(node.state, names.of(row.function)) << k;
        EXPECT_EQ(node.invocations, (Ctp::ValueRange { row.invocations.first, row.invocations.second })) << k;
        EXPECT_EQ(node.sampleHits, (Ctp::ValueRange { 0, 0 })) << k;
        EXPECT_EQ(node.inclusiveTime, (Ctp::ValueRange { row.inclusive.first, row.inclusive.second })) << k;
        EXPECT_EQ(node.exclusiveTime, (Ctp::ValueRange { row.exclusive.first, row.exclusive.second })) << k;
        EXPECT_EQ(node.count, row.count) << k;
    }

    ASSERT_EQ(answers.unknownFilterErrors.size(), 9u);
    for (std::size_t k = 0; k < answers.unknownFilterErrors.size(); ++k) {
        const auto& [type, text] = answers.unknownFilterErrors[k];
        EXPECT_EQ(type, Ctp::Error::InvalidArgument) << text;
        const std::string id = k + 1 < answers.unknownFilterErrors.size()
            ? std::to_string(unknownFilter)
            : std::to_string(answers.filteredSummary.request.functionFilterId);
        EXPECT_EQ(text.rfind("Unknown function filter " + id, 0), 0u) << text;
    }
}

TEST(Otf2FixtureAnalysis, EveryWorkerCountAnswersTheHandTables)
{
    testsupport::TempDir dir;
    const fs::path anchor = writeFixture(dir.path());
    std::optional<Answers> single;
    for (const std::uint32_t workers : { 1u, 2u, 4u }) {
        SCOPED_TRACE(std::to_string(workers) + " workers");
        const Answers answers = answersWith(workers, anchor);
        expectHandTables(answers);
        if (!single) {
            single = answers;
            continue;
        }
        // Whole replies, requests included, alike for every split.
        EXPECT_EQ(answers.summary, single->summary);
        EXPECT_EQ(answers.groupSummary, single->groupSummary);
        EXPECT_EQ(answers.filteredSummary, single->filteredSummary);
        EXPECT_EQ(answers.details, single->details);
        EXPECT_EQ(answers.idle, single->idle);
        EXPECT_EQ(answers.locationSummary, single->locationSummary);
        EXPECT_EQ(answers.summaryTimeline, single->summaryTimeline);
        EXPECT_EQ(answers.callLevels, single->callLevels);
        EXPECT_EQ(answers.callTree, single->callTree);
    }
}

} // namespace
