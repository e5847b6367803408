// The metric histogram reply and the load-warning table on the wire: what
// a reader makes of short, empty and malformed input, and the order in
// which the table is written.

#include "serialization/MetricHistogramMessages.h"
#include "serialization/MetricPixel.h"
#include "serialization/WarningTable.h"

#include <gtest/gtest.h>

#include <msgpack.hpp>

#include <functional>
#include <limits>
#include <string>

namespace {

using PackFn = std::function<void(msgpack::packer<msgpack::sbuffer>&)>;

std::string packed(const PackFn& pack)
{
    msgpack::sbuffer buffer;
    msgpack::packer<msgpack::sbuffer> pk(buffer);
    pack(pk);
    return std::string(buffer.data(), buffer.size());
}

void key(msgpack::packer<msgpack::sbuffer>& pk, const std::string& text)
{
    pk.pack_str(static_cast<std::uint32_t>(text.size()));
    pk.pack_str_body(text.data(), static_cast<std::uint32_t>(text.size()));
}

TEST(MetricHistogramReplyTest, AReplyWithoutRequestReadsTheDefaultRequest)
{
    Stp::MetricHistogram::WorkerReply reply;
    serialization::decode(packed([](auto& pk) {
        pk.pack_map(1);
        key(pk, "Frequencies");
        pk.pack_array(3);
        pk.pack_uint64(1);
        pk.pack_uint64(0);
        pk.pack_uint64(7);
    }),
        reply);
    EXPECT_EQ(reply.request.binCount, 1u);
    EXPECT_EQ(reply.request.minimumValue, std::numeric_limits<double>::lowest());
    EXPECT_EQ(reply.request.maximumValue, std::numeric_limits<double>::max());
    EXPECT_TRUE(reply.request.metricExpression.empty());
    EXPECT_EQ(reply.request.locationSelection, serialization::fullSet<int>());
    EXPECT_EQ(reply.frequencies, (std::vector<std::uint64_t> { 1, 0, 7 }));
}

TEST(MetricHistogramReplyTest, EmptyOrAbsentFrequenciesReadAsNoBins)
{
    for (const bool present : { true, false }) {
        Stp::MetricHistogram::WorkerReply reply;
        serialization::decode(packed([present](auto& pk) {
            pk.pack_map(present ? 1 : 0);
            if (present) {
                key(pk, "Frequencies");
                pk.pack_array(0);
            }
        }),
            reply);
        EXPECT_TRUE(reply.frequencies.empty()) << present;
    }
}

TEST(MetricHistogramReplyTest, MalformedFrequenciesAreRefused)
{
    const std::vector<std::pair<std::string, PackFn>> rows = {
        { "negative count",
            [](auto& pk) {
                pk.pack_map(1);
                key(pk, "Frequencies");
                pk.pack_array(1);
                pk.pack_int64(-1);
            } },
        { "not an array",
            [](auto& pk) {
                pk.pack_map(1);
                key(pk, "Frequencies");
                pk.pack_uint64(3);
            } },
        { "not a map", [](auto& pk) { pk.pack_array(0); } },
        { "bin count negative",
            [](auto& pk) {
                pk.pack_map(1);
                key(pk, "Request");
                pk.pack_map(1);
                key(pk, "BinCount");
                pk.pack_int64(-4);
            } },
    };
    for (const auto& [name, pack] : rows) {
        Stp::MetricHistogram::WorkerReply reply;
        EXPECT_THROW(serialization::decode(packed(pack), reply), msgpack::type_error) << name;
    }
}

TEST(MetricHistogramReplyTest, RoundTripKeepsEveryMember)
{
    Stp::MetricHistogram::WorkerReply reply;
    reply.request.startTime = 1.5;
    reply.request.stopTime = 9.0;
    reply.request.locationSelection = CompressedSet<int>::fromValues({ 1, 2, 3, 9 });
    reply.request.minimumValue = -2.0;
    reply.request.maximumValue = 2.0;
    reply.request.binCount = 4;
    reply.request.metricExpression = "a + b";
    reply.frequencies = { 1, 2, 3, std::numeric_limits<std::uint64_t>::max() };
    Stp::MetricHistogram::WorkerReply back;
    serialization::decode(serialization::encode(reply), back);
    EXPECT_EQ(back, reply);
}

TEST(WarningTableWireTest, AnEmptyTableIsAnArrayHoldingAnEmptyMap)
{
    const WarningTable empty;
    EXPECT_EQ(serialization::encode(empty), std::string("\x91\x80", 2));
    WarningTable back;
    back[1]["x"].count = 1;
    serialization::decode(std::string("\x91\x80", 2), back);
    EXPECT_TRUE(back.empty());
}

TEST(WarningTableWireTest, DetailsOfOneTimeAreOrderedByDescription)
{
    WarningTable table;
    WarningEntry& entry = table[-3]["Undefined"];
    entry.count = 3;
    entry.details.insert({ 2.0, "b" });
    entry.details.insert({ 2.0, "a" });
    entry.details.insert({ 1.0, "z" });
    table[5]["Other"].count = 1;

    const msgpack::object_handle handle
        = msgpack::unpack(serialization::encode(table).data(), serialization::encode(table).size());
    const msgpack::object& root = handle.get();
    ASSERT_EQ(root.type, msgpack::type::ARRAY);
    ASSERT_EQ(root.via.array.size, 1u);
    const msgpack::object_map& types = root.via.array.ptr[0].via.map;
    ASSERT_EQ(types.size, 2u);
    EXPECT_EQ(types.ptr[0].key.as<int>(), -3);
    EXPECT_EQ(types.ptr[1].key.as<int>(), 5);
    const msgpack::object& written = types.ptr[0].val.via.map.ptr[0].val;
    ASSERT_EQ(written.via.array.size, 3u);
    EXPECT_EQ(written.via.array.ptr[0].as<std::uint64_t>(), 3u);
    EXPECT_EQ(written.via.array.ptr[1].as<std::uint64_t>(), 10u);
    const msgpack::object_array& details = written.via.array.ptr[2].via.array;
    ASSERT_EQ(details.size, 3u);
    std::vector<std::string> order;
    for (std::uint32_t i = 0; i < details.size; ++i)
        order.push_back(details.ptr[i].via.map.ptr[1].val.as<std::string>());
    EXPECT_EQ(order, (std::vector<std::string> { "z", "a", "b" }));

    WarningTable back;
    serialization::decode(serialization::encode(table), back);
    EXPECT_EQ(back, table);
}

TEST(MetricPixelWireTest, KeysInOrderAndAnEmptyMapReadsTheDefaults)
{
    Ctp::MetricTimeline::Pixel pixel;
    pixel.s0 = 1.0;
    pixel.s1 = 2.0;
    pixel.ss = { 1.0, 2.0, 3.0, 2 };
    pixel.is = { 1.0, 2.0, 3.0, 2 };
    pixel.minL = CompressedSet<int>::fromValues({ 4 });
    pixel.maxL = CompressedSet<int>::fromValues({ 5, 6 });
    pixel.maxS = 0.5;
    const std::string bytes = serialization::encode(pixel);
    const msgpack::object_handle handle = msgpack::unpack(bytes.data(), bytes.size());
    const msgpack::object_map& map = handle.get().via.map;
    std::vector<std::string> keys;
    for (std::uint32_t i = 0; i < map.size; ++i)
        keys.push_back(map.ptr[i].key.as<std::string>());
    EXPECT_EQ(keys, (std::vector<std::string> { "S0", "S1", "SS", "IS", "MinL", "MaxL", "MaxS" }));
    Ctp::MetricTimeline::Pixel back;
    serialization::decode(bytes, back);
    EXPECT_EQ(back, pixel);

    Ctp::MetricTimeline::Pixel empty;
    serialization::decode(std::string("\x80", 1), empty);
    EXPECT_EQ(empty.s0, std::numeric_limits<double>::infinity());
    EXPECT_EQ(empty.s1, -std::numeric_limits<double>::infinity());
    EXPECT_EQ(empty.is.count, 0u);
    EXPECT_TRUE(empty.minL.isEmpty());
}

} // namespace
