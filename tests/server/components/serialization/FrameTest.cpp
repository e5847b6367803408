#include "server/components/serialization/WireTestSupport.h"

#include "serialization/Frame.h"
#include "serialization/FrameReader.h"
#include "serialization/SerializationException.h"
#include "serialization/UniParListC.h"

#include <gtest/gtest.h>
#include <lz4.h>

#include <sys/resource.h>

#include <cstdio>
#include <cstdlib>
#include <deque>
#include <exception>
#include <functional>
#include <new>
#include <typeinfo>

namespace {

const std::vector<char> plainHeader = bytes({ 0x02, 0x20, 0xF0, 0x00, 0x00, 0x02, 0x80, 0x84, 0x1E, 0x00 });
const std::vector<char> compressedHeader = bytes({ 0x02, 0x20, 0xF0, 0x00, 0x00, 0x02, 0xC0, 0xC6, 0x2D, 0x00 });

std::vector<char> frameHeader(std::int32_t length)
{
    std::vector<char> out;
    UniParListC::writeHeader(out, length);
    return out;
}

std::vector<char> framed(const std::vector<char>& body)
{
    return concat(frameHeader(static_cast<std::int32_t>(body.size() + 5)), body);
}

UniParListC requestList(UniParListC::FormatVersion version)
{
    UniParListC list(version);
    list.insert(0, 352u);
    list.insert(3, 12);
    list.insert(131072, std::string(3000, 'r'));
    list.insert(7, 2.0);
    return list;
}

// The exception nested in a SerializationException, rethrown for inspection.
std::exception_ptr causeOf(const SerializationException& e)
{
    try {
        std::rethrow_if_nested(e);
    } catch (...) {
        return std::current_exception();
    }
    return nullptr;
}

template <typename T> bool isA(std::exception_ptr cause)
{
    if (!cause)
        return false;
    try {
        std::rethrow_exception(cause);
    } catch (const T&) {
        return true;
    } catch (...) {
    }
    return false;
}

// ---------------------------------------------------------------- writing

TEST(FrameBytes, EmptyListIsFifteenBytes)
{
    EXPECT_EQ(hex(Frame::encode(UniParListC())), hex(concat(bytes({ 0x02, 0x0F, 0x00, 0x00, 0x00 }), plainHeader)));
}

TEST(FrameBytes, CloseTraceRequest)
{
    UniParListC list(UniParListC::compressedVersion);
    list.insert(0, 8u);
    std::vector<char> out = bytes({ 0x7F });
    const std::size_t written = Frame::write(out, list);
    const std::vector<char> body = list.serialize();
    EXPECT_EQ(written, body.size() + 5);
    EXPECT_EQ(hex(out), hex(concat(bytes({ 0x7F }), framed(body))));
    // Key 0, then the wrapper of the single byte 08.
    EXPECT_EQ(hex(std::vector<char>(body.begin() + 10, body.begin() + 12)), "00 82");
}

TEST(FrameBytes, TooLongForTheLimitIsRefusedAndLeavesTheBufferAlone)
{
    const UniParListC list = requestList(UniParListC::plainVersion);
    std::vector<char> out = bytes({ 0x01 });
    try {
        Frame::write(out, list, 100);
        ADD_FAILURE() << "accepted";
    } catch (const SerializationException& e) {
        EXPECT_EQ(std::string(e.what()).rfind("Serialization Error at ", 0), 0u);
    }
    EXPECT_EQ(out, bytes({ 0x01 }));
}

// ---------------------------------------------------------------- reading

TEST(FrameReader, CutsAStreamInAnyPiecesIntoFrames)
{
    const UniParListC first = requestList(UniParListC::plainVersion);
    const UniParListC second = requestList(UniParListC::compressedVersion);
    const std::vector<char> stream
        = concat(concat(Frame::encode(first), Frame::encode(second)), Frame::encode(UniParListC()));

    for (const std::size_t piece : { std::size_t { 1 }, std::size_t { 2 }, std::size_t { 5 }, std::size_t { 7 },
             std::size_t { 4096 }, stream.size() }) {
        FrameReader reader;
        for (std::size_t at = 0; at < stream.size(); at += piece)
            reader.append(stream.data() + at, std::min(piece, stream.size() - at));
        EXPECT_TRUE(reader.atFrameBoundary());
        reader.finish();
        ASSERT_EQ(reader.frameCount(), 3u) << piece;
        const std::optional<UniParListC> a = reader.takeList();
        const std::optional<UniParListC> b = reader.takeList();
        const std::optional<UniParListC> c = reader.takeList();
        ASSERT_TRUE(a && b && c);
        EXPECT_TRUE(*a == first);
        EXPECT_EQ(b->version(), UniParListC::compressedVersion);
        EXPECT_TRUE(*b == second);
        EXPECT_TRUE(c->empty());
        EXPECT_FALSE(reader.takeList());
    }
}

// A socket stand-in: hands out its bytes in scripted read sizes; -1 is a
// failed read.
class ScriptedSocket {
public:
    ScriptedSocket(std::vector<char> bytes, std::deque<long> script)
        : m_bytes(std::move(bytes))
        , m_script(std::move(script))
    {
    }

    long operator()(char* at, std::size_t size)
    {
        ++m_calls;
        long step = m_script.empty() ? static_cast<long>(size) : m_script.front();
        if (!m_script.empty())
            m_script.pop_front();
        if (step < 0)
            return step;
        const std::size_t n = std::min({ static_cast<std::size_t>(step), size, m_bytes.size() - m_pos });
        std::copy_n(m_bytes.data() + m_pos, n, at);
        m_pos += n;
        return static_cast<long>(n);
    }

    bool drained() const { return m_pos == m_bytes.size(); }
    int calls() const { return m_calls; }

private:
    std::vector<char> m_bytes;
    std::deque<long> m_script;
    std::size_t m_pos = 0;
    int m_calls = 0;
};

TEST(FrameReader, ReadsFromASocketOnlyWhatTheFrameLacks)
{
    const UniParListC first = requestList(UniParListC::compressedVersion);
    const std::vector<char> frame = Frame::encode(first);
    const std::vector<char> stream = concat(frame, Frame::encode(UniParListC()));
    ScriptedSocket socket(stream, { 2, -1, 3, 100, -1, 0, 1000000 });

    FrameReader reader;
    EXPECT_EQ(reader.bytesWanted(), 5u);
    EXPECT_EQ(reader.readFrom(socket), 2);
    EXPECT_EQ(reader.bytesWanted(), 3u);
    EXPECT_EQ(reader.readFrom(socket), -1); // failed read: nothing changes
    EXPECT_EQ(reader.bytesWanted(), 3u);
    EXPECT_EQ(reader.readFrom(socket), 3);
    EXPECT_EQ(reader.bytesWanted(), frame.size() - 5);
    EXPECT_EQ(reader.readFrom(socket), 100);
    EXPECT_EQ(reader.readFrom(socket), -1);
    EXPECT_EQ(reader.bytesWanted(), frame.size() - 105);
    EXPECT_EQ(reader.readFrom(socket), 0);
    // Never reads past the end of the frame.
    EXPECT_EQ(reader.readFrom(socket), static_cast<long>(frame.size() - 105));
    ASSERT_TRUE(reader.hasFrame());
    EXPECT_FALSE(socket.drained());
    while (!socket.drained())
        reader.readFrom(socket);
    ASSERT_EQ(reader.frameCount(), 2u);
    EXPECT_TRUE(*reader.takeList() == first);
    EXPECT_TRUE(reader.takeList()->empty());
}

TEST(FrameReader, BadLengthsAreRefusedAtTheHeader)
{
    for (const std::int64_t length : std::vector<std::int64_t> { 0, 4, -1, -5, INT32_MIN, 1001, INT32_MAX }) {
        FrameReader reader(1000);
        const std::vector<char> header = frameHeader(static_cast<std::int32_t>(length));
        try {
            reader.append(header.data(), header.size());
            ADD_FAILURE() << "accepted " << length;
        } catch (const SerializationException& e) {
            EXPECT_EQ(std::string(e.what()).rfind("Deserialization Error at ", 0), 0u);
        }
        // The stream cannot be trusted any more.
        const std::vector<char> good = Frame::encode(UniParListC());
        EXPECT_THROW(reader.append(good.data(), good.size()), SerializationException);
        EXPECT_THROW(reader.finish(), SerializationException);
        reader.reset();
        reader.append(good.data(), good.size());
        EXPECT_TRUE(reader.hasFrame());
    }
    // The limits themselves are fine.
    FrameReader reader(1000);
    const std::vector<char> header = frameHeader(1000);
    reader.append(header.data(), header.size());
    EXPECT_EQ(reader.bytesWanted(), 995u);
}

TEST(FrameReader, HeaderOnlyFrameIsABodyThatDoesNotDecode)
{
    FrameReader reader;
    const std::vector<char> header = frameHeader(5);
    reader.append(header.data(), header.size());
    ASSERT_TRUE(reader.hasFrame());
    EXPECT_THROW(reader.takeList(), SerializationException);
    EXPECT_FALSE(reader.hasFrame());
}

// ------------------------------------------------------------- bad frames

struct BadBodyRow {
    const char* name;
    std::vector<char> body;
    std::function<bool(std::exception_ptr)> expectedCause;
    std::string codeText = "Deserialization Error";
};

bool noCause(std::exception_ptr cause)
{
    return !cause;
}

std::vector<char> wrapper(const std::vector<char>& block, std::uint64_t statedSize)
{
    std::vector<char> out;
    WireBuffer buffer(out);
    WirePacker packer(buffer);
    packer.pack_map(2);
    packer.pack(std::string("CompressedBuffer"));
    packer.pack_bin(static_cast<std::uint32_t>(block.size()));
    packer.pack_bin_body(block.data(), static_cast<std::uint32_t>(block.size()));
    packer.pack(std::string("DecompressedSize"));
    packer.pack_uint64(statedSize);
    return out;
}

std::vector<char> lz4Block(const std::vector<char>& plain)
{
    std::vector<char> block(static_cast<std::size_t>(LZ4_compressBound(static_cast<int>(plain.size()))));
    block.resize(static_cast<std::size_t>(LZ4_compress_default(
        plain.data(), block.data(), static_cast<int>(plain.size()), static_cast<int>(block.size()))));
    return block;
}

// Every container announces 2^20 elements; each count alone fits the buffer.
std::vector<char> stackedCounts()
{
    std::vector<char> out = plainHeader;
    out.push_back(0x00);
    for (int level = 0; level < 64; ++level)
        for (int b : { 0xDD, 0x00, 0x10, 0x00, 0x00 })
            out.push_back(static_cast<char>(b));
    out.resize(out.size() + (1 << 20), 0);
    return out;
}

std::vector<BadBodyRow> badBodies()
{
    std::vector<char> deep = concat(plainHeader, bytes({ 0x00 }));
    deep.resize(deep.size() + 100000, static_cast<char>(0x91));
    deep.push_back(0x00);
    const std::vector<char> plain = bytes({ 0x93, 0x01, 0x02, 0x03 });
    return {
        { "too_short_for_a_header", bytes({ 0x02, 0x20 }), noCause },
        { "second_header_cut", bytes({ 0x02, 0x20, 0xF0, 0x00, 0x00, 0x02, 0x80 }), noCause },
        { "raw_stream", bytes({ 0x02, 0x00, 0x00, 0x00, 0x00, 0x01, 0x01 }), noCause,
            "Error due to incompatible API versions" },
        { "array_of_2_to_the_32_minus_1", concat(plainHeader, bytes({ 0x00, 0xDD, 0xFF, 0xFF, 0xFF, 0xFF, 0x01 })),
            isA<msgpack::array_size_overflow> },
        { "map_of_2_to_the_32_minus_1", concat(plainHeader, bytes({ 0x00, 0xDF, 0xFF, 0xFF, 0xFF, 0xFF, 0x01 })),
            isA<msgpack::map_size_overflow> },
        { "str_of_4_gib", concat(plainHeader, bytes({ 0x00, 0xDB, 0xFF, 0xFF, 0xFF, 0xFF, 0x61 })),
            isA<msgpack::insufficient_bytes> },
        { "nesting_of_100000", deep, isA<msgpack::depth_size_overflow> },
        { "stacked_counts", stackedCounts(), isA<msgpack::array_size_overflow> },
        { "stated_size_2_to_the_40",
            concat(compressedHeader, concat(bytes({ 0x00 }), wrapper(lz4Block(plain), 1ull << 40))), noCause },
        { "stated_size_one_more",
            concat(compressedHeader, concat(bytes({ 0x00 }), wrapper(lz4Block(plain), plain.size() + 1))), noCause },
        { "plain_value_in_compressed_list", concat(compressedHeader, bytes({ 0x00, 0x93, 0x01, 0x02, 0x03 })),
            isA<msgpack::type_error> },
        { "key_is_text", concat(plainHeader, bytes({ 0xA1, 0x6B, 0x01 })), isA<msgpack::type_error> },
        { "key_beyond_int32", concat(plainHeader, bytes({ 0xCE, 0xFF, 0xFF, 0xFF, 0xFF, 0x01 })),
            isA<msgpack::type_error> },
        { "malformed_value", concat(plainHeader, bytes({ 0x00, 0xC1 })), isA<msgpack::parse_error> },
        { "key_without_value", concat(plainHeader, bytes({ 0x00 })), isA<msgpack::insufficient_bytes> },
    };
}

class BadFrameBody : public ::testing::TestWithParam<BadBodyRow> { };

TEST_P(BadFrameBody, IsRefusedWithTheCauseNested)
{
    const BadBodyRow& row = GetParam();
    try {
        Frame::decodeBody(row.body);
        ADD_FAILURE() << "accepted";
    } catch (const SerializationException& e) {
        EXPECT_EQ(std::string(e.what()).rfind(row.codeText + " at ", 0), 0u) << e.what();
        EXPECT_TRUE(row.expectedCause(causeOf(e)));
        EXPECT_FALSE(isA<std::bad_alloc>(causeOf(e)));
    }

    // Through the stream reader the bad frame is consumed and the next one
    // still reads.
    FrameReader reader;
    const std::vector<char> stream = concat(framed(row.body), Frame::encode(UniParListC()));
    reader.append(stream.data(), stream.size());
    EXPECT_THROW(reader.takeList(), SerializationException);
    const std::optional<UniParListC> next = reader.takeList();
    ASSERT_TRUE(next);
    EXPECT_TRUE(next->empty());
}

INSTANTIATE_TEST_SUITE_P(FrameBodies, BadFrameBody, ::testing::ValuesIn(badBodies()),
    [](const ::testing::TestParamInfo<BadBodyRow>& info) { return std::string(info.param.name); });

TEST(FrameTruncation, EveryCutOfAValidFrameIsRefusedOrAnEarlierList)
{
    for (const auto version : { UniParListC::plainVersion, UniParListC::compressedVersion }) {
        UniParListC list = requestList(version);
        list.insert(131073, std::vector<int> { 1, 2, 3 });
        const std::vector<char> frame = Frame::encode(list);

        // Cut in the stream: no frame comes out, and the end of the stream is
        // reported as a cut frame.
        for (std::size_t cut = 1; cut < frame.size(); ++cut) {
            FrameReader reader;
            reader.append(frame.data(), cut);
            EXPECT_FALSE(reader.hasFrame()) << cut;
            EXPECT_THROW(reader.finish(), SerializationException) << cut;
        }

        // A body cut short under a matching length: refused, unless the cut
        // falls between entries, where the earlier entries are all there is.
        const std::vector<char> body = list.serialize();
        std::vector<UniParListC> prefixes { UniParListC(version) };
        for (const auto& [key, value] : list.entries()) {
            prefixes.push_back(prefixes.back());
            prefixes.back().insert(key, *value);
        }
        for (std::size_t cut = 0; cut < body.size(); ++cut) {
            const std::vector<char> shortBody(body.begin(), body.begin() + static_cast<std::ptrdiff_t>(cut));
            try {
                const UniParListC decoded = Frame::decodeBody(shortBody);
                bool isPrefix = false;
                for (const UniParListC& prefix : prefixes)
                    isPrefix = isPrefix || (decoded == prefix && decoded.size() == prefix.size());
                EXPECT_TRUE(isPrefix) << cut;
                EXPECT_LT(decoded.size(), list.size()) << cut;
            } catch (const SerializationException&) {
            }
        }
    }
}

// ---------------------------------------------------------- memory bound

#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
constexpr bool underSanitizer = true;
#else
constexpr bool underSanitizer = false;
#endif

std::size_t addressSpaceInUse()
{
    std::size_t pages = 0;
    if (FILE* statm = std::fopen("/proc/self/statm", "r")) {
        if (std::fscanf(statm, "%zu", &pages) != 1)
            pages = 0;
        std::fclose(statm);
    }
    return pages * 4096;
}

// Decodes every bad body under an address-space limit and exits with a
// status: 0 when all were refused for their own reasons and the honest frame
// still decoded.
[[noreturn]] void decodeUnderLimit(
    const std::vector<BadBodyRow>& rows, const UniParListC& honest, const std::vector<char>& honestBody)
{
    const std::size_t inUse = addressSpaceInUse();
    rlimit limit {};
    limit.rlim_cur = limit.rlim_max = inUse + (std::size_t { 256 } << 20);
    if (inUse == 0 || setrlimit(RLIMIT_AS, &limit) != 0)
        std::_Exit(16);
    int status = 0;
    for (const BadBodyRow& row : rows) {
        try {
            Frame::decodeBody(row.body);
            status |= 1;
        } catch (const SerializationException& e) {
            if (isA<std::bad_alloc>(causeOf(e)))
                status |= 2;
        } catch (...) {
            status |= 4;
        }
    }
    try {
        if (!(Frame::decodeBody(honestBody) == honest))
            status |= 8;
    } catch (...) {
        status |= 8;
    }
    std::_Exit(status);
}

TEST(FrameMemory, BadFramesAreRefusedWithinAFixedAddressSpace)
{
    if (underSanitizer)
        GTEST_SKIP() << "sanitizers reserve address space of their own";
    const std::vector<BadBodyRow> rows = badBodies();
    UniParListC honest;
    honest.insert(1, std::vector<int>(1 << 20, 7));
    const std::vector<char> honestBody = honest.serialize();
    EXPECT_EXIT(decodeUnderLimit(rows, honest, honestBody), ::testing::ExitedWithCode(0), "");
}

} // namespace
