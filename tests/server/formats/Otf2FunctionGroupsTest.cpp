// Function grouping files beside an OTF2 archive decide the state groups of
// its regions; a file without groups is reported and the next one is used.

#include "formats/Otf2FunctionGroups.h"
#include "formats/Otf2Data.h"
#include "formats/Otf2Format.h"
#include "support/TempDir.h"

#include "worker/session/WorkerSession.h"

#include "support/Otf2ArchiveWriter.h"

#include "../worker/TraceStoreTestSupport.h"

#include <gtest/gtest.h>

#include <atomic>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>

#include <unistd.h>

namespace {

namespace fs = std::filesystem;
using namespace otf2test;

using testsupport::TempDir;

void writeFile(const fs::path& path, const std::string& text)
{
    std::ofstream(path, std::ios::binary) << text;
}

std::size_t warningsContaining(const WarningTable& table, std::int32_t type, const std::string& part)
{
    std::size_t found = 0;
    auto texts = table.find(type);
    if (texts == table.end())
        return 0;
    for (const auto& [text, entry] : texts->second) {
        if (text.find(part) != std::string::npos)
            found += entry.count;
        for (const WarningDetail& detail : entry.details)
            if (detail.description.find(part) != std::string::npos)
                found += 1;
    }
    return found;
}

TEST(Otf2FunctionGroupsTest, RegionsLandInTheConfiguredGroups)
{
    TempDir dir;
    Otf2ArchiveWriter w;
    w.clockProperties({ .timerResolution = 1'000'000'000, .globalOffset = 0, .traceLength = 1'000 });
    w.systemTreeNode({ .id = 0, .name = "node", .className = "machine" });
    w.locationGroup({ .id = 0, .name = "Process", .systemTreeParent = 0 });
    w.location({ .id = 0, .name = "Master thread", .group = 0 });
    w.region({ .id = 0, .name = "main", .sourceFile = "src/main.c", .beginLine = 3 });
    w.region({ .id = 1, .name = "solve_cg", .sourceFile = "src/solver.c", .beginLine = 10 });
    w.region({ .id = 2, .name = "Write_Checkpoint", .sourceFile = "src/io/ckpt.c", .beginLine = 7 });
    w.region({ .id = 3, .name = "helper", .sourceFile = "lib/util.c", .beginLine = 1 });
    w.enter(0, 10, 0).leave(0, 20, 0);
    const fs::path anchor = w.write(dir.path());

    // The first candidate has no groups and is passed over; the third wins.
    writeFile(dir.path() / "function-groups.cfg", "BEGIN_OPTIONS\nMATCHING_STRATEGY=SOMETIMES\nEND_OPTIONS\n");
    writeFile(dir.path() / "mesora.fgp",
        "BEGIN_OPTIONS\n"
        "    MATCHING_STRATEGY=FIRST\n"
        "    CASE_SENSITIVE_FUNCTION_NAME=NO\n"
        "END_OPTIONS\n"
        "BEGIN_FUNCTION_GROUP Solver\n"
        "    NAME=solve*\n"
        "END_FUNCTION_GROUP\n"
        "BEGIN_FUNCTION_GROUP Checkpointing   # by file and name\n"
        "    NAME=write_*\n"
        "    SOURCE_FILE_NAME=*/io/*\n"
        "END_FUNCTION_GROUP\n"
        "BEGIN_FUNCTION_GROUP Entry\n"
        "    NAME=main\n"
        "END_FUNCTION_GROUP\n");

    for (const std::uint32_t rank : { 0u, 1u }) {
        tracestoretest::Shipments shipments;
        auto session = tracestoretest::recordingSession(2, rank, shipments);
        Otf2Format format(anchor.string(), session.get());
        format.openFiles();
        format.readDefinitions(true);

        const StateDefinitions& defs = session->definitions();
        EXPECT_EQ(defs.groupName(defs.function(0).group), "Entry") << rank;
        EXPECT_EQ(defs.groupName(defs.function(1).group), "Solver") << rank;
        EXPECT_EQ(defs.groupName(defs.function(2).group), "Checkpointing") << rank;
        EXPECT_EQ(defs.groupName(defs.function(3).group), "User Instrumentation") << "no group matches";
        EXPECT_EQ(
            defs.groupName(defs.function(static_cast<std::int32_t>(format.data().bufferFlushRegion)).group), "Monitor");

        const std::size_t expected = rank == 0 ? 1 : 0;
        EXPECT_EQ(warningsContaining(format.warnings(), UniFmt::PropertyIgnored,
                      "Ignoring function group definitions because of error: Could not parse line 2 "
                      "('MATCHING_STRATEGY=SOMETIMES') of the function group definitions."),
            expected)
            << "the master alone reports the rejected file, rank " << rank;
    }
}

TEST(Otf2FunctionGroupsTest, ArchiveDirectoryOfTraceNames)
{
    EXPECT_EQ(archiveDirectory("traces/run1/a.otf2"), "traces/run1");
    EXPECT_EQ(archiveDirectory("traces\\run1\\a.otf2"), "traces\\run1");
    EXPECT_EQ(archiveDirectory("a//b.otf2"), "a");
    EXPECT_EQ(archiveDirectory("/a.otf2"), "/");
    EXPECT_EQ(archiveDirectory("a.otf2"), ".");
    EXPECT_EQ(archiveDirectory(""), ".");
}

} // namespace
