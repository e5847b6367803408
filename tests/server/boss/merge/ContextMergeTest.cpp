// Folding the trace contexts of several workers: the same whole context
// whatever the worker count and the order of the replies, the conflicts
// between definitions reported per table, and the header and time rules.

#include "boss/merge/ContextMerge.h"
#include "boss/merge/ReplyMerge.h"

#include "ContextMergeTestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <limits>
#include <numeric>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

namespace {

using namespace contextmergetest;
using Stp::TraceContext;

// Folds the replies in the given order, as a collective call does: from a
// default record, each reply the source of one merge.
Stp::OpenTrace::ReadContextReply fold(
    std::vector<Stp::OpenTrace::ReadContextReply> replies, const std::vector<std::size_t>& order)
{
    Stp::OpenTrace::ReadContextReply merged;
    for (const std::size_t i : order)
        Boss::Merge::merge(merged, std::move(replies[i]));
    return merged;
}

TEST(ContextMergeOrderTest, AnyWorkerCountAndReplyOrderGiveTheWholeContext)
{
    const TraceContext whole = contextPart(0, 1);
    std::map<std::int32_t, std::int32_t> values;
    for (std::int32_t l = 0; l < locationCount; ++l)
        values[l] = 100 + l;
    for (const std::uint32_t workers : { 1u, 2u, 4u }) {
        std::vector<Stp::OpenTrace::ReadContextReply> replies;
        for (std::uint32_t w = 0; w < workers; ++w)
            replies.push_back(replyPart(w, workers));
        std::vector<std::size_t> order(workers);
        std::iota(order.begin(), order.end(), 0);
        do {
            SCOPED_TRACE(testing::Message() << workers << " workers, order " << testing::PrintToString(order));
            const Stp::OpenTrace::ReadContextReply merged = fold(replies, order);
            EXPECT_EQ(merged.context, whole);
            EXPECT_EQ(merged.context.attributes.attributes.at(5),
                (Ctp::Context::Attribute { 7, 0xf, "request", "the request's name" }));
            EXPECT_EQ(merged.locationValues, values);
            EXPECT_EQ(merged.traceFeatures, (std::set<std::int32_t> { 0, 1 }));
            EXPECT_FALSE(merged.isMaster);
        } while (std::next_permutation(order.begin(), order.end()));
    }
}

TEST(ContextMergeOrderTest, AnEmptyTargetTakesTheSourceTablesUnchecked)
{
    // The source holds a location group whose type and members would be
    // refused against a non-empty table: an empty target takes it as it is.
    TraceContext source = contextPart(1, 2);
    source.locationGroups.groups[0].members = { 9 };
    const TraceContext expected = source;
    TraceContext target;
    target.startTime = -1.0;
    Boss::Merge::merge(target, std::move(source), true);
    EXPECT_EQ(target.locationGroups, expected.locationGroups);
    EXPECT_EQ(target.locations, expected.locations);
}

// ---------------------------------------------------------------- conflicts

struct ConflictRow {
    const char* name;
    // Makes the second worker's context differ from the first's.
    std::function<void(TraceContext&)> change;
    // The text of the error, or none when the merge accepts the difference.
    std::optional<std::string> error;
    // For an accepted difference: what the merged context holds.
    std::function<void(const TraceContext&)> check = {};
};

const std::string conflict = "The contexts should not contain conflicting values per key!";

class ContextConflictTest : public testing::TestWithParam<ConflictRow> { };

TEST_P(ContextConflictTest, ConflictingDefinitionsAreReportedPerTable)
{
    const ConflictRow& row = GetParam();
    // The whole context against the second of two workers' parts.
    TraceContext merged;
    Boss::Merge::merge(merged, contextPart(0, 1), true);
    TraceContext second = contextPart(1, 2);
    row.change(second);
    if (!row.error) {
        Boss::Merge::merge(merged, std::move(second), false);
        row.check(merged);
        return;
    }
    try {
        Boss::Merge::merge(merged, std::move(second), false);
        ADD_FAILURE() << "no conflict reported";
    } catch (const std::logic_error& e) {
        EXPECT_EQ(e.what(), *row.error);
    }
}

const double nan = std::numeric_limits<double>::quiet_NaN();

INSTANTIATE_TEST_SUITE_P(Rows, ContextConflictTest,
    testing::Values(ConflictRow { "FunctionMangledName", [](auto& c) { c.states.states[2].mangledName = "_Z5otherv"; },
                        "States: " + conflict },
        ConflictRow { "FunctionGroupName", [](auto& c) { c.states.groups[0] = "MPI"; }, "StateGroups: " + conflict },
        ConflictRow { "LocationName", [](auto& c) { c.locations.locations[3].name = "X"; }, "Locations: " + conflict },
        ConflictRow {
            "LocationParent", [](auto& c) { c.locations.locations[3].parent = 0; }, "Locations: " + conflict },
        ConflictRow { "LocationAttributeValue", [](auto& c) { c.locations.locations[0].attributes[1] = 9.0; },
            "Locations: " + conflict },
        ConflictRow {
            "MessageType", [](auto& c) { c.messages.types[1].messageClass = 2; }, "Message Types: " + conflict },
        ConflictRow { "File", [](auto& c) { c.fileIo.files[1].systemTreeNode = 4; }, "Files: " + conflict },
        ConflictRow { "IoHandle", [](auto& c) { c.fileIo.handles[4].parent = 1; }, "I/O Handles:" + conflict },
        ConflictRow {
            "IoOperation", [](auto& c) { c.fileIo.operationTypes[1].isMeta = true; }, "I/O Operations: " + conflict },
        ConflictRow { "IoParadigm", [](auto& c) { c.fileIo.paradigms[2] = "MPI-IO"; }, "I/O Paradigms: " + conflict },
        ConflictRow { "IoFlag", [](auto& c) { c.fileIo.flags[1] = "create"; }, "I/O Flags: " + conflict },
        ConflictRow { "LocationGroupMembers", [](auto& c) { c.locationGroups.groups[2].members = { 4 }; },
            "Location Groups: " + conflict },
        ConflictRow { "LocationGroupTypes", [](auto& c) { c.locationGroups.groups[0].type = 5; },
            "Location Groups: " + conflict },
        ConflictRow { "LocationGroupAttribute", [](auto& c) { c.locationGroups.groups[0].attributes[2] = 1.0; },
            "Location Groups: " + conflict },
        ConflictRow { "LocationGroupParadigm", [](auto& c) { c.locationGroups.paradigms[1] = "SHMEM"; },
            "Location Group Paradigms: " + conflict },
        ConflictRow { "Counter", [](auto& c) { c.counters.counter[1].unit = "cycles"; }, "Counter: " + conflict },
        ConflictRow {
            "CounterGroup", [](auto& c) { c.counters.group[0] = "software"; }, "Counter Groups: " + conflict },
        ConflictRow { "MarkerDefinition", [](auto& c) { c.markers.definitions[1].severity = 3; },
            "Marker Definitions: " + conflict },
        ConflictRow { "MarkerGroup", [](auto& c) { c.markers.groups[0] = "other"; }, "Marker Groups: " + conflict },
        ConflictRow {
            "SourceFile", [](auto& c) { c.sourceCodeLocations.files[0] = "other.c"; }, "Source Files: " + conflict },
        ConflictRow { "SourceCodeLocation", [](auto& c) { c.sourceCodeLocations.sourceCodeLocations[1].line = 11; },
            "Source Code Locations: " + conflict },
        ConflictRow { "AttributeType", [](auto& c) { c.attributes.attributes[5].type = 3; },
            "Got conflicting attribute types: '7' and '3'!" },
        ConflictRow { "AttributeName", [](auto& c) { c.attributes.attributes[5].name = "reply"; },
            "Got conflicting attribute names: 'request' and 'reply'!" },
        ConflictRow { "AttributeString", [](auto& c) { c.attributes.attributeStrings[1] = "PUT"; },
            "Attribute Strings: " + conflict },
        // What the merge accepts, and which side wins.
        ConflictRow { "LocationType", [](auto& c) { c.locations.locations[0].type = 9; }, std::nullopt,
            [](const TraceContext& c) { EXPECT_EQ(c.locations.locations.at(0).type, 1); } },
        ConflictRow { "LocationGroupTypeNotGiven", [](auto& c) { c.locationGroups.groups[0].type = 0; }, std::nullopt,
            [](const TraceContext& c) { EXPECT_EQ(c.locationGroups.groups.at(0).type, 1); } },
        ConflictRow { "CommunicatorMembers", [](auto& c) { c.communicators[0] = { 1 }; }, std::nullopt,
            [](const TraceContext& c) { EXPECT_EQ(c.communicators.at(0).size(), 8u); } },
        ConflictRow { "CollectiveTypeName", [](auto& c) { c.collectiveTypes[1] = "sync"; }, std::nullopt,
            [](const TraceContext& c) { EXPECT_EQ(c.collectiveTypes.at(1), "barrier"); } },
        ConflictRow { "MessageTagName", [](auto& c) { c.messageTagNames[0] = "zero"; }, std::nullopt,
            [](const TraceContext& c) { EXPECT_EQ(c.messageTagNames.at(0), "default"); } },
        ConflictRow { "TraceTotal", [](auto& c) { c.eventCounts.totalInTrace = 5; }, std::nullopt,
            [](const TraceContext& c) { EXPECT_EQ(c.eventCounts.totalInTrace, 1000u); } },
        ConflictRow { "NewIdsOnly",
            [](auto& c) {
                c.states.states[3] = { "third", "third", 0, -1 };
                c.attributes.usedAttributeStrings[6].insert(1);
            },
            std::nullopt,
            [](const TraceContext& c) {
                EXPECT_EQ(c.states.states.size(), 3u);
                EXPECT_EQ(c.attributes.usedAttributeStrings.at(5),
                    CompressedSet<int>::fromValues({ 0, 1, 2, 3, 4, 5, 6, 7 }));
                EXPECT_EQ(c.attributes.usedAttributeStrings.at(6), CompressedSet<int>::fromValues({ 1 }));
            } }),
    [](const auto& info) { return std::string(info.param.name); });

TEST(ContextConflictTest, NaNValuesConflictWithEachOther)
{
    TraceContext a = contextPart(0, 1);
    TraceContext b = contextPart(0, 1);
    a.locations.locations[0].attributes[1] = nan;
    b.locations.locations[0].attributes[1] = nan;
    EXPECT_THROW(Boss::Merge::merge(a, std::move(b), false), std::logic_error);
}

// ------------------------------------------------------------ header rules

struct TimeRow {
    double targetStart, sourceStart, start;
    double targetStop, sourceStop, stop;
    double targetUnix, sourceUnix, unix;
    bool warned;
};

class ContextTimeTest : public testing::TestWithParam<TimeRow> { };

TEST_P(ContextTimeTest, TheRangeWidensAndTheSmallestRealTimeWins)
{
    const TimeRow& row = GetParam();
    TraceContext target;
    target.startTime = row.targetStart;
    target.stopTime = row.targetStop;
    target.startUnixTime = row.targetUnix;
    TraceContext source;
    source.startTime = row.sourceStart;
    source.stopTime = row.sourceStop;
    source.startUnixTime = row.sourceUnix;
    testing::internal::CaptureStderr();
    Boss::Merge::merge(target, std::move(source), false);
    const std::string warning = testing::internal::GetCapturedStderr();
    EXPECT_EQ(target.startTime, row.start);
    EXPECT_EQ(target.stopTime, row.stop);
    EXPECT_EQ(target.startUnixTime, row.unix);
    EXPECT_EQ(
        warning, row.warned ? "[Warning] Got differing real time stamps from workers. Will use the smallest one!" : "");
}

INSTANTIATE_TEST_SUITE_P(Rows, ContextTimeTest,
    testing::Values(TimeRow { -1, 12.5, 12.5, 7, 9, 9, -1, 1700000000.5, 1700000000.5, false },
        TimeRow { 3, -1, 3, 9, 7, 9, 1700000000.5, -1, 1700000000.5, false },
        TimeRow { 3, 2, 2, -1, -1, -1, 1700000000.5, 1700000000.25, 1700000000.25, true },
        TimeRow { 2, 3, 2, 1, 2, 2, 1700000000.25, 1700000000.5, 1700000000.25, true }));

TEST(ContextHeaderTest, OnlyTheFirstWorkersHeaderIsTaken)
{
    for (const bool copyHeader : { false, true }) {
        SCOPED_TRACE(copyHeader);
        TraceContext target;
        target.creator = "kept";
        target.comments = { "kept" };
        target.traceId = 5;
        target.traceIdLong = "55";
        TraceContext source;
        source.creator = "other";
        source.clockPeriod = 1e-6;
        source.comments = { "one", "two" };
        source.traceId = 0;
        source.traceIdLong = "";
        Boss::Merge::merge(target, std::move(source), copyHeader);
        EXPECT_EQ(target.creator, copyHeader ? "other" : "kept");
        EXPECT_EQ(target.clockPeriod, copyHeader ? 1e-6 : 0.0);
        const std::vector<std::string> comments
            = copyHeader ? std::vector<std::string> { "one", "two" } : std::vector<std::string> { "kept" };
        EXPECT_EQ(target.comments, comments);
        EXPECT_TRUE(!copyHeader || source.comments.empty());
        // A source without trace ids leaves them.
        EXPECT_EQ(target.traceId, 5u);
        EXPECT_EQ(target.traceIdLong, "55");
    }
}

TEST(ContextHeaderTest, TheMasterReplyGivesTheHeaderWhereverItArrives)
{
    Stp::OpenTrace::ReadContextReply merged;
    Stp::OpenTrace::ReadContextReply second = replyPart(1, 2);
    Stp::OpenTrace::ReadContextReply first = replyPart(0, 2);
    Boss::Merge::merge(merged, std::move(second));
    Boss::Merge::merge(merged, std::move(first));
    EXPECT_EQ(merged.context.creator, "generator");
    EXPECT_EQ(merged.context.comments, (std::vector<std::string> { "first", "second" }));
    EXPECT_EQ(merged.context.clockPeriod, 1e-9);
}

TEST(ReadContextReplyTest, LocationValuesKeepTheOwnersValue)
{
    // The target's value stays, unless it is 0: another worker then holds the
    // location's events and its value counts.
    Stp::OpenTrace::ReadContextReply target;
    target.locationValues = { { 1, 10 }, { 3, 0 } };
    Stp::OpenTrace::ReadContextReply source;
    source.locationValues = { { 1, 11 }, { 2, 20 }, { 3, 30 } };
    Boss::Merge::merge(target, std::move(source));
    EXPECT_EQ(target.locationValues, (std::map<std::int32_t, std::int32_t> { { 1, 10 }, { 2, 20 }, { 3, 30 } }));
}

TEST(LoadEventsReplyTest, UnitesFeaturesAndMergesContextsWithoutHeader)
{
    Stp::LoadEvents::WorkerReply target;
    target.traceFeatures = { 1 };
    target.context = contextPart(0, 2);
    Stp::LoadEvents::WorkerReply source;
    source.traceFeatures = { 2 };
    source.context = contextPart(1, 2);
    source.context.creator = "not taken";
    Boss::Merge::merge(target, std::move(source));
    EXPECT_EQ(target.traceFeatures, (std::set<std::int32_t> { 1, 2 }));
    EXPECT_EQ(target.context.creator, "generator");
    EXPECT_EQ(target.context.eventCounts, contextPart(0, 1).eventCounts);
}

TEST(BatchedSummariesTest, TheFirstSummaryOfAFileStays)
{
    std::unordered_map<std::string, int> target { { "a.otf2", 1 }, { "b.otf2", 2 } };
    std::unordered_map<std::string, int> source { { "b.otf2", 3 }, { "c.otf2", 4 } };
    Boss::Merge::mergeTraceSummaries(target, std::move(source));
    EXPECT_EQ(target, (std::unordered_map<std::string, int> { { "a.otf2", 1 }, { "b.otf2", 2 }, { "c.otf2", 4 } }));
}

} // namespace
