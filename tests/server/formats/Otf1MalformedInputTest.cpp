// Malformed OTF traces: damaged or missing files, references to what was
// never defined, records out of order. Each gives an error or a warning and
// never takes the worker down; what is intact is still read.

#include "Otf1TestSupport.h"

#include "serialization/CtpError.h"
#include "worker/session/WorkerSession.h"

#include "server/worker/TraceStoreTestSupport.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <optional>
#include <string>

namespace {

namespace fs = std::filesystem;
using otf1test::TraceWriter;

// A damaged file may fail the read, or be read past its damage with a
// warning about what the damage left (unknown records, a leave whose enter
// was lost, ...), depending on where the library finds it.
enum class Outcome { Error, Warning, ErrorOrWarning };

struct MalformedCase {
    std::string name;
    // Writes the trace (before it is closed).
    std::function<void(TraceWriter&)> write;
    // Damages the written files.
    std::function<void(const fs::path& dir)> damage;
    Outcome outcome = Outcome::Warning;
    // The warning type expected, when the outcome is a warning.
    std::int32_t warning = 0;
    // When set: the file the error's or the warning's text names, and what
    // it says about it.
    std::string names = {};
    std::string says = {};
};

void truncateTo(const fs::path& file, double share)
{
    const auto size = fs::file_size(file);
    fs::resize_file(file, static_cast<std::uintmax_t>(static_cast<double>(size) * share));
}

// Overwrites the file from the first place where text stands (the middle
// when it is not found).
void overwriteAt(const fs::path& file, const std::string& text, const std::string& bytes)
{
    std::fstream stream(file, std::ios::in | std::ios::out | std::ios::binary);
    const std::string content((std::istreambuf_iterator<char>(stream)), std::istreambuf_iterator<char>());
    const std::size_t at = content.find(text);
    stream.clear();
    stream.seekp(static_cast<std::streamoff>(at == std::string::npos ? content.size() / 2 : at));
    stream.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

const std::string garbage("\x01\xff\x7f garbage \x00\x80\xfe{\n}\x02 ZZZ\n\x9b\x9b", 26);

// The fixture and then what the case adds.
std::function<void(TraceWriter&)> fixtureAnd(std::function<void(OTF_Writer*)> extra = {})
{
    return [extra](TraceWriter& trace) {
        otf1test::writeMpiFixture(trace);
        if (extra)
            extra(trace.get());
    };
}

// The fixture written compressed.
std::function<void(TraceWriter&)> compressedFixture()
{
    return [](TraceWriter& trace) {
        OTF_Writer_setCompression(trace.get(), OTF_FILECOMPRESSION_COMPRESSED);
        otf1test::writeMpiFixture(trace);
    };
}

void append(const fs::path& file, const std::string& bytes)
{
    std::ofstream(file, std::ios::binary | std::ios::app) << bytes;
}

// Rewrites the master file (stream ids to process ids, one stream a line,
// in hexadecimal), with its first occurrence of one text replaced.
void replaceInMaster(const fs::path& dir, const std::string& text, const std::string& by)
{
    const fs::path master = dir / "trace.otf";
    std::string content;
    {
        std::ifstream in(master, std::ios::binary);
        content.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }
    const std::size_t at = content.find(text);
    ASSERT_NE(at, std::string::npos) << content;
    content.replace(at, text.size(), by);
    std::ofstream(master, std::ios::binary | std::ios::trunc) << content;
}

// One process, one function: the definitions the case writes come first.
std::function<void(TraceWriter&)> minimalAnd(
    std::function<void(OTF_Writer*)> definitions, std::function<void(OTF_Writer*)> events)
{
    return [definitions, events](TraceWriter& trace) {
        OTF_Writer* w = trace.get();
        trace.assign(1, 1);
        definitions(w);
        OTF_Writer_writeDefProcess(w, 0, 1, "Rank 0", 0);
        OTF_Writer_writeDefFunction(w, 0, 1, "main", 0, 0);
        events(w);
    };
}

std::vector<MalformedCase> cases()
{
    const auto nothing = [](const fs::path&) {};
    const auto plainEvents = [](OTF_Writer* w) {
        OTF_Writer_writeEnter(w, 1100, 1, 1, 0);
        OTF_Writer_writeLeave(w, 1200, 1, 1, 0);
    };
    return {
        { "TruncatedEventFile", fixtureAnd(), [](const fs::path& dir) { truncateTo(dir / "trace.1.events", 0.5); },
            Outcome::ErrorOrWarning },
        { "TruncatedDefinitions", fixtureAnd(), [](const fs::path& dir) { truncateTo(dir / "trace.0.def", 0.6); },
            Outcome::Error },
        { "MissingEventStream", fixtureAnd(), [](const fs::path& dir) { fs::remove(dir / "trace.2.events"); },
            Outcome::Error },
        { "MissingDefinitions", fixtureAnd(), [](const fs::path& dir) { fs::remove(dir / "trace.0.def"); },
            Outcome::Error },
        { "GarbageAnchor", fixtureAnd(),
            [](const fs::path& dir) { std::ofstream(dir / "trace.otf", std::ios::binary) << garbage; }, Outcome::Error,
            0, "trace.otf", "is damaged" },
        { "EmptyAnchor", fixtureAnd(), [](const fs::path& dir) { truncateTo(dir / "trace.otf", 0.0); }, Outcome::Error,
            0, "trace.otf", "is empty" },
        { "GarbageInEvents", fixtureAnd(),
            [](const fs::path& dir) { overwriteAt(dir / "trace.3.events", "\n", garbage); }, Outcome::ErrorOrWarning },
        { "GarbageInDefinitions", fixtureAnd(),
            [](const fs::path& dir) { overwriteAt(dir / "trace.0.def", "compute", garbage); },
            Outcome::ErrorOrWarning },
        { "UndefinedFunction", fixtureAnd([](OTF_Writer* w) {
             OTF_Writer_writeEnter(w, 1950, 42, 1, 0);
             OTF_Writer_writeLeave(w, 1951, 42, 1, 0);
         }),
            nothing, Outcome::Warning, UniFmt::PropertyUndefined },
        { "LeaveWithoutEnter", fixtureAnd([](OTF_Writer* w) { OTF_Writer_writeLeave(w, 1300, 2, 5, 0); }), nothing,
            Outcome::Warning, UniFmt::RecordOrderCorrupted },
        { "MessageToUndefinedProcess",
            fixtureAnd([](OTF_Writer* w) { OTF_Writer_writeSendMsg(w, 1960, 1, 77, otf1test::worldGroup, 1, 8, 0); }),
            nothing, Outcome::Warning, UniFmt::PropertyUndefined },
        { "GroupWithUndefinedMember", fixtureAnd([](OTF_Writer* w) {
             const std::uint32_t members[] = { 1, 88 };
             OTF_Writer_writeDefProcessGroup(w, 0, 101, "half", 2, members);
         }),
            nothing, Outcome::Warning, UniFmt::PropertyUndefined },
        { "UndefinedParent", fixtureAnd([](OTF_Writer* w) { OTF_Writer_writeDefProcess(w, 0, 7, "orphan", 99); }),
            nothing, Outcome::Warning, UniFmt::PropertyUndefined },
        { "EndOfCollectiveWithoutBegin",
            fixtureAnd([](OTF_Writer* w) { OTF_Writer_writeEndCollectiveOperation(w, 1400, 5, 3); }), nothing,
            Outcome::Warning, UniFmt::RecordOrderCorrupted },
        { "ReceiveWithoutSend",
            fixtureAnd([](OTF_Writer* w) { OTF_Writer_writeRecvMsg(w, 1970, 1, 2, otf1test::worldGroup, 99, 8, 0); }),
            nothing, Outcome::Warning, UniFmt::PendingMessages },
        { "ZeroTimerResolution",
            minimalAnd([](OTF_Writer* w) { OTF_Writer_writeDefTimerResolution(w, 0, 0); }, plainEvents), nothing,
            Outcome::Warning, UniFmt::RangeViolated },
        { "ReversedTimeRange",
            minimalAnd([](OTF_Writer* w) { OTF_Writer_writeDefTimeRange(w, 0, 2000, 1000, nullptr); }, plainEvents),
            nothing, Outcome::Warning, UniFmt::RangeViolated },
        { "EventBeforeTheTimeRange",
            minimalAnd([](OTF_Writer* w) { OTF_Writer_writeDefTimeRange(w, 0, 1000, 2000, nullptr); },
                [](OTF_Writer* w) {
                    OTF_Writer_writeEnter(w, 500, 1, 1, 0);
                    OTF_Writer_writeLeave(w, 1200, 1, 1, 0);
                }),
            nothing, Outcome::Warning, UniFmt::RangeViolated },
        { "KeyValueOfAnotherType", fixtureAnd([](OTF_Writer* w) {
             OTF_KeyValueList* list = OTF_KeyValueList_new();
             OTF_KeyValueList_appendInt32(list, 1, -5);
             OTF_Writer_writeEnterKV(w, 1950, 2, 1, 0, list);
             OTF_Writer_writeLeave(w, 1951, 2, 1, 0);
             OTF_KeyValueList_close(list);
         }),
            nothing, Outcome::Warning, UniFmt::PropertyIgnored },
        { "UndefinedKey", fixtureAnd([](OTF_Writer* w) {
             OTF_KeyValueList* list = OTF_KeyValueList_new();
             OTF_KeyValueList_appendUint64(list, 55, 1);
             OTF_Writer_writeEnterKV(w, 1950, 2, 1, 0, list);
             OTF_Writer_writeLeave(w, 1951, 2, 1, 0);
             OTF_KeyValueList_close(list);
         }),
            nothing, Outcome::Warning, UniFmt::PropertyUndefined },
        // Damage the library reads as a trace without definitions or events.
        { "BytesAfterCompressedDefinitions", compressedFixture(),
            [](const fs::path& dir) { append(dir / "trace.0.def.z", garbage); }, Outcome::Error, 0, "trace.0.def.z",
            "no definition record could be read" },
        { "EmptyDefinitions", fixtureAnd(), [](const fs::path& dir) { truncateTo(dir / "trace.0.def", 0.0); },
            Outcome::Error, 0, "trace.0.def", "is empty" },
        { "EmptyCompressedDefinitions", compressedFixture(),
            [](const fs::path& dir) { truncateTo(dir / "trace.0.def.z", 0.0); }, Outcome::Error, 0, "trace.0.def.z",
            "is empty" },
        { "DefinitionsWithoutProcesses",
            [](TraceWriter& trace) {
                OTF_Writer* w = trace.get();
                trace.assign(1, 1);
                OTF_Writer_writeDefTimerResolution(w, 0, 1000);
                OTF_Writer_writeDefFunction(w, 0, 1, "main", 0, 0);
                OTF_Writer_writeEnter(w, 1100, 1, 1, 0);
                OTF_Writer_writeLeave(w, 1200, 1, 1, 0);
            },
            nothing, Outcome::Error, 0, "trace.0.def", "defines no process" },
        { "MasterAssignsEveryStreamToUndefinedProcesses", fixtureAnd(),
            [](const fs::path& dir) {
                std::ofstream(dir / "trace.otf", std::ios::binary | std::ios::trunc)
                    << "1:41\n2:42\n3:43\n4:44\n5:45\n6:46\n";
            },
            Outcome::Error, 0, "trace.otf",
            "undefined processes (65, 66, 67, 68, 69 and 1 more), which leaves 6 of the 6 processes" },
        { "MasterAssignsOneStreamToAnUndefinedProcess", fixtureAnd(),
            [](const fs::path& dir) { replaceInMaster(dir, "1:1\n", "1:41\n"); }, Outcome::Warning,
            UniFmt::EventIgnored, "trace.otf",
            "undefined processes (65), which leaves 1 of the 6 processes without events (Rank 0)" },
        { "MasterLosesAStream", fixtureAnd(), [](const fs::path& dir) { replaceInMaster(dir, "2:2\n", ""); },
            Outcome::Warning, UniFmt::EventIgnored, "trace.otf",
            "does not list the streams of 'trace.2.events', which leaves 1 of the 6 processes without events (Rank "
            "1)" },
    };
}

std::string warningTypes(const WarningTable& warnings)
{
    std::string types;
    for (const auto& [type, texts] : warnings)
        types += std::to_string(type) + " ";
    return types;
}

// The titles and details of the warnings of one type, one a line.
std::string warningTexts(const WarningTable& warnings, std::int32_t type)
{
    std::string lines;
    if (const auto found = warnings.find(type); found != warnings.end()) {
        for (const auto& [title, entry] : found->second) {
            lines += title + "\n";
            for (const WarningDetail& detail : entry.details)
                lines += "  " + detail.description + "\n";
        }
    }
    return lines;
}

void expectNamed(const std::string& text, const MalformedCase& row)
{
    if (row.names.empty())
        return;
    // A file beside the trace by its name, the trace by its path.
    EXPECT_NE(text.find(row.names + "'"), std::string::npos) << text;
    EXPECT_NE(text.find(row.says), std::string::npos) << text;
}

void PrintTo(const MalformedCase& row, std::ostream* out)
{
    *out << row.name;
}

class Otf1MalformedInputTest : public testing::TestWithParam<MalformedCase> { };

TEST_P(Otf1MalformedInputTest, GivesAnErrorOrAWarning)
{
    const MalformedCase& row = GetParam();
    testsupport::TempDir dir;
    TraceWriter trace(dir.path(), otf1test::ranks + 2);
    row.write(trace);
    const std::string anchor = trace.close();
    row.damage(dir.path());

    tracestoretest::Shipments shipments;
    auto session = tracestoretest::recordingSession(1, 0, shipments);
    auto format = std::make_unique<OtfFormat>(anchor, session.get());
    std::optional<Ctp::Error> error;
    try {
        format->openFiles();
        format->readDefinitions(false);
        format->readEvents();
        format->reportPendingMessages();
    } catch (const Ctp::Error& thrown) {
        error = thrown;
    }
    if (row.outcome == Outcome::Error || (row.outcome == Outcome::ErrorOrWarning && error)) {
        ASSERT_TRUE(error.has_value()) << "no error; warning types: " << warningTypes(format->warnings());
        EXPECT_TRUE(error->type() == Ctp::Error::TraceOpenFailed || error->type() == Ctp::Error::TraceReadFailed)
            << error->type() << " " << error->what();
        expectNamed(error->what(), row);
    } else {
        ASSERT_FALSE(error.has_value()) << error->what();
        if (row.outcome == Outcome::ErrorOrWarning)
            EXPECT_FALSE(format->warnings().empty());
        else
            EXPECT_TRUE(format->warnings().count(row.warning)) << "warning types: " << warningTypes(format->warnings());
        expectNamed(warningTexts(format->warnings(), row.warning), row);
    }
    // Whatever was read, the reader and its session close cleanly.
    format.reset();
}

INSTANTIATE_TEST_SUITE_P(Cases, Otf1MalformedInputTest, testing::ValuesIn(cases()),
    [](const testing::TestParamInfo<MalformedCase>& info) { return info.param.name; });

} // namespace
