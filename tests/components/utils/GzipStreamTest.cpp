#include "utils/GzipStream.h"

#include "support/TempDir.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <sstream>
#include <string>
#include <vector>

namespace {

constexpr std::size_t MiB = 1024 * 1024;

// Trace-like text: compressible, but not one repeated pattern.
std::string makeData(std::size_t size, std::uint32_t seed = 1)
{
    std::string data;
    data.reserve(size + 64);
    std::uint32_t state = seed;
    while (data.size() < size) {
        state = state * 1664525u + 1013904223u;
        data += "{\"ts\":" + std::to_string(state % 100000) + ",\"name\":\"fn" + std::to_string((state >> 20) % 37)
            + "\",\"ph\":\"" + "BEX"[(state >> 8) % 3] + "\"}\n";
    }
    data.resize(size);
    return data;
}

// Bytes that deflate cannot shrink.
std::string makeNoise(std::size_t size)
{
    std::string data(size, '\0');
    std::uint64_t state = 88172645463325252ull;
    for (char& c : data) {
        state ^= state << 13;
        state ^= state >> 7;
        state ^= state << 17;
        c = static_cast<char>(state);
    }
    return data;
}

std::string fileBytes(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return { std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>() };
}

void writeBytes(const std::string& path, const std::string& bytes)
{
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    ASSERT_TRUE(out.good());
}

// Reference writer and reader straight on zlib, independent of the streams.
void writeGzipReference(const std::string& path, const std::string& data)
{
    gzFile file = gzopen(path.c_str(), "wb");
    ASSERT_NE(file, nullptr);
    if (!data.empty()) {
        ASSERT_EQ(gzwrite(file, data.data(), static_cast<unsigned>(data.size())), static_cast<int>(data.size()));
    }
    ASSERT_EQ(gzclose(file), Z_OK);
}

struct ReferenceRead {
    std::string data;
    bool ok = false;
};

ReferenceRead readGzipReference(const std::string& path)
{
    ReferenceRead result;
    gzFile file = gzopen(path.c_str(), "rb");
    if (file == nullptr)
        return result;
    char chunk[65536];
    int count = 0;
    while ((count = gzread(file, chunk, sizeof chunk)) > 0)
        result.data.append(chunk, static_cast<std::size_t>(count));
    int errnum = Z_OK;
    gzerror(file, &errnum);
    result.ok = count == 0 && errnum == Z_OK;
    result.ok = gzclose(file) == Z_OK && result.ok;
    return result;
}

std::string readAll(std::istream& in)
{
    std::string result;
    char chunk[10000];
    while (in.read(chunk, sizeof chunk) || in.gcount() > 0)
        result.append(chunk, static_cast<std::size_t>(in.gcount()));
    return result;
}

std::string readByIterator(std::istream& in)
{
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

bool descriptorIsOpen(int fd)
{
    return ::fcntl(fd, F_GETFD) != -1 || errno != EBADF;
}

// Exposes the put area so tests can see whether writes are buffered.
class ProbeBuf : public gzfilebuf {
public:
    bool hasPutArea() const { return pbase() != nullptr; }
    std::ptrdiff_t putAreaSize() const { return epptr() - pbase(); }
};

class GzipStreamTest : public ::testing::Test {
protected:
    std::string path(const char* name) const { return (m_dir.path() / name).string(); }

    testsupport::TempDir m_dir;
};

// --- round trips --------------------------------------------------------

enum class Buffering { Default, Unbuffered, TinyCallerBuffer };

struct RoundTripCase {
    const char* name;
    std::size_t size;
    Buffering writeBuffering;
    Buffering readBuffering;
};

void PrintTo(const RoundTripCase& row, std::ostream* os)
{
    *os << row.name;
}

void applyBuffering(std::ios& stream, Buffering buffering, std::vector<char>& storage)
{
    if (buffering == Buffering::Unbuffered)
        stream.rdbuf()->pubsetbuf(nullptr, 0);
    else if (buffering == Buffering::TinyCallerBuffer) {
        storage.assign(7, '\0');
        stream.rdbuf()->pubsetbuf(storage.data(), static_cast<std::streamsize>(storage.size()));
    }
}

class GzipRoundTripTest : public GzipStreamTest, public ::testing::WithParamInterface<RoundTripCase> { };

TEST_P(GzipRoundTripTest, WrittenFileIsGzipAndReadsBackUnchanged)
{
    const RoundTripCase& row = GetParam();
    const std::string data = makeData(row.size);
    const std::string file = path("trace.json.gz");

    std::vector<char> writeStorage;
    {
        gzofstream out(file.c_str());
        ASSERT_TRUE(out.is_open());
        applyBuffering(out, row.writeBuffering, writeStorage);
        out.write(data.data(), static_cast<std::streamsize>(data.size()));
        EXPECT_TRUE(out.good());
        out.close();
        EXPECT_FALSE(out.fail()) << out.rdbuf()->error_message();
    }

    const std::string stored = fileBytes(file);
    ASSERT_GE(stored.size(), 2u);
    EXPECT_EQ(static_cast<unsigned char>(stored[0]), 0x1f);
    EXPECT_EQ(static_cast<unsigned char>(stored[1]), 0x8b);
    const ReferenceRead reference = readGzipReference(file);
    EXPECT_TRUE(reference.ok);
    EXPECT_TRUE(reference.data == data);

    std::vector<char> readStorage;
    gzifstream in(file.c_str());
    ASSERT_TRUE(in.is_open());
    applyBuffering(in, row.readBuffering, readStorage);
    const std::string readBack = readAll(in);
    EXPECT_EQ(readBack.size(), data.size());
    EXPECT_TRUE(readBack == data);
    EXPECT_TRUE(in.eof());
    EXPECT_FALSE(in.bad());
    // At the end zlib has consumed the whole file as stored.
    EXPECT_EQ(in.compressed_offset(), static_cast<std::int64_t>(stored.size()));
    in.close();
    EXPECT_EQ(in.compressed_offset(), -1);
}

INSTANTIATE_TEST_SUITE_P(Sizes, GzipRoundTripTest,
    ::testing::Values(RoundTripCase { "Empty", 0, Buffering::Default, Buffering::Default },
        RoundTripCase { "OneByte", 1, Buffering::Default, Buffering::Default },
        RoundTripCase { "OneBelowBuffer", 8191, Buffering::Default, Buffering::Default },
        RoundTripCase { "ExactBuffer", 8192, Buffering::Default, Buffering::Default },
        RoundTripCase { "OneAboveBuffer", 8193, Buffering::Default, Buffering::Default },
        RoundTripCase { "SeveralMiB", 5 * MiB + 3, Buffering::Default, Buffering::Default },
        RoundTripCase { "Unbuffered", 100000, Buffering::Unbuffered, Buffering::Unbuffered },
        RoundTripCase { "TinyCallerBuffer", 100000, Buffering::TinyCallerBuffer, Buffering::TinyCallerBuffer },
        RoundTripCase { "SeveralMiBTinyReadBuffer", 3 * MiB, Buffering::Default, Buffering::TinyCallerBuffer }),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(GzipStreamTest, PeekAndUngetAcrossManyBufferRefills)
{
    const std::string data = makeData(4 * MiB);
    const std::string file = path("big.gz");
    writeGzipReference(file, data);

    gzifstream in(file.c_str());
    std::string got;
    got.reserve(data.size());
    for (;;) {
        const int peeked = in.peek();
        if (peeked == std::char_traits<char>::eof())
            break;
        const int taken = in.get();
        ASSERT_EQ(peeked, taken);
        got.push_back(static_cast<char>(taken));
        if (got.size() % 4099 == 0) {
            // One character can always be put back inside the get area.
            ASSERT_TRUE(in.unget()) << got.size();
            ASSERT_EQ(in.get(), taken);
        }
    }
    EXPECT_TRUE(got == data);
    EXPECT_TRUE(in.eof());
    EXPECT_FALSE(in.bad());
}

TEST_F(GzipStreamTest, SeekingIsRefused)
{
    const std::string file = path("seek.gz");
    writeGzipReference(file, makeData(50000));
    gzifstream in(file.c_str());
    in.get();
    EXPECT_EQ(in.tellg(), std::streampos(-1));
    in.clear();
    in.seekg(0);
    EXPECT_TRUE(in.fail());
}

// --- plain files --------------------------------------------------------

// The bytes are made when the test runs: every test of the executable
// registers these cases at start-up, and several MiB per start add up.
struct PlainCase {
    const char* name;
    std::function<std::string()> bytes;
};

void PrintTo(const PlainCase& row, std::ostream* os)
{
    *os << row.name;
}

class GzipPlainFileTest : public GzipStreamTest, public ::testing::WithParamInterface<PlainCase> { };

TEST_P(GzipPlainFileTest, ReadsBytesUnchanged)
{
    const std::string file = path("plain.json");
    const std::string bytes = GetParam().bytes();
    writeBytes(file, bytes);
    gzifstream in(file.c_str());
    ASSERT_TRUE(in.is_open());
    const std::string got = readAll(in);
    EXPECT_TRUE(got == bytes);
    EXPECT_TRUE(in.eof());
    EXPECT_FALSE(in.bad());
    in.clear();
    in.close();
    EXPECT_FALSE(in.fail());
}

INSTANTIATE_TEST_SUITE_P(Contents, GzipPlainFileTest,
    ::testing::Values(PlainCase { "Empty", [] { return std::string(); } },
        PlainCase { "Text", [] { return std::string("{\"traceEvents\":[]}\n"); } },
        PlainCase { "FirstMagicByteOnly", [] { return std::string("\x1f\x00\x01zz", 5); } },
        PlainCase { "Noise", [] { return makeNoise(200000); } },
        PlainCase { "SeveralMiB", [] { return makeData(3 * MiB); } }),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(GzipStreamTest, PlainFileReadsLineByLine)
{
    const std::string file = path("lines.json");
    writeBytes(file, "first\nsecond\n\nlast");
    gzifstream in(file.c_str());
    std::vector<std::string> lines;
    for (std::string line; std::getline(in, line);)
        lines.push_back(line);
    EXPECT_EQ(lines, (std::vector<std::string> { "first", "second", "", "last" }));
    EXPECT_FALSE(in.bad());
}

// --- damaged gzip files -------------------------------------------------

struct DamageCase {
    const char* name;
    // Offset from the end (negative) or the start (positive); 0 is the middle.
    std::ptrdiff_t at;
};

void PrintTo(const DamageCase& row, std::ostream* os)
{
    *os << row.name;
}

std::size_t damageOffset(std::ptrdiff_t fileSize, std::ptrdiff_t at)
{
    return static_cast<std::size_t>(at < 0 ? fileSize + at : at > 0 ? at : fileSize / 2);
}

class GzipTruncatedTest : public GzipStreamTest, public ::testing::WithParamInterface<DamageCase> { };

TEST_P(GzipTruncatedTest, CutFileFailsInsteadOfEndingCleanly)
{
    const std::string data = makeData(300000);
    const std::string file = path("cut.json.gz");
    writeGzipReference(file, data);
    const auto size = static_cast<std::ptrdiff_t>(std::filesystem::file_size(file));
    std::filesystem::resize_file(file, damageOffset(size, GetParam().at));

    gzifstream in(file.c_str());
    ASSERT_TRUE(in.is_open());
    const std::string got = readAll(in);
    EXPECT_TRUE(in.bad());
    EXPECT_NE(in.rdbuf()->error_message().find("unexpected end of file"), std::string::npos)
        << in.rdbuf()->error_message();
    // What was delivered is genuine data, never invented.
    EXPECT_LE(got.size(), data.size());
    EXPECT_TRUE(data.compare(0, got.size(), got) == 0);
    // Further reads keep failing.
    in.clear();
    EXPECT_EQ(in.get(), std::char_traits<char>::eof());
    EXPECT_TRUE(in.bad());
    in.clear();
    in.close();
    EXPECT_TRUE(in.fail());
}

INSTANTIATE_TEST_SUITE_P(Cuts, GzipTruncatedTest,
    ::testing::Values(DamageCase { "LastByte", -1 }, DamageCase { "SizeField", -4 }, DamageCase { "WholeTrailer", -8 },
        DamageCase { "Half", 0 }, DamageCase { "HeaderOnly", 10 }, DamageCase { "MagicOnly", 2 }),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(GzipStreamTest, TruncatedFileThrowsThroughExceptionMaskAndIterators)
{
    const std::string data = makeData(100000);
    const std::string file = path("cut.gz");
    writeGzipReference(file, data);
    std::filesystem::resize_file(file, std::filesystem::file_size(file) / 2);

    {
        gzifstream in(file.c_str());
        in.exceptions(std::ios_base::badbit);
        EXPECT_THROW(readAll(in), std::ios_base::failure);
    }
    {
        gzifstream in(file.c_str());
        EXPECT_THROW(readByIterator(in), std::ios_base::failure);
    }
    {
        gzifstream in(file.c_str());
        std::size_t lines = 0;
        for (std::string line; std::getline(in, line);)
            ++lines;
        EXPECT_GT(lines, 0u);
        EXPECT_TRUE(in.bad());
    }
}

class GzipCorruptTest : public GzipStreamTest, public ::testing::WithParamInterface<DamageCase> { };

TEST_P(GzipCorruptTest, FlippedBitFails)
{
    const std::string data = makeData(300000);
    const std::string file = path("flipped.json.gz");
    writeGzipReference(file, data);
    std::string bytes = fileBytes(file);
    bytes[damageOffset(static_cast<std::ptrdiff_t>(bytes.size()), GetParam().at)] ^= 0x10;
    writeBytes(file, bytes);

    gzifstream in(file.c_str());
    ASSERT_TRUE(in.is_open());
    readAll(in);
    EXPECT_TRUE(in.bad());
    EXPECT_FALSE(in.rdbuf()->error_message().empty());
}

INSTANTIATE_TEST_SUITE_P(Flips, GzipCorruptTest,
    ::testing::Values(DamageCase { "Checksum", -8 }, DamageCase { "SizeField", -3 }, DamageCase { "CompressedData", 0 },
        DamageCase { "NearStart", 12 }),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(GzipStreamTest, DirectoryDoesNotReadAsEmptyFile)
{
    gzifstream in(m_dir.path().c_str());
    if (in.is_open()) {
        readAll(in);
        EXPECT_TRUE(in.bad());
    } else {
        EXPECT_TRUE(in.fail());
    }
}

// --- opening and closing ------------------------------------------------

TEST_F(GzipStreamTest, MissingFileSetsFailbitAndAllocatesNothing)
{
    const std::string missing = path("missing.json.gz");
    gzifstream in(missing.c_str());
    EXPECT_TRUE(in.fail());
    EXPECT_FALSE(in.bad());
    EXPECT_FALSE(in.is_open());
    EXPECT_EQ(in.rdbuf()->in_avail(), -1);
    EXPECT_NE(in.rdbuf()->error_message().find("No such file"), std::string::npos) << in.rdbuf()->error_message();

    gzifstream throwing;
    throwing.exceptions(std::ios_base::failbit);
    EXPECT_THROW(throwing.open(missing.c_str()), std::ios_base::failure);

    gzofstream out(path("no/such/dir/out.gz").c_str());
    EXPECT_TRUE(out.fail());
    EXPECT_FALSE(out.is_open());
}

struct ModeCase {
    const char* name;
    std::ios_base::openmode mode;
    bool opens;
    // Content of the file after writing "new" into one that held "old".
    const char* afterWrite;
};

void PrintTo(const ModeCase& row, std::ostream* os)
{
    *os << row.name;
}

class GzipModeTest : public GzipStreamTest, public ::testing::WithParamInterface<ModeCase> { };

TEST_P(GzipModeTest, ModeMapping)
{
    using std::ios_base;
    const ModeCase& row = GetParam();
    const std::string file = path("mode.gz");
    writeGzipReference(file, "old");

    gzfilebuf buf;
    const bool opened = buf.open(file.c_str(), row.mode) != nullptr;
    ASSERT_EQ(opened, row.opens);
    EXPECT_EQ(buf.is_open(), row.opens);
    if (opened && (row.mode & ios_base::out)) {
        EXPECT_EQ(buf.sputn("new", 3), 3);
    } else if (opened) {
        char got[8] = {};
        EXPECT_EQ(buf.sgetn(got, sizeof got), 3);
        EXPECT_EQ(std::string(got, 3), "old");
    }
    if (opened) {
        EXPECT_NE(buf.close(), nullptr);
    }
    EXPECT_EQ(readGzipReference(file).data, row.afterWrite);
}

INSTANTIATE_TEST_SUITE_P(Modes, GzipModeTest,
    ::testing::Values(ModeCase { "In", std::ios_base::in, true, "old" },
        ModeCase { "InBinary", std::ios_base::in | std::ios_base::binary, true, "old" },
        ModeCase { "InAtEnd", std::ios_base::in | std::ios_base::ate, true, "old" },
        ModeCase { "InOut", std::ios_base::in | std::ios_base::out, false, "old" },
        ModeCase { "InTrunc", std::ios_base::in | std::ios_base::trunc, false, "old" },
        ModeCase { "InApp", std::ios_base::in | std::ios_base::app, false, "old" },
        ModeCase { "AppAlone", std::ios_base::app, false, "old" }, ModeCase { "Out", std::ios_base::out, true, "new" },
        ModeCase { "OutTrunc", std::ios_base::out | std::ios_base::trunc, true, "new" },
        ModeCase { "OutBinary", std::ios_base::out | std::ios_base::binary, true, "new" },
        ModeCase { "OutApp", std::ios_base::out | std::ios_base::app, true, "oldnew" },
        ModeCase { "OutAppBinary", std::ios_base::out | std::ios_base::app | std::ios_base::binary, true, "oldnew" },
        ModeCase { "OutTruncApp", std::ios_base::out | std::ios_base::trunc | std::ios_base::app, false, "old" }),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(GzipStreamTest, OpenWhileOpenFailsAndKeepsFirstFile)
{
    const std::string first = path("first.gz");
    const std::string second = path("second.gz");
    writeGzipReference(first, "first file");
    writeGzipReference(second, "second file");

    gzifstream in(first.c_str());
    in.open(second.c_str());
    EXPECT_TRUE(in.fail());
    EXPECT_TRUE(in.is_open());
    in.clear();
    EXPECT_EQ(readAll(in), "first file");
}

TEST_F(GzipStreamTest, CloseAndReopenReadsFromStart)
{
    const std::string data = makeData(30000);
    const std::string file = path("again.json.gz");
    writeGzipReference(file, data);

    gzifstream in(file.c_str());
    char head[100];
    in.read(head, sizeof head);
    in.close();
    EXPECT_FALSE(in.fail());
    EXPECT_FALSE(in.is_open());
    in.open(file.c_str());
    EXPECT_TRUE(in.good());
    EXPECT_TRUE(readAll(in) == data);

    gzifstream closed;
    closed.close();
    EXPECT_TRUE(closed.fail());
}

TEST_F(GzipStreamTest, AvailableCharacters)
{
    const std::string file = path("avail.gz");
    writeGzipReference(file, makeData(20000));

    gzifstream in(file.c_str());
    EXPECT_EQ(in.rdbuf()->in_avail(), 0);
    in.peek();
    EXPECT_EQ(in.rdbuf()->in_avail(), gzfilebuf::defaultBufferSize);

    gzofstream out(path("out.gz").c_str());
    EXPECT_EQ(out.rdbuf()->in_avail(), -1);
}

// --- buffering ----------------------------------------------------------

TEST_F(GzipStreamTest, UnbufferedWritingSurvivesReopen)
{
    const std::string file = path("unbuffered.gz");
    ProbeBuf buf;
    ASSERT_NE(buf.open(file.c_str(), std::ios_base::out), nullptr);
    EXPECT_EQ(buf.putAreaSize(), gzfilebuf::defaultBufferSize - 1);
    ASSERT_NE(buf.pubsetbuf(nullptr, 0), nullptr);
    EXPECT_FALSE(buf.hasPutArea());
    EXPECT_EQ(buf.sputc('a'), 'a');
    EXPECT_EQ(buf.sputn("bc", 2), 2);
    ASSERT_NE(buf.close(), nullptr);

    ASSERT_NE(buf.open(file.c_str(), std::ios_base::out | std::ios_base::app), nullptr);
    EXPECT_FALSE(buf.hasPutArea());
    EXPECT_EQ(buf.sputn("def", 3), 3);
    ASSERT_NE(buf.close(), nullptr);
    EXPECT_EQ(readGzipReference(file).data, "abcdef");
}

TEST_F(GzipStreamTest, WritingIntoReadingOrClosedBufferFails)
{
    const std::string file = path("ro.gz");
    writeGzipReference(file, "content");

    ProbeBuf reading;
    ASSERT_NE(reading.open(file.c_str(), std::ios_base::in), nullptr);
    EXPECT_EQ(reading.sputc('x'), std::char_traits<char>::eof());
    char got[16] = {};
    EXPECT_EQ(reading.sgetn(got, sizeof got), 7);
    EXPECT_EQ(std::string(got, 7), "content");

    ProbeBuf closed;
    EXPECT_EQ(closed.sputc('x'), std::char_traits<char>::eof());
    char storage[16];
    ASSERT_NE(closed.pubsetbuf(storage, sizeof storage), nullptr);
    EXPECT_EQ(closed.sputc('x'), std::char_traits<char>::eof());
}

TEST_F(GzipStreamTest, SetbufKeepsUnreadInput)
{
    const std::string data = makeData(30000);
    const std::string file = path("keep.gz");
    writeGzipReference(file, data);

    gzifstream in(file.c_str());
    EXPECT_EQ(in.get(), data[0]);
    // Replacing the buffer now would drop what it still holds.
    EXPECT_EQ(in.rdbuf()->pubsetbuf(nullptr, 0), nullptr);
    EXPECT_TRUE(readAll(in) == data.substr(1));
}

TEST_F(GzipStreamTest, CompressionLevelCanBeChanged)
{
    const std::string data = makeData(200000);
    const std::string stored = path("stored.gz");
    const std::string packed = path("packed.gz");

    gzofstream out(stored.c_str());
    EXPECT_EQ(out.set_compression(Z_NO_COMPRESSION, Z_DEFAULT_STRATEGY), Z_OK);
    out << data;
    out.close();
    gzofstream outDefault(packed.c_str());
    outDefault << data;
    outDefault.close();
    ASSERT_FALSE(out.fail() || outDefault.fail());

    EXPECT_GT(std::filesystem::file_size(stored), data.size());
    EXPECT_LT(std::filesystem::file_size(packed), data.size() / 2);
    EXPECT_TRUE(readGzipReference(stored).data == data);

    gzifstream in(packed.c_str());
    EXPECT_NE(in.rdbuf()->set_compression(9, Z_DEFAULT_STRATEGY), Z_OK);
}

// --- descriptors --------------------------------------------------------

TEST_F(GzipStreamTest, AttachedDescriptorOutlivesStreamUntilClosed)
{
    const std::string data = makeData(200000);
    const std::string file = path("attached.gz");

    const int writeFd = ::open(file.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    ASSERT_GE(writeFd, 0);
    {
        gzofstream out(writeFd);
        ASSERT_TRUE(out.is_open());
        out << data;
        EXPECT_TRUE(out.good());
        // Destroyed without close: the descriptor stays open.
    }
    EXPECT_TRUE(descriptorIsOpen(writeFd));
    ::close(writeFd);
    // Nothing buffered was lost by destroying the stream.
    const ReferenceRead written = readGzipReference(file);
    EXPECT_TRUE(written.ok);
    EXPECT_TRUE(written.data == data);

    const int readFd = ::open(file.c_str(), O_RDONLY | O_CLOEXEC);
    ASSERT_GE(readFd, 0);
    gzifstream in(readFd);
    ASSERT_TRUE(in.is_open());
    EXPECT_TRUE(readAll(in) == data);
    in.clear();
    in.close();
    EXPECT_FALSE(in.fail());
    EXPECT_FALSE(descriptorIsOpen(readFd));
}

// --- write failures -----------------------------------------------------

class GzipFullDiskTest : public GzipStreamTest {
protected:
    void SetUp() override
    {
        GzipStreamTest::SetUp();
        if (!std::filesystem::exists("/dev/full"))
            GTEST_SKIP() << "/dev/full is not available";
    }
};

TEST_F(GzipFullDiskTest, CloseReportsDataThatCouldNotBeWritten)
{
    gzofstream out("/dev/full");
    ASSERT_TRUE(out.is_open());
    out << "a few bytes that zlib keeps until the end";
    out.close();
    EXPECT_TRUE(out.fail());
    EXPECT_FALSE(out.rdbuf()->error_message().empty());
}

TEST_F(GzipFullDiskTest, LargeWriteSetsBadbit)
{
    const std::string data = makeNoise(4 * MiB);
    gzofstream out("/dev/full");
    ASSERT_TRUE(out.is_open());
    out.write(data.data(), static_cast<std::streamsize>(data.size()));
    EXPECT_TRUE(out.bad());
    EXPECT_FALSE(out.rdbuf()->error_message().empty());
    out.clear();
    out.close();
    EXPECT_TRUE(out.fail());
}

TEST_F(GzipFullDiskTest, UnbufferedWriteFailsToo)
{
    const std::string data = makeNoise(256 * 1024);
    gzofstream out("/dev/full");
    out.rdbuf()->pubsetbuf(nullptr, 0);
    out.write(data.data(), static_cast<std::streamsize>(data.size()));
    EXPECT_TRUE(out.bad());
    out.close();
    EXPECT_TRUE(out.fail());
}

} // namespace
