// Choosing a trace's format by its file name, and the queue of a streamed
// trace's chunks between the RPC thread that receives them and the thread
// that reads them.

#include "worker/session/StreamedFileReader.h"
#include "worker/session/TraceFormats.h"

#include "support/TempDir.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstddef>
#include <filesystem>
#include <fstream>
#include <future>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include <sys/stat.h>
#include <unistd.h>

namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using Format = std::optional<std::pair<TraceFormatKind, std::string>>;

std::vector<std::byte> chunkOf(const std::string& text)
{
    std::vector<std::byte> bytes;
    for (const char c : text)
        bytes.push_back(static_cast<std::byte>(c));
    return bytes;
}

std::string readAll(Worker::StreamedFileReader& reader, std::size_t step)
{
    std::string all;
    std::string buffer(step, '\0');
    while (const std::size_t n = reader.read(buffer.data(), step))
        all.append(buffer, 0, n);
    return all;
}

class TraceFormatFromFileNameTest : public testing::Test {
protected:
    // A directory holding empty files of these names (a trailing '/' makes
    // a directory).
    std::string directoryWith(const std::string& name, const std::vector<std::string>& entries)
    {
        const fs::path dir = m_dir.path() / name;
        fs::create_directories(dir);
        for (const std::string& entry : entries) {
            if (!entry.empty() && entry.back() == '/')
                fs::create_directories(dir / entry);
            else
                std::ofstream(dir / entry) << "";
        }
        return dir.string();
    }

    testsupport::TempDir m_dir;
};

TEST_F(TraceFormatFromFileNameTest, AFileIsJudgedByItsName)
{
    struct Row {
        std::string name;
        Format expected;
    };
    const std::vector<Row> rows {
        { "a.otf", std::pair { TraceFormatKind::Otf, "a.otf" } },
        { "a.otf2", std::pair { TraceFormatKind::Otf2, "a.otf2" } },
        { "a.json", std::pair { TraceFormatKind::ChromeTrace, "a.json" } },
        { "a.json.gz", std::pair { TraceFormatKind::ChromeTrace, "a.json.gz" } },
        { ".otf", std::nullopt },
        { ".otf2", std::nullopt },
        // Longer than 4 and 7 characters.
        { ".json", std::pair { TraceFormatKind::ChromeTrace, ".json" } },
        { ".json.gz", std::pair { TraceFormatKind::ChromeTrace, ".json.gz" } },
        { "a.gz", std::nullopt },
        { "trace.OTF2", std::nullopt },
        { "trace.txt", std::nullopt },
        { "", std::nullopt },
    };
    // The names alone decide (no such files exist): a name that is only
    // the suffix is none, whatever directory it would lie in.
    for (const Row& row : rows)
        EXPECT_EQ(traceFormatFromFileName(row.name), row.expected) << row.name;
    EXPECT_EQ(traceFormatFromFileName((m_dir.path() / "x.otf2").string()),
        Format(std::pair { TraceFormatKind::Otf2, (m_dir.path() / "x.otf2").string() }));
}

TEST_F(TraceFormatFromFileNameTest, ADirectoryIsJudgedByItsOneTraceFile)
{
    const std::string withJson = directoryWith("withJson", { "traces.otf2", "traces.def", "t.json", "traces/" });
    EXPECT_EQ(traceFormatFromFileName(withJson),
        Format(std::pair { TraceFormatKind::Otf2, (fs::path(withJson) / "traces.otf2").string() }));
    const std::string chrome = directoryWith("chrome", { "t.json.gz", "readme" });
    EXPECT_EQ(traceFormatFromFileName(chrome),
        Format(std::pair { TraceFormatKind::ChromeTrace, (fs::path(chrome) / "t.json.gz").string() }));
    const std::string otf = directoryWith("otf", { "a.otf", "b.json" });
    EXPECT_EQ(
        traceFormatFromFileName(otf), Format(std::pair { TraceFormatKind::Otf, (fs::path(otf) / "a.otf").string() }));
    // A directory named like a trace does not count.
    const std::string nested = directoryWith("nested", { "inner.otf2/", "t.json" });
    EXPECT_EQ(traceFormatFromFileName(nested),
        Format(std::pair { TraceFormatKind::ChromeTrace, (fs::path(nested) / "t.json").string() }));

    EXPECT_EQ(traceFormatFromFileName(directoryWith("twoAnchors", { "a.otf2", "b.otf2" })), std::nullopt);
    EXPECT_EQ(traceFormatFromFileName(directoryWith("otfAndOtf2", { "a.otf", "b.otf2" })), std::nullopt);
    EXPECT_EQ(traceFormatFromFileName(directoryWith("twoJson", { "a.json", "b.json" })), std::nullopt);
    EXPECT_EQ(traceFormatFromFileName(directoryWith("nothing", { "notes.txt" })), std::nullopt);

    // A link to a directory is listed, a link to a file is an entry.
    const std::string linked = directoryWith("linked", {});
    fs::create_directory_symlink(fs::path(nested) / "inner.otf2", fs::path(linked) / "dir.otf2");
    fs::create_symlink(fs::path(chrome) / "t.json.gz", fs::path(linked) / "file.json");
    EXPECT_EQ(traceFormatFromFileName(linked),
        Format(std::pair { TraceFormatKind::ChromeTrace, (fs::path(linked) / "file.json").string() }));
}

TEST(StreamedFileReaderTest, ChunksAreReadInOrderAcrossTheirBoundaries)
{
    Worker::StreamedFileReader reader(10);
    reader.appendChunk(chunkOf("abc"));
    reader.appendChunk(chunkOf("defg"));
    EXPECT_FALSE(reader.isFinished());
    reader.appendChunk(chunkOf("hij"));
    // The announced size is reached: the end marker and later chunks are
    // dropped.
    EXPECT_TRUE(reader.isFinished());
    reader.appendChunk({});
    reader.appendChunk(chunkOf("zzz"));
    EXPECT_EQ(readAll(reader, 4), "abcdefghij");
    EXPECT_EQ(reader.tell(), 10u);
    EXPECT_THROW(reader.seek(0, 0), std::invalid_argument);
}

TEST(StreamedFileReaderTest, TheEndMarkerEndsAShortInputAndAnOversizedChunkIsKept)
{
    Worker::StreamedFileReader shorter(100);
    shorter.appendChunk(chunkOf("12345"));
    shorter.appendChunk({});
    EXPECT_TRUE(shorter.isFinished());
    EXPECT_EQ(readAll(shorter, 3), "12345");

    Worker::StreamedFileReader none(0);
    none.appendChunk(chunkOf("xy"));
    EXPECT_TRUE(none.isFinished());
    none.appendChunk(chunkOf("later"));
    EXPECT_EQ(readAll(none, 8), "xy");
}

TEST(StreamedFileReaderTest, AFullQueueHoldsTheProducerUntilTheReaderConsumes)
{
    Worker::StreamedFileReader reader(11);
    for (int k = 0; k < 10; ++k)
        reader.appendChunk(chunkOf(std::string(1, static_cast<char>('a' + k))));
    EXPECT_EQ(reader.queuedChunks(), 10u);
    auto eleventh = std::async(std::launch::async, [&reader] { reader.appendChunk(chunkOf("k")); });
    EXPECT_EQ(eleventh.wait_for(100ms), std::future_status::timeout);
    char buffer[2];
    ASSERT_EQ(reader.read(buffer, 2), 2u);
    EXPECT_EQ(std::string(buffer, 2), "ab");
    // The next read releases what was consumed.
    ASSERT_EQ(reader.read(buffer, 1), 1u);
    EXPECT_EQ(eleventh.wait_for(10s), std::future_status::ready);
    EXPECT_EQ(std::string(1, buffer[0]) + readAll(reader, 5), "cdefghijk");
}

TEST(StreamedFileReaderTest, ReadsLessThanOneRequestFromTenSmallChunksWithoutBlockingTheProducer)
{
    Worker::StreamedFileReader reader(12);
    auto producer = std::async(std::launch::async, [&reader] {
        for (int k = 0; k < 12; ++k)
            reader.appendChunk(chunkOf(std::string(1, static_cast<char>('A' + k))));
    });
    std::string buffer(8192, '\0');
    EXPECT_EQ(reader.read(buffer.data(), buffer.size()), 12u);
    EXPECT_EQ(buffer.substr(0, 12), "ABCDEFGHIJKL");
    EXPECT_EQ(producer.wait_for(10s), std::future_status::ready);
}

TEST(StreamedFileReaderTest, AnAbortReleasesAWaitingReadAndAWaitingProducer)
{
    Worker::StreamedFileReader reader(1000);
    reader.appendChunk(chunkOf("xy"));
    auto read = std::async(std::launch::async, [&reader] {
        std::string buffer(10, '\0');
        return reader.read(buffer.data(), buffer.size());
    });
    EXPECT_EQ(read.wait_for(100ms), std::future_status::timeout);
    reader.abort();
    ASSERT_EQ(read.wait_for(10s), std::future_status::ready);
    EXPECT_EQ(read.get(), 2u);
    EXPECT_TRUE(reader.isAborted());
    char c = 0;
    EXPECT_EQ(reader.read(&c, 1), 0u);

    Worker::StreamedFileReader full(1000);
    for (int k = 0; k < 10; ++k)
        full.appendChunk(chunkOf("z"));
    auto producer = std::async(std::launch::async, [&full] { full.appendChunk(chunkOf("q")); });
    EXPECT_EQ(producer.wait_for(100ms), std::future_status::timeout);
    full.abort();
    EXPECT_EQ(producer.wait_for(10s), std::future_status::ready);
}

} // namespace
