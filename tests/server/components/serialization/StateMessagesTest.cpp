#include "server/components/serialization/WireBuilder.h"

#include "serialization/StateMessages.h"

#include <gtest/gtest.h>

#include <functional>
#include <limits>

using serialization::encode;
using wiretest::decodeAs;
using wiretest::decodeInto;
using wiretest::hex;
using wiretest::hexOf;
using wiretest::roundTrip;
using wiretest::W;

namespace {

constexpr double largest = std::numeric_limits<double>::max();

CompressedSet<int> ids(std::vector<int> bounds)
{
    return CompressedSet<int>::fromTupleList(bounds);
}

std::vector<std::string> keysOf(const std::string& bytes)
{
    const msgpack::object_handle handle = msgpack::unpack(bytes.data(), bytes.size());
    const msgpack::object& o = handle.get();
    std::vector<std::string> keys;
    if (o.type != msgpack::type::MAP)
        return keys;
    for (std::uint32_t i = 0; i < o.via.map.size; ++i)
        keys.emplace_back(o.via.map.ptr[i].key.via.str.ptr, o.via.map.ptr[i].key.via.str.size);
    return keys;
}

template <typename T> std::vector<std::string> keysOf(const T& record)
{
    return keysOf(encode(record));
}

Ctp::StateSummary::ClientRequest sampleSummaryRequest()
{
    Ctp::StateSummary::ClientRequest r;
    r.startTime = 1.5;
    r.stopTime = 9.0;
    r.locations = ids({ 0, 7 });
    r.groupBy = Ctp::StateSummary::GroupBy::AttributeValue;
    r.functionFilterId = 4294967295u;
    r.stateFilter = ids({ 3, 3 });
    r.groupFilter = ids({ -4, -2 });
    r.grouping[1] = ids({ 10, 12 });
    r.grouping[-1] = CompressedSet<int>();
    r.attribute = 6;
    r.eventMode = -2;
    return r;
}

Ctp::StateStatistics stats(std::uint64_t invocations, std::uint64_t hits, double incl, double excl)
{
    return Ctp::StateStatistics { invocations, hits, incl, excl };
}

} // namespace

TEST(StateMessages, PositionalRecordsHaveTheirWireOrder)
{
    EXPECT_EQ(hexOf(stats(2, 5, 1.0, 0.5)), hex(W::a({ 5, 2, 1.0, 0.5 }).bytes()));
    EXPECT_EQ(decodeAs<Ctp::StateStatistics>(W::a({ 5, 2 })), stats(2, 5, 0.0, 0.0));
    EXPECT_EQ(decodeAs<Ctp::StateStatistics>(W::a({ 0, 0, 1, -2 })), stats(0, 0, 1.0, -2.0));

    EXPECT_EQ(hexOf(Ctp::StateTimelineEntry { -1, 7 }), "92 FF 07");
    EXPECT_EQ(hexOf(Ctp::CallLevelEntry { -1, 7 }), "92 07 FF");
    EXPECT_EQ(decodeAs<Ctp::CallLevelEntry>(W::a({ 4 })), (Ctp::CallLevelEntry { -1, 4 }));
    EXPECT_EQ(decodeAs<Ctp::StateTimelineEntry>(W::a({ 4 })), (Ctp::StateTimelineEntry { 4, 0 }));

    EXPECT_EQ(decodeAs<Ctp::IdleSummaryKey>(W::a({ 7 })), (Ctp::IdleSummaryKey { 7, 0, 0 }));
    EXPECT_EQ(hexOf(Ctp::IdleSummaryKey { -1, 2, 3 }), "93 FF 02 03");

    // A cluster figure of one element sets the minimum only.
    EXPECT_EQ(decodeAs<Ctp::ValueStatistics>(W::a({ 3 })), (Ctp::ValueStatistics { 3.0, -largest, 0.0, 0 }));
}

TEST(StateMessages, KeyOrdersAndSpellings)
{
    EXPECT_EQ(keysOf(Ctp::StateSummary::ClientRequest {}),
        (std::vector<std::string> { "StartTime", "StopTime", "Locations", "GroupBy", "Attribute", "FunctionFilterId",
            "StateFilter", "GroupFilter", "Grouping", "EventMode" }));
    EXPECT_EQ(keysOf(Ctp::StateSummary::ServerReply {}), (std::vector<std::string> { "Request", "Summaries" }));
    EXPECT_EQ(keysOf(Ctp::StateTimeline::ClientRequest {}),
        (std::vector<std::string> { "Timeline", "FunctionFilterID", "EventMode" }));
    EXPECT_EQ(keysOf(Ctp::StateTimeline::ServerReply {}), (std::vector<std::string> { "Request", "Timelines" }));
    EXPECT_EQ(keysOf(Stp::StateTimeline::WorkerReply {}), (std::vector<std::string> { "Request", "Timelines" }));
    EXPECT_EQ(keysOf(Ctp::StateDetails::ClientRequest {}),
        (std::vector<std::string> {
            "Location", "State", "Timestamp", "CallLevel", "UseInclusiveTime", "FunctionFilterID", "EventMode" }));
    EXPECT_EQ(keysOf(Ctp::StateDetails::ServerReply {}),
        (std::vector<std::string> { "Request", "Location", "State", "SourceCodeLocation", "CallLevel", "StartTime",
            "StopTime", "CalledStates", "CalledScls", "Attributes" }));
    EXPECT_EQ(keysOf(Ctp::IdleSummary::ClientRequest {}),
        (std::vector<std::string> { "StartTime", "StopTime", "FunctionFilterId", "EventMode", "LocationSelection" }));
    EXPECT_EQ(keysOf(Ctp::IdleSummary::ServerReply {}),
        (std::vector<std::string> { "Request", "IdleSummaries", "LocationGroupGpuStreamIds" }));
    EXPECT_EQ(keysOf(Ctp::IdleTimes {}), (std::vector<std::string> { "IdleTime", "TotalTime" }));
    EXPECT_EQ(keysOf(Ctp::LocationStateSummary::ClientRequest {}),
        (std::vector<std::string> {
            "StateSummaryRequest", "SumMode", "MinLocationGroupCount", "MaxLocationGroupCount", "MaxNumberOfStates" }));
    EXPECT_EQ(keysOf(Ctp::LocationStateSummary::ServerReply {}), (std::vector<std::string> { "Request", "Clusters" }));
    EXPECT_EQ(
        keysOf(Ctp::LocationStateSummary::Cluster {}), (std::vector<std::string> { "Locations", "StateSummary" }));
    EXPECT_EQ(keysOf(Ctp::SummaryTimeline::ClientRequest {}),
        (std::vector<std::string> {
            "StateSummaryRequest", "TimelineWidth", "SumMode", "MaxNumberOfFunctions", "FunctionGrouping" }));
    EXPECT_EQ(keysOf(Ctp::SummaryTimeline::ServerReply {}), (std::vector<std::string> { "Timeline", "Request" }));
    EXPECT_EQ(keysOf(Ctp::CallLevelTimeline::ClientRequest {}),
        (std::vector<std::string> { "Timeline", "StateMode", "EventMode", "FunctionFilterID" }));
    EXPECT_EQ(
        keysOf(Ctp::CallLevelTimeline::Timeline {}), (std::vector<std::string> { "CallLevels", "SamplePositions" }));
    EXPECT_EQ(keysOf(Ctp::CallLevelTimeline::ServerReply {}), (std::vector<std::string> { "Timelines", "Request" }));
    EXPECT_EQ(
        keysOf(
            Stp::BaseTimeline::WorkerReply<Ctp::CallLevelTimeline::Timeline, Ctp::CallLevelTimeline::ClientRequest> {}),
        (std::vector<std::string> { "Timelines", "Request" }));
}

TEST(StateMessages, StateSummaryRequestBytes)
{
    Ctp::StateSummary::ClientRequest r;
    r.grouping[2] = ids({ 1, 1 });
    const W set = W::m({ { "Ranges", W::a() } });
    const W full = W::m({ { "Ranges", W::a({ W::a({ std::int64_t { -2147483648LL }, 2147483647 }) }) } });
    const W expected = W::m({ { "StartTime", 0.0 }, { "StopTime", 0.0 }, { "Locations", full }, { "GroupBy", 0 },
        { "Attribute", -1 }, { "FunctionFilterId", 0 }, { "StateFilter", set }, { "GroupFilter", set },
        { "Grouping", W::m({ { 2, W::m({ { "Ranges", W::a({ W::a({ 1, 1 }) }) } }) } }) }, { "EventMode", 0 } });
    EXPECT_EQ(hexOf(r), hex(expected.bytes()));
}

TEST(StateMessages, DefaultsFromEmptyMaps)
{
    const auto summary = decodeAs<Ctp::StateSummary::ClientRequest>(W::m());
    EXPECT_EQ(summary, Ctp::StateSummary::ClientRequest {});
    EXPECT_EQ(summary.locations, serialization::fullSet<int>());
    EXPECT_TRUE(summary.stateFilter.isEmpty());
    EXPECT_TRUE(summary.groupFilter.isEmpty());
    EXPECT_EQ(summary.attribute, -1);
    EXPECT_EQ(summary.groupBy, Ctp::StateSummary::GroupBy::Function);
    EXPECT_EQ(summary.eventMode, 0);
    EXPECT_EQ(summary.functionFilterId, 0u);

    EXPECT_EQ(decodeAs<Ctp::IdleSummary::ClientRequest>(W::m()).eventMode, 1);
    EXPECT_EQ(decodeAs<Ctp::IdleSummary::ClientRequest>(W::m()).locationSelection, serialization::fullSet<int>());

    const auto details = decodeAs<Ctp::StateDetails::ServerReply>(W::m({ { "State", 4 }, { "StartTime", 2.0 } }));
    EXPECT_EQ(details.location, -1);
    EXPECT_EQ(details.callLevel, -1);
    EXPECT_EQ(details.state, 4);
    EXPECT_EQ(details.stopTime, 0.0);
    EXPECT_EQ(details.request, Ctp::StateDetails::ClientRequest {});
    EXPECT_EQ(details.request.location, -1);
    EXPECT_FALSE(details.request.useInclusiveTime);

    const auto clusters = decodeAs<Ctp::LocationStateSummary::ClientRequest>(W::m());
    EXPECT_EQ(clusters.sumMode, Ctp::SumMode::AccumulatedExclusiveTime);
    EXPECT_EQ(clusters.minLocationGroupCount, 1u);
    EXPECT_EQ(clusters.maxLocationGroupCount, 10u);
    EXPECT_EQ(clusters.maxNumberOfStates, 16u);

    const auto timeline = decodeAs<Ctp::SummaryTimeline::ClientRequest>(W::m());
    EXPECT_EQ(timeline.maxNumberOfFunctions, 100u);
    EXPECT_EQ(timeline.sumMode, Ctp::SumMode::AccumulatedExclusiveTime);

    const auto callLevels = decodeAs<Ctp::CallLevelTimeline::ClientRequest>(W::m());
    EXPECT_EQ(callLevels.stateMode, Ctp::StateMode::Exclusive);
    EXPECT_EQ(callLevels.timeline.locations, serialization::fullSet<int>());
}

TEST(StateMessages, RoundTripsEveryRecord)
{
    const auto summaryRequest = sampleSummaryRequest();
    EXPECT_EQ(roundTrip(summaryRequest), summaryRequest);

    Ctp::StateSummary::ServerReply summary;
    summary.request = summaryRequest;
    summary.summaries[3] = stats(1, 2, 3.5, 0.25);
    summary.summaries[-7] = stats(0, 0, 0.0, 0.0);
    EXPECT_EQ(roundTrip(summary), summary);

    Ctp::StateTimeline::ServerReply stateTimeline;
    stateTimeline.request.timeline.timelineWidth = 800;
    stateTimeline.request.timeline.locationGroups[1] = ids({ 0, 3 });
    stateTimeline.request.functionFilterId = 2;
    stateTimeline.timelines[1].states = { { -1, 0 }, { 5, 10 }, { -1, 799 } };
    EXPECT_EQ(roundTrip(stateTimeline), stateTimeline);

    Ctp::StateDetails::ServerReply details;
    details.request = { 3, 4, 1.25, 2, true, 7, 1 };
    details.location = 3;
    details.state = 4;
    details.sourceCodeLocation = 11;
    details.callLevel = 2;
    details.startTime = 1.0;
    details.stopTime = 2.0;
    details.calledStates = { 9, 8, 9 };
    details.calledScls = { -1, 4, 4 };
    details.attributes = { { 1, 0.5 }, { -2, 3.0 } };
    EXPECT_EQ(roundTrip(details), details);

    Ctp::IdleSummary::ServerReply idle;
    idle.request.locationSelection = ids({ 1, 4 });
    idle.idleSummaries[{ -1, 2, 3 }] = { 0.5, 2.0 };
    idle.idleSummaries[{ 0, 0, 0 }] = { 0.0, 0.0 };
    idle.locationGroupGpuStreamIds[{ 3, 5 }] = { -1, 2, 3 };
    idle.locationGroupGpuStreamIds[{}] = { 0, 0, 0 };
    EXPECT_EQ(roundTrip(idle), idle);

    Ctp::LocationStateSummary::ServerReply clusters;
    clusters.request.stateSummaryRequest = summaryRequest;
    clusters.request.sumMode = Ctp::SumMode::NumberOfHits;
    clusters.request.maxNumberOfStates = 1048576;
    clusters.clusters.push_back({ ids({ 0, 1 }), { { 3, { 1.0, 4.0, 5.0, 2 } }, { -3, {} } } });
    clusters.clusters.push_back({});
    EXPECT_EQ(roundTrip(clusters), clusters);

    Ctp::SummaryTimeline::ServerReply bins;
    bins.request.stateSummaryRequest = summaryRequest;
    bins.request.timelineWidth = 3;
    bins.request.functionGrouping = { { 1, 2 }, { -5, 2 } };
    bins.timeline = { { { 1, stats(1, 0, 1.0, 1.0) } }, {}, { { 2, stats(0, 3, 0.0, 0.0) } } };
    EXPECT_EQ(roundTrip(bins), bins);

    Ctp::CallLevelTimeline::ServerReply callLevels;
    callLevels.request.timeline.locations = ids({ 2, 2 });
    callLevels.request.stateMode = Ctp::StateMode::Inclusive;
    callLevels.timelines[2].callLevels = { { { 1, 0 }, { -1, 40 } }, {}, { { 7, 3 } } };
    callLevels.timelines[2].samplePositions = { 0, 17, 4294967295u };
    callLevels.timelines[-8] = {};
    EXPECT_EQ(roundTrip(callLevels), callLevels);

    Stp::BaseTimeline::WorkerReply<Ctp::CallLevelTimeline::Timeline, Ctp::CallLevelTimeline::ClientRequest> worker;
    worker.timelines = callLevels.timelines;
    worker.request = callLevels.request;
    EXPECT_EQ(roundTrip(worker), worker);
    EXPECT_EQ(encode(worker), encode(callLevels));
}

TEST(StateMessages, SummariesReadFromTheFirstElement)
{
    using Reply = Ctp::StateSummary::ServerReply;
    Reply reply;
    reply.summaries[1] = stats(1, 1, 1.0, 1.0);
    const std::string tail = W::a({ W::m({ { 1, W::a({ 1, 1, 1.0, 1.0 }) } }) }).bytes();
    const std::string bytes = encode(reply);
    ASSERT_GT(bytes.size(), tail.size());
    EXPECT_EQ(hex(bytes.substr(bytes.size() - tail.size())), hex(tail));

    EXPECT_TRUE(decodeAs<Reply>(W::m({ { "Summaries", W::a() } })).summaries.empty());
    const auto first = decodeAs<Reply>(
        W::m({ { "Summaries", W::a({ W::m({ { 4, W::a({ 1, 2 }) } }), W::m({ { 5, W::a({ 3, 4 }) } }) }) } }));
    ASSERT_EQ(first.summaries.size(), 1u);
    EXPECT_EQ(first.summaries.at(4), stats(2, 1, 0.0, 0.0));
    EXPECT_THROW(decodeAs<Reply>(W::m({ { "Summaries", W::m() } })), msgpack::type_error);
}

TEST(StateMessages, IdleSummaryKeysAreSets)
{
    using Reply = Ctp::IdleSummary::ServerReply;
    const auto reply
        = decodeAs<Reply>(W::m({ { "LocationGroupGpuStreamIds", W::m({ { W::a({ 5, 3, 5 }), W::a({ 1 }) } }) } }));
    ASSERT_EQ(reply.locationGroupGpuStreamIds.size(), 1u);
    EXPECT_EQ(reply.locationGroupGpuStreamIds.begin()->first, (std::set<std::int32_t> { 3, 5 }));
    EXPECT_EQ(reply.locationGroupGpuStreamIds.begin()->second, (Ctp::IdleSummaryKey { 1, 0, 0 }));
    const std::string bytes = encode(reply);
    EXPECT_NE(bytes.find(std::string("\x81\x92\x03\x05\x93\x01\x00\x00", 8)), std::string::npos) << hex(bytes);

    // Idle figures are read from any number kind; an empty map is written.
    const auto times = decodeAs<Reply>(W::m({ { "IdleSummaries",
        W::m({ { W::a({ 1, 2, 3 }), W::m({ { "IdleTime", 2 }, { "TotalTime", W::f32(0.5f) } }) } }) } }));
    EXPECT_EQ(times.idleSummaries.at({ 1, 2, 3 }), (Ctp::IdleTimes { 2.0, 0.5 }));
    EXPECT_EQ(encode(Reply {}).find(std::string("\xADIdleSummaries\x80", 15)) != std::string::npos, true);
}

TEST(StateMessages, RepeatedLocationsAreReadOverEachOther)
{
    // The second entry of location 3 carries only "SamplePositions".
    const auto reply = decodeAs<Ctp::CallLevelTimeline::ServerReply>(W::m({ { "Timelines",
        W::m(
            { { 3, W::m({ { "CallLevels", W::a({ W::a({ W::a({ 0, 5 }) }) }) }, { "SamplePositions", W::a({ 1 }) } }) },
                { 3, W::m({ { "SamplePositions", W::a({ 2, 3 }) } }) } }) } }));
    ASSERT_EQ(reply.timelines.size(), 1u);
    const auto& timeline = reply.timelines.at(3);
    EXPECT_EQ(timeline.callLevels, (std::vector<std::vector<Ctp::CallLevelEntry>> { { { 5, 0 } } }));
    EXPECT_EQ(timeline.samplePositions, (std::vector<std::uint32_t> { 2, 3 }));

    // Either key order reads back the same.
    const W timelines = W::m({ { 0, W::m() } });
    const W request = W::m({ { "StateMode", 0 } });
    EXPECT_EQ(
        decodeAs<Ctp::CallLevelTimeline::ServerReply>(W::m({ { "Timelines", timelines }, { "Request", request } })),
        decodeAs<Ctp::CallLevelTimeline::ServerReply>(W::m({ { "Request", request }, { "Timelines", timelines } })));
}

TEST(StateMessages, IdleSummaryWorkerReplyIsAnArrayOfTwo)
{
    Stp::IdleSummary::WorkerReply reply;
    reply.request.eventMode = 0;
    reply.idleSummaries[{ 1, 1, 1 }] = { 1.0, 3.0 };
    reply.conflicting = true;
    EXPECT_EQ(roundTrip(reply), reply);
    const std::string bytes = encode(reply);
    EXPECT_EQ(bytes.substr(0, 2), "\x92\x83");
    EXPECT_EQ(bytes.back(), '\xC3');

    const auto mapOnly
        = decodeAs<Stp::IdleSummary::WorkerReply>(W::a({ W::m({ { "Request", W::m({ { "EventMode", 2 } }) } }) }));
    EXPECT_FALSE(mapOnly.conflicting);
    EXPECT_EQ(mapOnly.request.eventMode, 2);
    EXPECT_THROW(decodeAs<Stp::IdleSummary::WorkerReply>(W::a({ W::m(), 1 })), msgpack::type_error);
    EXPECT_THROW(decodeAs<Stp::IdleSummary::WorkerReply>(W::m()), msgpack::type_error);
}

TEST(StateMessages, StateTimelineWorkerReplyWireForm)
{
    Stp::StateTimeline::WorkerReply reply;
    Stp::StateTimeline::State segment;
    segment.start = 4;
    segment.weights.entries = { { -1, 2 }, { 7, 1 } };
    segment.weights.sorted = true;
    reply.timelines[3] = { segment };

    const W request = W::m({ { "Timeline",
                                 W::m({ { "StartTime", 0.0 }, { "StopTime", 0.0 }, { "TimelineWidth", 0 },
                                     { "LocationGroups", W::m() } }) },
        { "FunctionFilterID", 0 }, { "EventMode", 0 } });
    // A row is [[segment, ...]], a segment [start, [[[id, weight], ...]]].
    const W expected = W::m({ { "Request", request },
        { "Timelines",
            W::m({ { 3, W::a({ W::a({ W::a({ 4, W::a({ W::a({ W::a({ -1, 2 }), W::a({ 7, 1 }) }) }) }) }) }) } }) } });
    EXPECT_EQ(hexOf(reply), hex(expected.bytes()));
    EXPECT_EQ(roundTrip(reply), reply);

    // The reader flags a pair list sorted only when it is.
    EXPECT_TRUE(roundTrip(reply).timelines.at(3).front().weights.sorted);
    segment.weights.entries = { { 7, 1 }, { -1, 2 } };
    reply.timelines[3] = { segment };
    EXPECT_FALSE(roundTrip(reply).timelines.at(3).front().weights.sorted);

    EXPECT_THROW(decodeAs<Stp::StateTimeline::WorkerReply>(W::m({ { "Timelines", W::m({ { 1, W::m() } }) } })),
        msgpack::type_error);
    EXPECT_THROW(decodeAs<Stp::StateTimeline::WorkerReply>(W::m({ { "Timelines",
                     W::m({ { 1, W::a({ W::a({ W::a({ 0, W::a({ W::a({ W::a({ 1, -2 }) }) }) }) }) }) } }) } })),
        msgpack::type_error);
}

TEST(StateMessages, MalformedInputs)
{
    struct Row {
        const char* name;
        std::function<void()> decode;
    };
    auto as = [](auto record, W input) { return [record, input]() mutable { decodeInto(input, record); }; };
    using namespace Ctp;
    const std::vector<Row> rows = {
        { "352 FunctionFilterId negative", as(StateSummary::ClientRequest {}, W::m({ { "FunctionFilterId", -1 } })) },
        { "352 FunctionFilterId above uint32",
            as(StateSummary::ClientRequest {}, W::m({ { "FunctionFilterId", std::int64_t { 4294967296LL } } })) },
        { "352 GroupBy above int32",
            as(StateSummary::ClientRequest {}, W::m({ { "GroupBy", std::int64_t { 1LL << 31 } } })) },
        { "352 Locations as array", as(StateSummary::ClientRequest {}, W::m({ { "Locations", W::a() } })) },
        { "352 Grouping key as str",
            as(StateSummary::ClientRequest {}, W::m({ { "Grouping", W::m({ { "1", W::m() } }) } })) },
        { "352 Grouping unsorted ranges",
            as(StateSummary::ClientRequest {},
                W::m({ { "Grouping",
                    W::m({ { 1, W::m({ { "Ranges", W::a({ W::a({ 5, 6 }), W::a({ 1, 2 }) }) } }) } }) } })) },
        { "352 statistics hits negative",
            as(StateSummary::ServerReply {}, W::m({ { "Summaries", W::a({ W::m({ { 1, W::a({ -1 }) } }) }) } })) },
        { "352 statistics as map",
            as(StateSummary::ServerReply {}, W::m({ { "Summaries", W::a({ W::m({ { 1, W::m() } }) }) } })) },
        { "353 width negative",
            as(StateTimeline::ClientRequest {}, W::m({ { "Timeline", W::m({ { "TimelineWidth", -1 } }) } })) },
        { "353 state entry as map", as(StateTimeline::Timeline {}, W::m({ { "States", W::a({ W::m() }) } })) },
        { "353 first pixel negative",
            as(StateTimeline::Timeline {}, W::m({ { "States", W::a({ W::a({ 1, -1 }) }) } })) },
        { "353 reply key as str",
            as(StateTimeline::ServerReply {}, W::m({ { "Timelines", W::m({ { "1", W::m() } }) } })) },
        { "354 UseInclusiveTime as 1", as(StateDetails::ClientRequest {}, W::m({ { "UseInclusiveTime", 1 } })) },
        { "354 CalledStates as map", as(StateDetails::ServerReply {}, W::m({ { "CalledStates", W::m() } })) },
        { "354 attribute value as str",
            as(StateDetails::ServerReply {}, W::m({ { "Attributes", W::m({ { 1, "x" } }) } })) },
        { "355 EventMode as float", as(IdleSummary::ClientRequest {}, W::m({ { "EventMode", 1.0 } })) },
        { "355 key element above uint32",
            as(IdleSummary::ServerReply {},
                W::m({ { "IdleSummaries", W::m({ { W::a({ 1, std::int64_t { 4294967296LL } }), W::m() } }) } })) },
        { "355 idle time as str",
            as(IdleSummary::ServerReply {},
                W::m({ { "IdleSummaries", W::m({ { W::a(), W::m({ { "IdleTime", "1" } }) } }) } })) },
        { "355 stream ids key as map",
            as(IdleSummary::ServerReply {}, W::m({ { "LocationGroupGpuStreamIds", W::m({ { W::m(), W::a() } }) } })) },
        { "356 SumMode as str", as(LocationStateSummary::ClientRequest {}, W::m({ { "SumMode", "1" } })) },
        { "356 clusters as map", as(LocationStateSummary::ServerReply {}, W::m({ { "Clusters", W::m() } })) },
        { "356 cluster as array",
            as(LocationStateSummary::ServerReply {}, W::m({ { "Clusters", W::a({ W::a() }) } })) },
        { "356 figure count negative",
            as(LocationStateSummary::Cluster {},
                W::m({ { "StateSummary", W::m({ { 1, W::a({ 1, 2, 3, -4 }) } }) } })) },
        { "357 bin as array", as(SummaryTimeline::ServerReply {}, W::m({ { "Timeline", W::a({ W::a() }) } })) },
        { "357 grouping value as str",
            as(SummaryTimeline::ClientRequest {}, W::m({ { "FunctionGrouping", W::m({ { 1, "2" } }) } })) },
        { "358 StateMode as bool", as(CallLevelTimeline::ClientRequest {}, W::m({ { "StateMode", W::b(true) } })) },
        { "358 call level as map", as(CallLevelTimeline::Timeline {}, W::m({ { "CallLevels", W::a({ W::m() }) } })) },
        { "358 sample position negative",
            as(CallLevelTimeline::Timeline {}, W::m({ { "SamplePositions", W::a({ -1 }) } })) },
        { "358 reply not a map", as(CallLevelTimeline::ServerReply {}, W::a()) },
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        EXPECT_THROW(row.decode(), msgpack::type_error);
    }
}

// The state-timeline request as the client reads it back from a reply:
// number ranges at their limits, groups read over each other, extra keys.
TEST(StateMessages, StateTimelineRequestReadingRules)
{
    using Request = Ctp::StateTimeline::ClientRequest;
    const auto timeline = [](W header) { return W::m({ { "Timeline", std::move(header) } }); };

    EXPECT_EQ(decodeAs<Request>(W::m({ { "EventMode", -1 } })).eventMode, -1);
    EXPECT_THROW(decodeAs<Request>(W::m({ { "FunctionFilterID", -1 } })), msgpack::type_error);
    EXPECT_EQ(decodeAs<Request>(timeline(W::m({ { "TimelineWidth", std::int64_t { 4294967295LL } } })))
                  .timeline.timelineWidth,
        4294967295u);
    EXPECT_THROW(
        decodeAs<Request>(timeline(W::m({ { "TimelineWidth", std::int64_t { 4294967296LL } } }))), msgpack::type_error);
    EXPECT_THROW(decodeAs<Request>(timeline(W::m({ { "StartTime", "5" } }))), msgpack::type_error);
    EXPECT_THROW(decodeAs<Request>(timeline(W::m({ { "LocationGroups", W::a() } }))), msgpack::type_error);
    EXPECT_TRUE(decodeAs<Request>(timeline(W::m({ { "StartTime", 1.0 } }))).timeline.locationGroups.empty());

    // The same group twice: the second value's ranges replace the first's.
    const auto twice = decodeAs<Request>(timeline(W::m({ { "LocationGroups",
        W::m({ { 4, W::m({ { "Ranges", W::a({ W::a({ 0, 1 }) }) } }) },
            { 4, W::m({ { "Ranges", W::a({ W::a({ 7, 9 }) }) } }) } }) } })));
    ASSERT_EQ(twice.timeline.locationGroups.size(), 1u);
    EXPECT_EQ(twice.timeline.locationGroups.at(4).toTupleList(), (std::vector<int> { 7, 9 }));

    // Unknown keys are ignored; a key given twice keeps its first value.
    const auto extra = decodeAs<Request>(
        W::m({ { "Unknown", W::a({ 1, 2 }) }, { "EventMode", 2 }, { "EventMode", 5 }, { "FunctionFilterID", 3 } }));
    EXPECT_EQ(extra.eventMode, 2);
    EXPECT_EQ(extra.functionFilterId, 3u);
}

// Only the device whose stream set is exactly the one asked for answers.
TEST(StateMessages, IdleSummaryLookupMatchesWholeStreamSets)
{
    Ctp::IdleSummary::ServerReply reply;
    reply.locationGroupGpuStreamIds
        = { { { 1, 2 }, Ctp::IdleSummaryKey { 0, 0, 5 } }, { { 7 }, Ctp::IdleSummaryKey { 0, 0, 9 } } };
    reply.idleSummaries = { { Ctp::IdleSummaryKey { 0, 0, 5 }, Ctp::IdleTimes { 3.0, 12.0 } } };

    const std::optional<Ctp::IdleTimes> device = reply.find({ 1, 2 });
    ASSERT_TRUE(device);
    EXPECT_EQ(device->idleTime, 3.0);
    EXPECT_EQ(device->totalTime, 12.0);
    for (const std::set<std::int32_t>& streams : std::vector<std::set<std::int32_t>> { { 1 }, { 1, 2, 3 }, {}, { 7 } })
        EXPECT_FALSE(reply.find(streams)) << streams.size() << " streams";
}
