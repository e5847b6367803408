#include "server/components/serialization/WireTestSupport.h"

#include "serialization/CompressedMsgPack.h"
#include "serialization/MsgPack.h"
#include "serialization/SerializationException.h"
#include "serialization/WireLimits.h"
#include "serialization/ZonePool.h"

#include <gtest/gtest.h>
#include <lz4.h>

#include <climits>
#include <functional>
#include <memory>
#include <thread>
#include <typeinfo>
#include <utility>
#include <vector>

namespace {

std::vector<char> encode(const UniParInterface& value)
{
    std::vector<char> out;
    const std::size_t written = value.serialize(out);
    EXPECT_EQ(written, out.size());
    return out;
}

// --------------------------------------------------------------- setters

struct SetterRow {
    const char* name;
    std::function<void(MsgPack&)> set;
    std::vector<char> expected;
};

class SetterEncoding : public ::testing::TestWithParam<SetterRow> { };

TEST_P(SetterEncoding, WritesExpectedBytesAndReadsBack)
{
    const SetterRow& row = GetParam();
    MsgPack value;
    row.set(value);
    const std::vector<char> encoded = encode(value);
    EXPECT_EQ(hex(encoded), hex(row.expected));

    std::size_t pos = 0;
    MsgPack decoded(encoded, pos);
    EXPECT_EQ(pos, encoded.size());
    EXPECT_TRUE(decoded.equals(value));
    EXPECT_TRUE(value.equals(decoded));
}

INSTANTIATE_TEST_SUITE_P(MsgPackSetters, SetterEncoding,
    ::testing::Values(SetterRow { "nil", [](MsgPack&) {}, bytes({ 0xC0 }) },
        SetterRow { "int_zero", [](MsgPack& v) { v.setInt(0); }, bytes({ 0x00 }) },
        SetterRow { "int_minus_one", [](MsgPack& v) { v.setInt(-1); }, bytes({ 0xFF }) },
        SetterRow { "int_minus_33", [](MsgPack& v) { v.setInt(-33); }, bytes({ 0xD0, 0xDF }) },
        SetterRow { "int_200", [](MsgPack& v) { v.setInt(200); }, bytes({ 0xCC, 0xC8 }) },
        SetterRow { "int_min", [](MsgPack& v) { v.setInt(INT_MIN); }, bytes({ 0xD2, 0x80, 0x00, 0x00, 0x00 }) },
        SetterRow { "unsigned_max", [](MsgPack& v) { v.setUnsigned(UINT64_MAX); },
            bytes({ 0xCF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF }) },
        // Whole numbers stay float 64 (msgpack-c's packer would write 01 and 00).
        SetterRow { "double_one", [](MsgPack& v) { v.setDouble(1.0); },
            bytes({ 0xCB, 0x3F, 0xF0, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00 }) },
        SetterRow { "double_minus_zero", [](MsgPack& v) { v.setDouble(-0.0); },
            bytes({ 0xCB, 0x80, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00 }) },
        SetterRow { "double_quarter", [](MsgPack& v) { v.setDouble(0.25); },
            bytes({ 0xCB, 0x3F, 0xD0, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00 }) },
        SetterRow { "string", [](MsgPack& v) { v.setString("ab"); }, bytes({ 0xA2, 0x61, 0x62 }) },
        SetterRow { "empty_string", [](MsgPack& v) { v.setString(""); }, bytes({ 0xA0 }) },
        SetterRow {
            "binary", [](MsgPack& v) { v.setBinary(bytes({ 1, 2, 0xFF })); }, bytes({ 0xC4, 0x03, 0x01, 0x02, 0xFF }) },
        SetterRow { "int_array", [](MsgPack& v) { v.setIntArray({ 1, -1, 300 }); },
            bytes({ 0x93, 0x01, 0xFF, 0xCD, 0x01, 0x2C }) },
        SetterRow { "empty_int_array", [](MsgPack& v) { v.setIntArray({}); }, bytes({ 0x90 }) }),
    [](const ::testing::TestParamInfo<SetterRow>& info) { return std::string(info.param.name); });

// --------------------------------------------------------------- records

struct Sample {
    std::int32_t id = 0;
    double time = 0.0;
    std::string name;
    std::vector<double> values;
    bool operator==(const Sample&) const = default;
    MSGPACK_DEFINE_MAP(id, time, name, values);
};

struct SampleWithTextId {
    std::string id;
    MSGPACK_DEFINE_MAP(id);
};

TEST(MsgPackRecords, StoreWritesDoublesAsFloat64AndLoadsBack)
{
    const Sample sample { 7, 2.0, "main", { 1.0, -0.0, 0.5 } };
    MsgPack value;
    value.store(sample);
    const std::vector<char> encoded = encode(value);

    const std::vector<char> expected = concat(concat(concat(bytes({ 0x84 }), fixstr("id")), bytes({ 0x07 })),
        concat(concat(concat(fixstr("time"), bytes({ 0xCB, 0x40, 0x00, 0, 0, 0, 0, 0, 0 })),
                   concat(fixstr("name"), fixstr("main"))),
            concat(concat(fixstr("values"), bytes({ 0x93, 0xCB, 0x3F, 0xF0, 0, 0, 0, 0, 0, 0 })),
                bytes({ 0xCB, 0x80, 0, 0, 0, 0, 0, 0, 0, 0xCB, 0x3F, 0xE0, 0, 0, 0, 0, 0, 0 }))));
    EXPECT_EQ(hex(encoded), hex(expected));

    std::size_t pos = 0;
    const MsgPack decoded(encoded, pos);
    EXPECT_EQ(decoded.as<Sample>(), sample);

    MsgPack scalar;
    scalar.store(3.0);
    EXPECT_EQ(hex(encode(scalar)), hex(bytes({ 0xCB, 0x40, 0x08, 0, 0, 0, 0, 0, 0 })));
    EXPECT_EQ(scalar.as<double>(), 3.0);
}

TEST(MsgPackRecords, WrongKindRaisesTypeError)
{
    MsgPack value;
    value.store(SampleWithTextId { "seven" });
    Sample sample;
    EXPECT_THROW(value.load(sample), msgpack::type_error);

    MsgPack text;
    text.setString("x");
    EXPECT_THROW(text.as<int>(), msgpack::type_error);
}

// ------------------------------------------------------ compressed values

struct Wrapper {
    std::vector<char> block;
    std::uint64_t size = 0;
};

// Splits an encoded compressed value into its block and stated size,
// checking the wrapper layout on the way.
Wrapper readWrapper(const std::vector<char>& encoded)
{
    std::size_t pos = 0;
    const MsgPack wrapper(encoded, pos);
    EXPECT_EQ(pos, encoded.size());
    const msgpack::object& map = wrapper.object();
    EXPECT_EQ(map.type, msgpack::type::MAP);
    EXPECT_EQ(map.via.map.size, 2u);
    EXPECT_EQ(map.via.map.ptr[0].key.as<std::string>(), "CompressedBuffer");
    EXPECT_EQ(map.via.map.ptr[0].val.type, msgpack::type::BIN);
    EXPECT_EQ(map.via.map.ptr[1].key.as<std::string>(), "DecompressedSize");
    EXPECT_EQ(map.via.map.ptr[1].val.type, msgpack::type::POSITIVE_INTEGER);
    // Both keys are 16-byte fixstr.
    EXPECT_EQ(static_cast<unsigned char>(encoded[1]), 0xB0);
    const msgpack::object& block = map.via.map.ptr[0].val;
    return { std::vector<char>(block.via.bin.ptr, block.via.bin.ptr + block.via.bin.size),
        map.via.map.ptr[1].val.via.u64 };
}

std::vector<char> decompress(const Wrapper& wrapper)
{
    std::vector<char> plain(wrapper.size + 1);
    const int n = LZ4_decompress_safe(
        wrapper.block.data(), plain.data(), static_cast<int>(wrapper.block.size()), static_cast<int>(plain.size()));
    EXPECT_GE(n, 0);
    plain.resize(static_cast<std::size_t>(std::max(n, 0)));
    return plain;
}

struct CompressedRow {
    const char* name;
    std::function<void(MsgPack&)> set;
};

class CompressedRoundTrip : public ::testing::TestWithParam<CompressedRow> { };

TEST_P(CompressedRoundTrip, BlockHoldsPlainEncodingAndReadsBack)
{
    CompressedMsgPack value;
    GetParam().set(value);
    const std::vector<char> plain = encode(MsgPack(value));
    const std::vector<char> encoded = encode(value);

    const Wrapper wrapper = readWrapper(encoded);
    EXPECT_FALSE(wrapper.block.empty());
    EXPECT_EQ(wrapper.size, plain.size());
    EXPECT_EQ(decompress(wrapper), plain);

    std::size_t pos = 0;
    CompressedMsgPack decoded(encoded, pos);
    EXPECT_EQ(pos, encoded.size());
    EXPECT_TRUE(decoded.equals(value));
}

INSTANTIATE_TEST_SUITE_P(CompressedValues, CompressedRoundTrip,
    ::testing::Values(
        // Too short for LZ4 to find a match: the block is longer than the input.
        CompressedRow { "empty_map",
            [](MsgPack& v) { v.setObject(msgpack::object(std::map<std::string, int> {}, v.acquireZone())); } },
        CompressedRow { "small_int", [](MsgPack& v) { v.setInt(5); } },
        // Long and repetitive: the block is much shorter than the input.
        CompressedRow { "repetitive_record",
            [](MsgPack& v) {
                v.store(Sample { 1, 1.5, std::string(20000, 'x'), std::vector<double>(5000, 1.0) });
            } }),
    [](const ::testing::TestParamInfo<CompressedRow>& info) { return std::string(info.param.name); });

TEST(CompressedMsgPack, CompressesLongValuesAndUsesLz4DefaultBlock)
{
    CompressedMsgPack value;
    value.setString(std::string(100000, 'a'));
    const std::vector<char> plain = encode(MsgPack(value));
    const Wrapper wrapper = readWrapper(encode(value));
    EXPECT_LT(wrapper.block.size() * 50, plain.size());

    std::vector<char> expected(static_cast<std::size_t>(LZ4_compressBound(static_cast<int>(plain.size()))));
    const int n = LZ4_compress_default(
        plain.data(), expected.data(), static_cast<int>(plain.size()), static_cast<int>(expected.size()));
    expected.resize(static_cast<std::size_t>(n));
    EXPECT_EQ(wrapper.block, expected);
}

TEST(CompressedMsgPack, LargestLegitimateRatioIsWithinTheSizeBound)
{
    // All zeros is LZ4's best case; its stated size must still pass the bound.
    CompressedMsgPack value;
    value.setBinary(std::vector<char>(32 << 20, 0));
    const std::vector<char> encoded = encode(value);
    const Wrapper wrapper = readWrapper(encoded);
    EXPECT_LE(wrapper.size, WireLimits::maxExpansion(wrapper.block.size()));

    std::size_t pos = 0;
    CompressedMsgPack decoded(encoded, pos);
    EXPECT_TRUE(decoded.equals(value));
}

enum class Failure { Deserialization, TypeError, Insufficient };

// The encoded bytes are shared: the test framework copies every row many
// times while it registers the tests, and one row holds several MiB.
struct WrapperRow {
    WrapperRow(const char* rowName, std::vector<char> bytes, Failure rowFailure)
        : name(rowName)
        , encoded(std::make_shared<const std::vector<char>>(std::move(bytes)))
        , failure(rowFailure)
    {
    }

    const char* name;
    std::shared_ptr<const std::vector<char>> encoded;
    Failure failure;
};

std::vector<char> blockOf(const std::vector<char>& plain)
{
    std::vector<char> block(static_cast<std::size_t>(LZ4_compressBound(static_cast<int>(plain.size()))));
    const int n = LZ4_compress_default(
        plain.data(), block.data(), static_cast<int>(plain.size()), static_cast<int>(block.size()));
    block.resize(static_cast<std::size_t>(n));
    return block;
}

// A wrapper map written entry by entry: each entry packs its own key and value.
std::vector<char> wrapperOf(std::vector<std::function<void(WirePacker&)>> entries)
{
    std::vector<char> out;
    WireBuffer buffer(out);
    WirePacker packer(buffer);
    packer.pack_map(static_cast<std::uint32_t>(entries.size()));
    for (const auto& entry : entries)
        entry(packer);
    return out;
}

std::function<void(WirePacker&)> bufferEntry(std::vector<char> bytes)
{
    // Shared, since the entry is copied with its wrapper's list.
    auto block = std::make_shared<const std::vector<char>>(std::move(bytes));
    return [block](WirePacker& p) {
        p.pack(std::string("CompressedBuffer"));
        p.pack_bin(static_cast<std::uint32_t>(block->size()));
        p.pack_bin_body(block->data(), static_cast<std::uint32_t>(block->size()));
    };
}

std::function<void(WirePacker&)> sizeEntry(std::uint64_t size)
{
    return [size](WirePacker& p) {
        p.pack(std::string("DecompressedSize"));
        p.pack_uint64(size);
    };
}

std::vector<WrapperRow> tamperedWrappers()
{
    const std::vector<char> plain = bytes({ 0x92, 0x01, 0x02 }); // [1, 2]
    const std::vector<char> block = blockOf(plain);
    const std::vector<char> good = wrapperOf({ bufferEntry(block), sizeEntry(plain.size()) });
    std::vector<char> truncated(good.begin(), good.end() - 1);
    return {
        { "size_one_more", wrapperOf({ bufferEntry(block), sizeEntry(plain.size() + 1) }), Failure::Deserialization },
        { "size_one_less", wrapperOf({ bufferEntry(block), sizeEntry(plain.size() - 1) }), Failure::Deserialization },
        { "size_two_to_the_40", wrapperOf({ bufferEntry(block), sizeEntry(std::uint64_t { 1 } << 40) }),
            Failure::Deserialization },
        { "size_above_cap_but_within_ratio",
            wrapperOf({ bufferEntry(std::vector<char>(5 << 20, 0)), sizeEntry(WireLimits::maxDecompressedSize + 1) }),
            Failure::Deserialization },
        { "missing_buffer", wrapperOf({ sizeEntry(plain.size()) }), Failure::Deserialization },
        { "missing_everything", wrapperOf({}), Failure::Deserialization },
        { "garbage_block", wrapperOf({ bufferEntry(bytes({ 0xFF, 0xFF, 0xFF })), sizeEntry(3) }),
            Failure::Deserialization },
        { "two_values_inside", wrapperOf({ bufferEntry(blockOf(bytes({ 0x01, 0x02 }))), sizeEntry(2) }),
            Failure::Deserialization },
        { "buffer_is_int",
            wrapperOf({ [](WirePacker& p) {
                           p.pack(std::string("CompressedBuffer"));
                           p.pack(5);
                       },
                sizeEntry(3) }),
            Failure::TypeError },
        { "size_is_str",
            wrapperOf({ bufferEntry(block),
                [](WirePacker& p) {
                    p.pack(std::string("DecompressedSize"));
                    p.pack(std::string("3"));
                } }),
            Failure::TypeError },
        { "size_negative",
            wrapperOf({ bufferEntry(block),
                [](WirePacker& p) {
                    p.pack(std::string("DecompressedSize"));
                    p.pack(-3);
                } }),
            Failure::TypeError },
        { "key_not_str",
            wrapperOf({ bufferEntry(block), sizeEntry(3),
                [](WirePacker& p) {
                    p.pack(1);
                    p.pack(1);
                } }),
            Failure::TypeError },
        { "not_a_map", bytes({ 0x92, 0x01, 0x02 }), Failure::TypeError },
        { "truncated", truncated, Failure::Insufficient },
    };
}

class TamperedWrapper : public ::testing::TestWithParam<WrapperRow> { };

TEST_P(TamperedWrapper, IsRefused)
{
    const WrapperRow& row = GetParam();
    CompressedMsgPack value;
    std::size_t pos = 0;
    switch (row.failure) {
    case Failure::Deserialization:
        try {
            value.deserialize(*row.encoded, pos);
            FAIL() << "accepted";
        } catch (const SerializationException& e) {
            EXPECT_EQ(std::string(e.what()).rfind("Deserialization Error at ", 0), 0u) << e.what();
        }
        break;
    case Failure::TypeError:
        EXPECT_THROW(value.deserialize(*row.encoded, pos), msgpack::type_error);
        break;
    case Failure::Insufficient:
        EXPECT_THROW(value.deserialize(*row.encoded, pos), msgpack::insufficient_bytes);
        break;
    }
}

INSTANTIATE_TEST_SUITE_P(CompressedWrappers, TamperedWrapper, ::testing::ValuesIn(tamperedWrappers()),
    [](const ::testing::TestParamInfo<WrapperRow>& info) { return std::string(info.param.name); });

TEST(CompressedMsgPack, AcceptsStrBufferAndTakesFirstOfEqualKeys)
{
    const std::vector<char> plain = bytes({ 0x92, 0x01, 0x02 });
    const std::vector<char> block = blockOf(plain);
    const std::vector<char> encoded = wrapperOf({ sizeEntry(3),
        [block](WirePacker& p) {
            p.pack(std::string("CompressedBuffer"));
            p.pack_str(static_cast<std::uint32_t>(block.size()));
            p.pack_str_body(block.data(), static_cast<std::uint32_t>(block.size()));
        },
        sizeEntry(99), bufferEntry(bytes({ 0xFF })),
        [](WirePacker& p) {
            p.pack(std::string("Unknown"));
            p.pack_nil();
        } });
    CompressedMsgPack value;
    std::size_t pos = 0;
    EXPECT_EQ(value.deserialize(encoded, pos), encoded.size());
    EXPECT_EQ(value.as<std::vector<int>>(), (std::vector<int> { 1, 2 }));
}

// --------------------------------------------------- decoding plain bytes

struct BadValueRow {
    const char* name;
    std::vector<char> encoded;
    std::function<void(const std::vector<char>&)> expectRefused;
};

template <typename E> std::function<void(const std::vector<char>&)> refusedWith()
{
    return [](const std::vector<char>& encoded) {
        MsgPack value;
        std::size_t pos = 0;
        EXPECT_THROW(value.deserialize(encoded, pos), E);
        EXPECT_EQ(pos, 0u);
    };
}

std::vector<char> nested(std::size_t levels)
{
    std::vector<char> out(levels, static_cast<char>(0x91));
    out.push_back(0x00);
    return out;
}

std::vector<BadValueRow> badValues()
{
    return {
        { "nothing", {}, refusedWith<msgpack::insufficient_bytes>() },
        { "reserved_byte", bytes({ 0xC1 }), refusedWith<msgpack::parse_error>() },
        { "cut_array", bytes({ 0x93, 0x01, 0x02 }), refusedWith<msgpack::insufficient_bytes>() },
        { "array32_of_2_to_the_32_minus_1", bytes({ 0xDD, 0xFF, 0xFF, 0xFF, 0xFF, 0x00 }),
            refusedWith<msgpack::array_size_overflow>() },
        { "map32_of_2_to_the_32_minus_1", bytes({ 0xDF, 0xFF, 0xFF, 0xFF, 0xFF, 0x00, 0x00 }),
            refusedWith<msgpack::map_size_overflow>() },
        { "str32_of_4_gib", bytes({ 0xDB, 0xFF, 0xFF, 0xFF, 0xFF, 0x61 }), refusedWith<msgpack::insufficient_bytes>() },
        { "bin32_of_4_gib", bytes({ 0xC6, 0xFF, 0xFF, 0xFF, 0xFF, 0x61 }), refusedWith<msgpack::insufficient_bytes>() },
        { "nesting_65", nested(65), refusedWith<msgpack::depth_size_overflow>() },
        { "nesting_100000", nested(100000), refusedWith<msgpack::depth_size_overflow>() },
        // Each count alone fits the buffer, all of them together do not.
        { "nested_counts_exceed_bytes",
            concat(bytes({ 0x92, 0xDC, 0x00, 0x08, 0xDC, 0x00, 0x08 }), std::vector<char>(5, 0x00)),
            refusedWith<msgpack::array_size_overflow>() },
    };
}

class BadValue : public ::testing::TestWithParam<BadValueRow> { };

TEST_P(BadValue, IsRefusedBeforeAllocating)
{
    GetParam().expectRefused(GetParam().encoded);
}

INSTANTIATE_TEST_SUITE_P(MsgPackBadBytes, BadValue, ::testing::ValuesIn(badValues()),
    [](const ::testing::TestParamInfo<BadValueRow>& info) { return std::string(info.param.name); });

TEST(MsgPackDecoding, AcceptsSixtyFourLevelsAndLargeHonestArrays)
{
    std::vector<char> deep = nested(64);
    std::size_t pos = 0;
    MsgPack value(deep, pos);
    EXPECT_EQ(pos, deep.size());

    std::vector<int> many(1 << 20, 1);
    MsgPack source;
    source.setIntArray(many);
    const std::vector<char> encoded = encode(source);
    pos = 0;
    MsgPack decoded(encoded, pos);
    EXPECT_EQ(decoded.as<std::vector<int>>(), many);
}

TEST(MsgPackDecoding, ReadsFromPositionAndStopsAfterOneValue)
{
    const std::vector<char> encoded = bytes({ 0x01, 0xA1, 0x78, 0x02 });
    std::size_t pos = 1;
    MsgPack value;
    EXPECT_EQ(value.deserialize(encoded, pos), 2u);
    EXPECT_EQ(pos, 3u);
    EXPECT_EQ(value.as<std::string>(), "x");
    pos = 4;
    EXPECT_THROW(value.deserialize(encoded, pos), msgpack::insufficient_bytes);
}

// ------------------------------------------------ copy, move, compare, print

class NotAMsgPack : public UniParInterface {
public:
    bool equals(const UniParInterface&) const override { return false; }
    std::size_t serialize(std::vector<char>&) const override { return 0; }
    std::size_t deserialize(const std::vector<char>&, std::size_t&) override { return 0; }
    std::string toString() const override { return {}; }
    void assign(const UniParInterface&) override { }
    void assignMove(UniParInterface&&) override { }
    void setInt(int) override { }
    void setUnsigned(std::uint64_t) override { }
    void setDouble(double) override { }
    void setString(const std::string&) override { }
    void setBinary(const std::vector<char>&) override { }
    void setIntArray(const std::vector<int>&) override { }
};

TEST(MsgPackValues, CopyIsDeepAndOutlivesTheSource)
{
    MsgPack copy;
    {
        MsgPack source;
        source.store(Sample { 1, 2.5, "name", { 1.5 } });
        copy.assign(source);
        EXPECT_TRUE(copy.equals(source));
        source.setString("changed");
        EXPECT_FALSE(copy.equals(source));
    }
    EXPECT_EQ(copy.as<Sample>(), (Sample { 1, 2.5, "name", { 1.5 } }));

    MsgPack scalar;
    scalar.setInt(4);
    const MsgPack scalarCopy(scalar);
    EXPECT_FALSE(scalarCopy.hasZone());
    EXPECT_EQ(scalarCopy.as<int>(), 4);

    CompressedMsgPack compressed(copy);
    EXPECT_TRUE(compressed.equals(copy));
}

TEST(MsgPackValues, MoveTakesTheValueAndLeavesNil)
{
    MsgPack source;
    source.setString("text");
    MsgPack target;
    target.setString("old");
    target.assignMove(std::move(source));
    EXPECT_EQ(target.as<std::string>(), "text");
    EXPECT_EQ(source.object().type, msgpack::type::NIL);

    MsgPack moved(std::move(target));
    EXPECT_EQ(moved.as<std::string>(), "text");
    EXPECT_EQ(target.object().type, msgpack::type::NIL);
}

TEST(MsgPackValues, EqualsComparesKindsAndContents)
{
    MsgPack one;
    one.setInt(1);
    MsgPack unsignedOne;
    unsignedOne.setUnsigned(1);
    MsgPack doubleOne;
    doubleOne.setDouble(1.0);
    MsgPack array;
    array.setIntArray({ 1, 2 });
    MsgPack otherArray;
    otherArray.setIntArray({ 1, 3 });
    EXPECT_TRUE(one.equals(unsignedOne));
    EXPECT_FALSE(one.equals(doubleOne));
    EXPECT_FALSE(array.equals(otherArray));
    EXPECT_TRUE(array.equals(MsgPack(array)));
}

TEST(MsgPackValues, OtherImplementationsAreRefusedWithBadCast)
{
    NotAMsgPack stranger;
    MsgPack value;
    EXPECT_THROW(value.equals(stranger), std::bad_cast);
    EXPECT_THROW(value.assign(stranger), std::bad_cast);
    EXPECT_THROW(value.assignMove(std::move(stranger)), std::bad_cast);
}

TEST(MsgPackValues, ToStringRendersJsonLikeText)
{
    MsgPack value;
    value.setObject(
        msgpack::object(std::map<std::string, std::vector<double>> { { "a", { 1.0, 2.5 } } }, value.acquireZone()));
    EXPECT_EQ(value.toString(), "{\"a\":[1,2.5]}");
    EXPECT_EQ(MsgPack().toString(), "null");
}

// ---------------------------------------------------------------- zone pool

TEST(ZonePool, KeepsAtMostTwentyFiveZones)
{
    ZonePool& pool = ZonePool::instance();
    pool.drain();
    {
        std::vector<MsgPack> values(30);
        for (MsgPack& value : values)
            value.setString("needs a zone");
        EXPECT_EQ(pool.size(), 0u);
    }
    EXPECT_EQ(pool.size(), ZonePool::maxPooled);

    {
        MsgPack value;
        value.setString("reuses one");
        EXPECT_EQ(pool.size(), ZonePool::maxPooled - 1);
        MsgPack scalar;
        scalar.setDouble(1.0);
        EXPECT_FALSE(scalar.hasZone());
    }
    EXPECT_EQ(pool.size(), ZonePool::maxPooled);
}

TEST(ZonePool, ValuesComeAndGoOnManyThreads)
{
    ZonePool::instance().drain();
    std::vector<std::thread> threads;
    for (int t = 0; t < 8; ++t) {
        threads.emplace_back([t] {
            for (int i = 0; i < 2000; ++i) {
                MsgPack value;
                value.setIntArray({ t, i });
                MsgPack copy(value);
                ASSERT_TRUE(copy.equals(value));
            }
        });
    }
    for (std::thread& thread : threads)
        thread.join();
    EXPECT_LE(ZonePool::instance().size(), ZonePool::maxPooled);
}

} // namespace
