// The I/O state timeline (450) and reduced metric timeline (482) queries:
// the request's form, the thinning of repeated I/O states and the
// expansion of metric runs.

#include "query/ReducedMetricTimelineQuery.h"
#include "query/TimelineFileIOStatesQuery.h"

#include "serialization/Command.h"
#include "serialization/Envelope.h"
#include "serialization/MsgPack.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

namespace {

using Ctp::IoStateTimeline::State;

std::vector<std::string> keysOf(const msgpack::object& map)
{
    std::vector<std::string> keys;
    if (map.type != msgpack::type::MAP)
        return keys;
    for (std::uint32_t i = 0; i < map.via.map.size; ++i)
        keys.push_back(map.via.map.ptr[i].key.as<std::string>());
    return keys;
}

TEST(IoStateTimelineCoding, RequestMapsInTheirOrderAndListVersionAsAsked)
{
    Ctp::IoStateTimeline::ClientRequest request;
    request.timeline.startTime = 1.5;
    request.timeline.stopTime = 9.0;
    request.timeline.timelineWidth = 40;
    request.timeline.locationGroups[-4] = CompressedSet<int>::fromValues({ 1, 2, 3 });
    request.handleGroups[7] = CompressedSet<int>::fromValues({ 0, 5 });
    const TimelineFileIOStatesQuery query(nullptr, request);
    EXPECT_TRUE(query.isCacheable());
    for (const bool compress : { true, false }) {
        const UniParListC list = query.writeRequest(compress);
        EXPECT_EQ(list.version(), compress ? UniParListC::compressedVersion : UniParListC::plainVersion);
        EXPECT_EQ(list.find<std::uint32_t>(Ctp::RequestKey::Command), 450u);
        const MsgPack& body = dynamic_cast<const MsgPack&>(list.at(Ctp::RequestKey::Payload));
        EXPECT_EQ(keysOf(body.object()), (std::vector<std::string> { "Timeline", "HandleGroups", "Filter" }));
        EXPECT_EQ(keysOf(body.object().via.map.ptr[0].val),
            (std::vector<std::string> { "StartTime", "StopTime", "TimelineWidth", "LocationGroups" }));
        EXPECT_EQ(body.as<Ctp::IoStateTimeline::ClientRequest>(), request);
    }
}

State state(std::uint32_t start, std::int32_t handle)
{
    State s;
    s.start = start;
    s.location = 0;
    s.handle = handle;
    return s;
}

struct ThinRow {
    const char* name;
    std::vector<State> states;
    std::vector<State> kept;
};

class IoStateThinning : public testing::TestWithParam<ThinRow> { };

TEST_P(IoStateThinning, DropsRepeatsButKeepsTheLastRecord)
{
    std::vector<State> states = GetParam().states;
    TimelineFileIOStatesQuery::thinOut(states);
    EXPECT_EQ(states, GetParam().kept);
}

const State a = state(0, 1);
const State b = state(0, 2);
const State c = state(3, 1);

INSTANTIATE_TEST_SUITE_P(Rows, IoStateThinning,
    testing::Values(ThinRow { "Empty", {}, {} }, ThinRow { "One", { a }, { a } },
        ThinRow { "TwoEqual", { a, a }, { a, a } }, ThinRow { "ThreeEqual", { a, a, a }, { a, a } },
        ThinRow { "RunThenOtherThenFirst", { a, a, a, b, a }, { a, b, a } },
        ThinRow { "DistinctStarts", { a, c }, { a, c } }, ThinRow { "RepeatBetween", { a, c, c, c, b }, { a, c, b } }),
    [](const testing::TestParamInfo<ThinRow>& info) { return std::string(info.param.name); });

// Replies as the connection hands them over: header, then the payload.
template <typename Query> typename Query::Data received(Query& query, const UniParListC& reply)
{
    struct Keeper : Query::Receiver {
        void receive(typename Query::Data&& data) override { kept.push_back(std::move(data)); }
        std::vector<typename Query::Data> kept;
    } keeper;
    Query asked(&keeper, query.request());
    BaseQueryData header;
    header.success = true;
    asked.receiveReply(reply, header);
    EXPECT_EQ(keeper.kept.size(), 1u);
    return keeper.kept.empty() ? typename Query::Data {} : std::move(keeper.kept.front());
}

TEST(IoStateTimelineCoding, ReplyRowsAreThinnedBeforeDelivery)
{
    Ctp::IoStateTimeline::ClientRequest request;
    request.timeline.timelineWidth = 10;
    TimelineFileIOStatesQuery query(nullptr, request);
    Ctp::IoStateTimeline::ServerReply record;
    record.timelines[3].states = { a, a, a, b, a };
    record.timelines[4].states = { a, a, a };
    record.flags = { { 2, 5 } };
    UniParListC reply;
    reply.insert(Ctp::ReplyKey::Payload, record);
    const TimelineFileIOStatesData data = received(query, reply);
    ASSERT_TRUE(data.success) << data.message;
    EXPECT_EQ(data.timelines.at(3).states, (std::vector<State> { a, b, a }));
    EXPECT_EQ(data.timelines.at(4).states, (std::vector<State> { a, a }));
    EXPECT_EQ(data.flags, record.flags);
}

TEST(ReducedMetricTimelineCoding, RunsAreExpandedAndDenseRowsKept)
{
    Ctp::ReducedMetricTimeline::ClientRequest request;
    request.metricTimeline.timeline.timelineWidth = 6;
    ReducedMetricTimelineQuery query(nullptr, request);
    Ctp::ReducedMetricTimeline::ServerReply record;
    record.timelines[0].values = { 7.5, 1.0, 4.0 };
    record.timelines[0].positions = { 2, 1, 3 };
    record.timelines[1].values = { 1, 2, 3, 4, 5, 6 };
    UniParListC reply;
    reply.insert(Ctp::ReplyKey::Payload, record);
    const ReducedMetricTimelineData data = received(query, reply);
    ASSERT_TRUE(data.success) << data.message;
    EXPECT_EQ(data.timelines.at(0).values, (std::vector<double> { 7.5, 7.5, 1.0, 4.0, 4.0, 4.0 }));
    EXPECT_TRUE(data.timelines.at(0).positions.empty());
    EXPECT_EQ(data.timelines.at(1).values, record.timelines[1].values);

    // Completing an expanded reply again changes nothing.
    Ctp::ReducedMetricTimeline::ServerReply again = data;
    ReducedMetricTimelineQuery::completeReply(again, 6);
    EXPECT_EQ(again.timelines, data.timelines);
}

} // namespace
