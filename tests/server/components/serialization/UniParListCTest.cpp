#include "server/components/serialization/WireTestSupport.h"

#include "serialization/ByteBuffer.h"
#include "serialization/SerializationException.h"
#include "serialization/UniParListC.h"

#include <gtest/gtest.h>

#include <sstream>
#include <typeinfo>

namespace {

const std::vector<char> plainHeader = bytes({ 0x02, 0x20, 0xF0, 0x00, 0x00, 0x02, 0x80, 0x84, 0x1E, 0x00 });
const std::vector<char> compressedHeader = bytes({ 0x02, 0x20, 0xF0, 0x00, 0x00, 0x02, 0xC0, 0xC6, 0x2D, 0x00 });

// Expects a SerializationException whose text is "<code text> at <file>:<line>".
template <typename F> void expectSerializationError(F&& action, const std::string& codeText)
{
    try {
        action();
        ADD_FAILURE() << "no exception";
    } catch (const SerializationException& e) {
        const std::string text = e.what();
        EXPECT_EQ(text.rfind(codeText + " at ", 0), 0u) << text;
        const std::size_t colon = text.rfind(':');
        ASSERT_NE(colon, std::string::npos);
        EXPECT_GT(colon, codeText.size() + 4);
        EXPECT_GT(std::stoi(text.substr(colon + 1)), 0) << text;
    }
}

const std::string deserializationError = "Deserialization Error";
const std::string versionError = "Error due to incompatible API versions";

UniParListC sampleList(UniParListC::FormatVersion version)
{
    UniParListC list(version);
    list.insert(0, 352u);
    list.insert(3, -7);
    list.insert(-1, std::string("text"));
    list.insert(7, 1.0);
    list.insert(131072, std::vector<int> { 1, -2, 3 });
    list.insert(8, std::vector<char> { '\0', '\xff' });
    list.insert(9, true);
    list.insert(10, std::int64_t { -5'000'000'000 });
    return list;
}

TEST(SerializationException, TextHoldsCodeFileAndLine)
{
    const std::vector<std::pair<SerializationException::Code, std::string>> codes {
        { SerializationException::InternalError, "Internal Error" },
        { SerializationException::AccessError, "Access Error" },
        { SerializationException::DeserializationError, "Deserialization Error" },
        { SerializationException::SerializationError, "Serialization Error" },
        { SerializationException::IncompatibleVersion, "Error due to incompatible API versions" },
    };
    for (const auto& [code, text] : codes) {
        const int line = __LINE__ + 1;
        const SerializationException e(code);
        EXPECT_EQ(std::string(e.what()), text + " at " + __FILE__ + ":" + std::to_string(line));
    }
}

TEST(UniParListCBytes, EmptyListsAreTheirHeaders)
{
    EXPECT_EQ(hex(UniParListC(UniParListC::plainVersion).serialize()), hex(plainHeader));
    EXPECT_EQ(hex(UniParListC(UniParListC::compressedVersion).serialize()), hex(compressedHeader));
    // An empty list of any version can be written.
    EXPECT_EQ(hex(UniParListC({ 2, 0, 1 }).serialize()),
        hex(bytes({ 0x02, 0x20, 0xF0, 0x00, 0x00, 0x02, 0x81, 0x84, 0x1E, 0x00 })));
}

TEST(UniParListCBytes, KeysAreShortestIntegersInAscendingOrder)
{
    UniParListC list;
    list.insert(131072, 1);
    list.insert(0, 8u);
    list.insert(-1, -1);
    list.insert(200, std::string("a"));
    list.insert(-200, 0.5);
    const std::vector<char> expected = concat(plainHeader,
        bytes({ 0xD1, 0xFF, 0x38, 0xCB, 0x3F, 0xE0, 0, 0, 0, 0, 0, 0, // -200: 0.5
            0xFF, 0xFF, // -1: -1
            0x00, 0x08, // 0: 8
            0xCC, 0xC8, 0xA1, 0x61, // 200: "a"
            0xCE, 0x00, 0x02, 0x00, 0x00, 0x01 })); // 131072: 1
    std::vector<char> out = bytes({ 0x55 });
    EXPECT_EQ(list.serialize(out), expected.size());
    EXPECT_EQ(hex(out), hex(concat(bytes({ 0x55 }), expected)));
}

TEST(UniParListCRoundTrip, PlainAndCompressedListsReadBackEqual)
{
    for (const auto version : { UniParListC::plainVersion, UniParListC::compressedVersion }) {
        const UniParListC list = sampleList(version);
        const std::vector<char> encoded = list.serialize();
        UniParListC decoded(UniParListC::rawVersion);
        EXPECT_EQ(decoded.deserialize(encoded), encoded.size());
        EXPECT_EQ(decoded.version(), version);
        EXPECT_TRUE(decoded == list);
        EXPECT_EQ(decoded.at(10).toString(), "-5000000000");
        const bool compressedKind = dynamic_cast<const CompressedMsgPack*>(&decoded.at(0)) != nullptr;
        EXPECT_EQ(compressedKind, version == UniParListC::compressedVersion);
    }
}

TEST(UniParListCRoundTrip, CompressedListCarriesWrappersUnderEachKey)
{
    const UniParListC list = sampleList(UniParListC::compressedVersion);
    const std::vector<char> encoded = list.serialize();
    // The first entry after the headers: key -1, then the two-entry wrapper map.
    ASSERT_GT(encoded.size(), 13u);
    EXPECT_EQ(static_cast<unsigned char>(encoded[10]), 0xFF);
    EXPECT_EQ(static_cast<unsigned char>(encoded[11]), 0x82);
    EXPECT_EQ(std::string(encoded.begin() + 12, encoded.begin() + 29),
        std::string("\xB0"
                    "CompressedBuffer"));

    // Read as a plain list, every value is a wrapper map.
    std::vector<char> asPlain = encoded;
    asPlain[6] = static_cast<char>(0x80);
    asPlain[7] = static_cast<char>(0x84);
    asPlain[8] = 0x1E;
    const UniParListC wrappers(asPlain, 0);
    ASSERT_EQ(wrappers.size(), list.size());
    for (const auto& [key, value] : wrappers.entries())
        EXPECT_EQ(value->object().type, msgpack::type::MAP) << key;
}

TEST(UniParListCReading, HeaderEdgeCases)
{
    expectSerializationError([] { UniParListC(bytes({ 0x02, 0x20, 0xF0, 0x00 }), 0); }, deserializationError);
    expectSerializationError(
        [] {
            UniParListC(bytes({ 0x02, 0x20, 0xF0, 0x00, 0x00, 0x02 }), 0);
        },
        deserializationError);
    // Start beyond the buffer.
    expectSerializationError([] { UniParListC(plainHeader, 11); }, deserializationError);

    // No magic: a raw stream, whose entries cannot be read.
    const std::vector<char> raw = bytes({ 0x02, 0x01, 0x00, 0x00, 0x00, 0x07 });
    expectSerializationError([&raw] { UniParListC(raw, 0); }, versionError);
    UniParListC empty(raw, 0, 0);
    EXPECT_EQ(empty.version(), UniParListC::rawVersion);
    EXPECT_TRUE(empty.empty());

    // Version 2,000,001 reads as 2.0.1; its first entry is refused.
    const std::vector<char> v201 = bytes({ 0x02, 0x20, 0xF0, 0x00, 0x00, 0x02, 0x81, 0x84, 0x1E, 0x00 });
    const UniParListC headersOnly(v201, 0);
    EXPECT_EQ(headersOnly.version(), (UniParListC::FormatVersion { 2, 0, 1 }));
    expectSerializationError([&v201] { UniParListC(concat(v201, bytes({ 0x00, 0x01 })), 0); }, versionError);
}

TEST(UniParListCReading, BadKeysAreTypeErrors)
{
    EXPECT_THROW(UniParListC(concat(plainHeader, bytes({ 0xA1, 0x61, 0x01 })), 0), msgpack::type_error);
    EXPECT_THROW(
        UniParListC(concat(plainHeader, bytes({ 0xCE, 0x80, 0x00, 0x00, 0x00, 0x01 })), 0), msgpack::type_error);
    EXPECT_THROW(
        UniParListC(concat(plainHeader, bytes({ 0xD3, 0xFF, 0xFF, 0xFF, 0xFF, 0x7F, 0xFF, 0xFF, 0xFF, 0x01 })), 0),
        msgpack::type_error);
    EXPECT_THROW(
        UniParListC(concat(plainHeader, bytes({ 0xCB, 0, 0, 0, 0, 0, 0, 0, 0, 0x01 })), 0), msgpack::type_error);
    // A key without its value.
    EXPECT_THROW(UniParListC(concat(plainHeader, bytes({ 0x01 })), 0), msgpack::insufficient_bytes);
}

TEST(UniParListCReading, FirstOccurrenceOfAKeyWins)
{
    const UniParListC list(concat(plainHeader, bytes({ 0x05, 0xA1, 0x61, 0x05, 0xA1, 0x62, 0x06, 0x01 })), 0);
    EXPECT_EQ(list.size(), 2u);
    EXPECT_EQ(list.at(5).toString(), "\"a\"");
}

TEST(UniParListCReading, EndInsideAValueStillReadsTheWholeValue)
{
    const std::vector<char> encoded = concat(plainHeader, bytes({ 0x01, 0x93, 0x01, 0x02, 0x03, 0x02, 0x04 }));
    UniParListC list;
    EXPECT_EQ(list.deserialize(encoded, 0, 12), 15u);
    EXPECT_EQ(list.size(), 1u);
    EXPECT_EQ(list.at(1).toString(), "[1,2,3]");
}

TEST(UniParListCReading, ReadsFromAStartOffsetAndReplacesEntries)
{
    UniParListC list = sampleList(UniParListC::compressedVersion);
    const std::vector<char> encoded = concat(bytes({ 0x11, 0x22 }), concat(plainHeader, bytes({ 0x04, 0xC3 })));
    EXPECT_EQ(list.deserialize(encoded, 2), 12u);
    EXPECT_EQ(list.version(), UniParListC::plainVersion);
    EXPECT_EQ(list.size(), 1u);
    EXPECT_EQ(list.at(4).toString(), "true");
}

TEST(UniParListCEntries, InsertKeepsExistingValues)
{
    UniParListC list;
    EXPECT_TRUE(list.insert(1, 10).second);
    const auto [position, inserted] = list.insert(1, 20);
    EXPECT_FALSE(inserted);
    EXPECT_EQ(position->first, 1);
    EXPECT_EQ(list.at(1).toString(), "10");
}

TEST(UniParListCEntries, AtAndGet)
{
    UniParListC list(UniParListC::compressedVersion);
    try {
        list.at(42);
        ADD_FAILURE() << "no exception";
    } catch (const std::out_of_range& e) {
        EXPECT_STREQ(e.what(), "UniParListC::at");
    }
    const UniParListC& constList = list;
    EXPECT_THROW(constList.at(42), std::out_of_range);

    MsgPack& added = list.get(3);
    EXPECT_NE(dynamic_cast<CompressedMsgPack*>(&added), nullptr);
    EXPECT_EQ(added.object().type, msgpack::type::NIL);
    added.setInt(99);
    EXPECT_EQ(&list.get(3), &added);
    EXPECT_EQ(list.at(3).toString(), "99");
    EXPECT_EQ(typeid(UniParListC().get(3)), typeid(MsgPack));
}

TEST(UniParListCEntries, UnknownVersionsRefuseEntries)
{
    for (const UniParListC::FormatVersion version :
        { UniParListC::rawVersion, UniParListC::FormatVersion { 2, 0, 1 }, UniParListC::FormatVersion { 4, 0, 0 } }) {
        UniParListC list(version);
        expectSerializationError([&list] { list.insert(0, 1); }, versionError);
        expectSerializationError([&list] { list.get(0); }, versionError);
        EXPECT_TRUE(list.empty());
        EXPECT_EQ(list.serialize().size(), 10u);
    }
}

TEST(UniParListCCopy, CopiesAreDeepAndKeepTheKind)
{
    UniParListC copy;
    {
        UniParListC source = sampleList(UniParListC::compressedVersion);
        copy = source;
        EXPECT_TRUE(copy == source);
        source.get(0).setString("changed");
        EXPECT_FALSE(copy == source);
    }
    EXPECT_EQ(copy.version(), UniParListC::compressedVersion);
    EXPECT_TRUE(copy == sampleList(UniParListC::compressedVersion));
    EXPECT_NE(dynamic_cast<const CompressedMsgPack*>(&copy.at(-1)), nullptr);

    UniParListC moved(std::move(copy));
    EXPECT_EQ(moved.size(), 8u);
}

TEST(UniParListCCompare, SameKeysAndEqualValues)
{
    UniParListC a;
    a.insert(1, 1);
    UniParListC b;
    b.insert(1, 1.0);
    EXPECT_FALSE(a == b);
    UniParListC c;
    c.insert(2, 1);
    EXPECT_FALSE(a == c);
    c.insert(1, 1);
    EXPECT_FALSE(a == c);
    UniParListC d(UniParListC::compressedVersion);
    d.insert(1, 1);
    EXPECT_TRUE(a == d); // values compare by content, not by kind
}

TEST(UniParListCPrint, OneLinePerEntryWithRightAlignedKeys)
{
    UniParListC list;
    list.insert(131072, std::string("x"));
    list.insert(-1, 2);
    std::ostringstream out;
    out << list;
    EXPECT_EQ(out.str(), std::string(26, ' ') + "-1 : 2\n" + std::string(22, ' ') + "131072 : \"x\"\n");
}

TEST(ByteBuffer, PrintBytesWritesHexAndRestoresDecimal)
{
    std::ostringstream out;
    printBytes(out, bytes({ 0x02, 0x20, 0xF0, 0x00 }));
    out << 255;
    EXPECT_EQ(out.str(), "[2, 20, f0, 0, ]\n255");
}

TEST(ByteBuffer, AppendBytesGrowsToTwiceTheNeededSize)
{
    std::vector<char> buffer;
    appendBytes(buffer, "abc", 3);
    EXPECT_EQ(std::string(buffer.begin(), buffer.end()), "abc");
    EXPECT_GE(buffer.capacity(), 6u);
    appendBytes(buffer, nullptr, 0);
    EXPECT_EQ(buffer.size(), 3u);
}

TEST(ByteBuffer, AppendReadKeepsOnlyWhatWasRead)
{
    std::vector<char> buffer = bytes({ 'a' });
    EXPECT_EQ(appendRead(
                  buffer,
                  [](char* at, std::size_t) {
                      at[0] = 'b';
                      return 1L;
                  },
                  8),
        1);
    EXPECT_EQ(std::string(buffer.begin(), buffer.end()), "ab");

    // A failed read keeps the old size, also on an empty buffer.
    EXPECT_EQ(appendRead(
                  buffer, [](char*, std::size_t) { return -1L; }, 8),
        -1);
    EXPECT_EQ(std::string(buffer.begin(), buffer.end()), "ab");
    std::vector<char> empty;
    EXPECT_EQ(appendRead(
                  empty, [](char*, std::size_t) { return -1L; }, 4),
        -1);
    EXPECT_TRUE(empty.empty());

    EXPECT_THROW(appendRead(
                     buffer, [](char*, std::size_t) -> long { throw std::runtime_error("x"); }, 8),
        std::runtime_error);
    EXPECT_EQ(buffer.size(), 2u);
}

} // namespace
