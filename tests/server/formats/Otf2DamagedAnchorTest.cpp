// Damaged anchor files are refused before the OTF2 library reads them: the
// library sizes arrays by the counts in the anchor file, so a count taken
// from shifted bytes used to ask for tens of gigabytes before the load
// failed. Each damage is opened in a forked child (under an address-space
// limit where the build allows one), so that a missing guard shows as a
// failed row and not as a machine out of memory.

#include "formats/Otf2Format.h"

#include "serialization/CtpError.h"
#include "worker/session/DummySession.h"

#include "support/Otf2ArchiveWriter.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iostream>
#include <iterator>
#include <stdexcept>
#include <string>
#include <vector>

#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

namespace fs = std::filesystem;
using Bytes = std::vector<unsigned char>;

#if defined(__SANITIZE_ADDRESS__)
constexpr bool limitAddressSpace = false; // the sanitizer reserves terabytes
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
constexpr bool limitAddressSpace = false;
#else
constexpr bool limitAddressSpace = true;
#endif
#else
constexpr bool limitAddressSpace = true;
#endif

// Far above what a refused open needs, far below what the library asked for.
constexpr long peakLimitKiB = 256 * 1024;
constexpr rlim_t addressSpaceLimit = rlim_t { 2 } << 30;

// A small archive of 4 processes with trace properties.
fs::path writeFourProcesses(const fs::path& dir)
{
    otf2test::Otf2ArchiveWriter w;
    w.creator("anchor test").description("four processes").machineName("node");
    w.traceProperty("OTF2::MPI_COMMUNICATION_COMPLETE", "true");
    w.traceProperty("OTF2::THREAD_FORK_JOIN_EVENT_COMPLETE", "true");
    w.region({ .id = 1, .name = "main" });
    for (std::uint32_t process = 0; process < 4; ++process) {
        w.locationGroup({ .id = process, .name = "MPI Rank " + std::to_string(process) });
        w.location({ .id = process, .name = "Master thread", .group = process });
        w.enter(process, 100, 1).leave(process, 200, 1);
    }
    return w.write(dir);
}

Bytes readBytes(const fs::path& file)
{
    std::ifstream in(file, std::ios::binary);
    return Bytes(std::istreambuf_iterator<char>(in), {});
}

void writeBytes(const fs::path& file, const Bytes& bytes)
{
    std::ofstream out(file, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

// Where the fields after the fixed header start in a written anchor file.
struct AnchorFields {
    std::size_t creatorEnd = 0; // the '\0' ending the creator
    std::size_t propertyCount = 0; // uint32
    std::size_t traceId = 0; // uint64
};

AnchorFields fieldsOf(const Bytes& bytes)
{
    AnchorFields fields;
    std::size_t at = 46; // machine name, creator, description follow the header
    auto skipString = [&] {
        while (bytes.at(at) != 0)
            ++at;
        return at++;
    };
    skipString();
    fields.creatorEnd = skipString();
    skipString();
    fields.propertyCount = at;
    std::uint32_t properties = 0;
    std::memcpy(&properties, bytes.data() + at, 4);
    at += 4;
    for (std::uint32_t i = 0; i < 2 * properties; ++i)
        skipString();
    fields.traceId = at;
    return fields;
}

void fill(Bytes& bytes, std::size_t offset, std::size_t length, unsigned char value)
{
    ASSERT_LE(offset + length, bytes.size());
    std::fill_n(bytes.begin() + static_cast<std::ptrdiff_t>(offset), length, value);
}

struct Damage {
    const char* what;
    std::function<void(Bytes&, const AnchorFields&)> apply;
};

struct ChildResult {
    bool refused = false;
    int type = -1;
    std::string message;
    long peakKiB = 0;
    double seconds = 0.0;
};

// Opens the archive in a forked child as a worker's reader does; the child
// sends back whether and how the open was refused.
ChildResult openInChild(const fs::path& anchor)
{
    int channel[2];
    if (pipe(channel) != 0)
        throw std::runtime_error("pipe failed");
    const auto start = std::chrono::steady_clock::now();
    const pid_t child = fork();
    if (child < 0)
        throw std::runtime_error("fork failed");
    if (child == 0) {
        close(channel[0]);
        if (limitAddressSpace) {
            const rlimit limit { addressSpaceLimit, addressSpaceLimit };
            setrlimit(RLIMIT_AS, &limit);
        }
        std::string report = "opened";
        try {
            Worker::DummySession session(nullptr);
            Otf2Format format(anchor.string(), &session);
            format.openFiles();
        } catch (const Ctp::Error& error) {
            report = std::to_string(error.type()) + " " + error.what();
        } catch (const std::exception& error) {
            report = std::string("other ") + error.what();
        }
        const ssize_t written = write(channel[1], report.data(), report.size());
        _exit(written == static_cast<ssize_t>(report.size()) ? 0 : 1);
    }
    close(channel[1]);
    std::string report;
    char buffer[512];
    for (ssize_t got; (got = read(channel[0], buffer, sizeof buffer)) > 0;)
        report.append(buffer, static_cast<std::size_t>(got));
    close(channel[0]);
    int status = 0;
    rusage usage {};
    wait4(child, &status, 0, &usage);

    ChildResult result;
    result.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    result.peakKiB = usage.ru_maxrss;
    const std::size_t space = report.find(' ');
    if (WIFEXITED(status) && space != std::string::npos && report.compare(0, space, "other") != 0
        && report != "opened") {
        result.refused = true;
        result.type = std::stoi(report.substr(0, space));
        result.message = report.substr(space + 1);
    } else {
        result.message = report + " (child status " + std::to_string(status) + ")";
    }
    return result;
}

TEST(Otf2DamagedAnchorTest, TheUndamagedArchiveOpens)
{
    testsupport::TempDir dir;
    const fs::path anchor = writeFourProcesses(dir.path());
    const ChildResult result = openInChild(anchor);
    EXPECT_FALSE(result.refused) << result.message;
}

TEST(Otf2DamagedAnchorTest, DamagedCountsAndStringsAreRefusedBeforeTheLibraryAllocates)
{
    const std::vector<Damage> damages {
        { "four bytes 0xFF at offset 128", [](Bytes& b, const AnchorFields&) { fill(b, 128, 4, 0xFF); } },
        { "property count claims 4 billion entries",
            [](Bytes& b, const AnchorFields& f) { fill(b, f.propertyCount, 4, 0xFF); } },
        { "property count one too high: the trace id is read as text",
            [](Bytes& b, const AnchorFields& f) { ++b[f.propertyCount]; } },
        { "creator loses its end: the count is read from text",
            [](Bytes& b, const AnchorFields& f) { b[f.creatorEnd] = 'x'; } },
        { "every string end from the creator on is gone",
            [](Bytes& b, const AnchorFields& f) {
                for (std::size_t i = f.creatorEnd; i < f.traceId; ++i)
                    if (b[i] == 0)
                        b[i] = 'x';
            } },
        { "trace id cut short: the fields after it shift",
            [](Bytes& b, const AnchorFields& f) {
                b.erase(b.begin() + static_cast<std::ptrdiff_t>(f.traceId),
                    b.begin() + static_cast<std::ptrdiff_t>(f.traceId) + 4);
            } },
        { "trace id grows by four 0xFF bytes",
            [](Bytes& b, const AnchorFields& f) {
                b.insert(b.begin() + static_cast<std::ptrdiff_t>(f.traceId), 4, 0xFF);
            } },
        { "location count claims 2^64 - 1 entries", [](Bytes& b, const AnchorFields&) { fill(b, 30, 8, 0xFF); } },
        { "header record damaged: the library stops reading silently",
            [](Bytes& b, const AnchorFields&) { b[7] = 0; } },
        { "file cut inside the properties", [](Bytes& b, const AnchorFields& f) { b.resize(f.propertyCount + 6); } },
        { "file cut inside the header", [](Bytes& b, const AnchorFields&) { b.resize(20); } },
    };

    testsupport::TempDir dir;
    const fs::path original = writeFourProcesses(dir.path() / "original");
    const Bytes bytes = readBytes(original);
    const AnchorFields fields = fieldsOf(bytes);
    ASSERT_GT(bytes.size(), 132u);

    int row = 0;
    for (const Damage& damage : damages) {
        const fs::path copy = dir.path() / ("damaged" + std::to_string(++row));
        fs::copy(original.parent_path(), copy, fs::copy_options::recursive);
        const fs::path anchor = copy / original.filename();
        Bytes damaged = bytes;
        damage.apply(damaged, fields);
        writeBytes(anchor, damaged);

        const ChildResult result = openInChild(anchor);
        ASSERT_TRUE(result.refused) << damage.what << ": " << result.message;
        EXPECT_EQ(result.type, Ctp::Error::TraceOpenFailed) << damage.what;
        const std::string expected = "The anchor file " + anchor.string() + " cannot be read: ";
        EXPECT_EQ(result.message.substr(0, expected.size()), expected) << damage.what << ": " << result.message;
        EXPECT_LT(result.peakKiB, peakLimitKiB) << damage.what;
        std::cout << "[ refused  ] " << damage.what << ": " << result.seconds * 1000.0 << " ms, peak " << result.peakKiB
                  << " KiB: " << result.message << "\n";
    }
}

} // namespace
