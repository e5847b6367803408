// Context replies that do not hold together, as a hostile or broken server
// might send them: each is delivered unsuccessful with a message naming the
// problem, empty, and quickly.

#include "query/MetricTimelineQuery.h"
#include "query/context/ContextDataQuery.h"

#include "serialization/Envelope.h"
#include "serialization/MsgPack.h"
#include "serialization/TraceContext.h"

#include <gtest/gtest.h>

#include <msgpack.hpp>

#include <cctype>
#include <chrono>
#include <cmath>
#include <functional>
#include <limits>
#include <string>
#include <vector>

namespace {

using Wire = Stp::TraceContext;

class Kept : public ContextDataQuery::Receiver {
public:
    void receive(ContextData&& data) override { received.push_back(std::move(data)); }
    std::vector<ContextData> received;
};

BaseQueryData successHeader()
{
    BaseQueryData header;
    header.success = true;
    return header;
}

// A sound wire context: two ranks in one group below a root group.
Wire soundContext()
{
    Wire wire;
    wire.startTime = 0;
    wire.stopTime = 100;
    wire.clockPeriod = 1e-9;
    for (const int id : { 0, 1 })
        wire.locations.locations[id] = { "rank " + std::to_string(id), 0, id, id, {} };
    wire.locationGroups.groups[10] = { "root", 0, -1, {}, { 11 }, {} };
    wire.locationGroups.groups[11] = { "ranks", 0, -1, { 0, 1 }, {}, {} };
    return wire;
}

ContextData receive(const UniParListC& reply, double rangeStart = 0.0, double rangeStop = 0.0)
{
    Kept kept;
    ContextDataQuery query(&kept, false, rangeStart, rangeStop);
    query.receiveReply(UniParListC(reply.serialize(), 0), successHeader());
    EXPECT_EQ(kept.received.size(), 1u);
    return kept.received.empty() ? ContextData() : std::move(kept.received.front());
}

ContextData receive(const Wire& wire)
{
    UniParListC reply(UniParListC::compressedVersion);
    reply.insert(Ctp::ReplyKey::Payload, wire);
    return receive(reply);
}

// A test name from a case's description.
template <typename Info> std::string caseName(const Info& info)
{
    std::string name = info.param.name;
    for (char& c : name)
        if (!std::isalnum(static_cast<unsigned char>(c)))
            c = '_';
    return name;
}

struct HostileCase {
    const char* name;
    std::function<void(Wire&)> spoil;
    const char* expected; // part of the message
};

const std::vector<HostileCase> hostileCases {
    { "group cycle", [](Wire& w) { w.locationGroups.groups[11].subGroups.push_back(10); }, "form a cycle" },
    { "group is its own sub-group", [](Wire& w) { w.locationGroups.groups[11].subGroups.push_back(11); },
        "form a cycle" },
    { "unknown sub-group", [](Wire& w) { w.locationGroups.groups[10].subGroups.push_back(99); },
        "unknown sub-group 99" },
    { "unknown member", [](Wire& w) { w.locationGroups.groups[11].members.push_back(77); }, "unknown member 77" },
    { "unknown parent", [](Wire& w) { w.locations.locations[1].parent = 42; }, "unknown parent 42" },
    { "parent cycle",
        [](Wire& w) {
            w.locations.locations[0].parent = 1;
            w.locations.locations[1].parent = 0;
        },
        "form a cycle" },
    { "unknown representative", [](Wire& w) { w.locations.locations[1].representative = 5; },
        "unknown representative 5" },
    { "megabyte name", [](Wire& w) { w.locations.locations[1].name.assign(1 << 20, 'x'); }, "1048576 bytes long" },
    { "megabyte function name",
        [](Wire& w) {
            w.states.states[3] = { std::string(1 << 20, 'f'), "", -1, -1 };
        },
        "function 3" },
    { "deep group chain",
        [](Wire& w) {
            for (int id = 100; id < 100 + 5000; ++id)
                w.locationGroups.groups[id] = { "g", 0, -1, {}, { id + 1 }, {} };
            w.locationGroups.groups[5100] = { "leaf", 0, -1, {}, {}, {} };
        },
        "nested deeper than 1000 levels" },
    { "NaN start", [](Wire& w) { w.startTime = std::nan(""); }, "start time is not a finite number" },
    { "infinite stop", [](Wire& w) { w.stopTime = std::numeric_limits<double>::infinity(); },
        "stop time is not a finite number" },
    { "reversed range", [](Wire& w) { w.stopTime = -50; }, "lies before the start time" },
    { "NaN marker",
        [](Wire& w) {
            w.markers.occurrences.insert({ std::nan(""), 0.0, -1, 4, "m" });
        },
        "marker of definition 4" },
    { "NaN clock", [](Wire& w) { w.clockPeriod = std::nan(""); }, "clock period" },
};

class HostileContextTest : public ::testing::TestWithParam<HostileCase> { };

TEST_P(HostileContextTest, IsRefusedWithItsReason)
{
    Wire wire = soundContext();
    GetParam().spoil(wire);
    const auto started = std::chrono::steady_clock::now();
    const ContextData context = receive(wire);
    EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(10));
    EXPECT_FALSE(context.success);
    EXPECT_NE(context.message.find(GetParam().expected), std::string::npos) << context.message;
    EXPECT_NE(context.message.find("does not hold together"), std::string::npos) << context.message;
    EXPECT_TRUE(context.processes.isEmpty());
    EXPECT_TRUE(context.locationGroups.isEmpty());
}

INSTANTIATE_TEST_SUITE_P(
    Cases, HostileContextTest, ::testing::ValuesIn(hostileCases), [](const auto& info) { return caseName(info); });

TEST(ContextDataQuery, SoundContextIsDerivedAndWidened)
{
    UniParListC reply(UniParListC::compressedVersion);
    Wire wire = soundContext();
    wire.startTime = 20;
    wire.stopTime = 40;
    reply.insert(Ctp::ReplyKey::Payload, wire);
    const ContextData context = receive(reply, 10.0, 50.0);
    EXPECT_TRUE(context.success) << context.message;
    EXPECT_EQ(context.processIds, (QList<int> { 0, 1 }));
    EXPECT_EQ(context.rangeStartTime, 10.0);
    EXPECT_EQ(context.rangeStopTime, 50.0);
    const ContextData first = receive(reply, 0.0, 0.0);
    EXPECT_EQ(first.rangeStartTime, 0.0);
    EXPECT_EQ(first.rangeStopTime, 40.0);
}

// A name with a zero byte is cut there, as every wire text is.
TEST(ContextDataQuery, NameWithZeroByteIsCut)
{
    Wire wire = soundContext();
    wire.locations.locations[1].name = std::string("rank\0 1", 7);
    const ContextData context = receive(wire);
    EXPECT_TRUE(context.success) << context.message;
    EXPECT_EQ(context.processes.value(1).name, QStringLiteral("rank"));
}

// Payloads whose lists or counts disagree with the record: refused, not
// crashed on.
struct ShapeCase {
    const char* name;
    std::function<void(msgpack::packer<msgpack::sbuffer>&)> pack;
};

const std::vector<ShapeCase> shapeCases {
    { "version of four bytes",
        [](auto& p) {
            p.pack_map(1);
            p.pack(std::string("Version"));
            p.pack_bin(4);
            p.pack_bin_body("\1\2\3\4", 4);
        } },
    { "tags as a map",
        [](auto& p) {
            p.pack_map(1);
            p.pack(std::string("Messages"));
            p.pack_map(1);
            p.pack(std::string("Tags"));
            p.pack_map(1);
            p.pack(1);
            p.pack(2);
        } },
    { "location table keyed by text",
        [](auto& p) {
            p.pack_map(1);
            p.pack(std::string("Locations"));
            p.pack_map(1);
            p.pack(std::string("Locations"));
            p.pack_map(1);
            p.pack(std::string("one"));
            p.pack_map(0);
        } },
    { "integer key at the top",
        [](auto& p) {
            p.pack_map(1);
            p.pack(5);
            p.pack(1);
        } },
    { "clock as text",
        [](auto& p) {
            p.pack_map(1);
            p.pack(std::string("ClockPeriod"));
            p.pack(std::string("fast"));
        } },
};

class MalformedContextTest : public ::testing::TestWithParam<ShapeCase> { };

TEST_P(MalformedContextTest, IsDeliveredUnsuccessful)
{
    msgpack::sbuffer buffer;
    msgpack::packer<msgpack::sbuffer> packer(buffer);
    GetParam().pack(packer);
    UniParListC reply(UniParListC::plainVersion);
    reply.get(Ctp::ReplyKey::Payload).setEncoded(buffer.data(), buffer.size());
    const ContextData context = receive(reply);
    EXPECT_FALSE(context.success);
    EXPECT_NE(context.message.find("could not be read"), std::string::npos) << context.message;
}

INSTANTIATE_TEST_SUITE_P(
    Cases, MalformedContextTest, ::testing::ValuesIn(shapeCases), [](const auto& info) { return caseName(info); });

// Run-form metric timelines are expanded once; counts that do not add up
// to the requested width are refused.
TEST(MetricTimelineQuery, CompletesRunFormTimelines)
{
    Ctp::MetricTimeline::ServerReply reply;
    Ctp::MetricTimeline::Pixel a;
    a.s0 = 1.0;
    Ctp::MetricTimeline::Pixel b;
    b.s0 = 2.0;
    reply.timelines[1].pixels = { a, b };
    reply.timelines[1].positions = { 2, 3 };
    reply.timelines[2].pixels = { a, a, a, a, a };
    MetricTimelineQuery::completeReply(reply, 5);
    EXPECT_EQ(reply.timelines[1].pixels.size(), 5u);
    EXPECT_TRUE(reply.timelines[1].positions.empty());
    const auto once = reply;
    MetricTimelineQuery::completeReply(reply, 5);
    EXPECT_EQ(reply, once);

    reply.timelines[3].pixels = { a };
    reply.timelines[3].positions = { 4000000000u };
    EXPECT_THROW(MetricTimelineQuery::completeReply(reply, 5), std::length_error);
    reply.timelines[3].positions = { 1, 2 };
    EXPECT_THROW(MetricTimelineQuery::completeReply(reply, 5), std::invalid_argument);
}

} // namespace
