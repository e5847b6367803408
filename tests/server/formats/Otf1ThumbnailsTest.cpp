// The thumbnail written beside an OTF trace: per column, the share of the
// locations that were in each function.

#include "Otf1TestSupport.h"

#include "server/worker/TraceStoreTestSupport.h"
#include "support/TempDir.h"

#include <otfaux.h>

#include <gtest/gtest.h>

#include <fstream>
#include <functional>
#include <string>

namespace {

constexpr Ctp::Thumbnail::Type regionActivity = 10;

std::string writeTrace(const testsupport::TempDir& dir)
{
    otf1test::TraceWriter trace(dir.path(), 1);
    OTF_Writer* w = trace.get();
    for (std::uint32_t p = 1; p <= 4; ++p)
        OTF_Writer_writeDefProcess(w, 0, p, std::string("P").append(std::to_string(p)).c_str(), 0);
    OTF_Writer_writeDefFunction(w, 0, 5, "five", 0, 0);
    OTF_Writer_writeDefFunction(w, 0, 7, "seven", 0, 0);
    OTF_Writer_writeEnter(w, 0, 5, 1, 0);
    OTF_Writer_writeLeave(w, 300, 5, 1, 0);
    return trace.close();
}

// Processes 1 and 2 in function 5, process 3 in function 7 for the first
// column, process 4 in none; in the later columns every process in none.
void writeThumbnail(const std::string& stub)
{
    OTFAUX_Thumbnail_Context* context = OTFAUX_Thumbnail_create(0, 300, 3);
    for (std::uint64_t p = 1; p <= 4; ++p)
        OTFAUX_Thumbnail_declareProcess(context, p);
    OTFAUX_Thumbnail_handleEnter(context, 0, 1, 5);
    OTFAUX_Thumbnail_handleEnter(context, 0, 2, 5);
    OTFAUX_Thumbnail_handleEnter(context, 0, 3, 7);
    for (std::uint64_t p = 1; p <= 3; ++p)
        OTFAUX_Thumbnail_handleLeave(context, 90, p);
    OTFAUX_Thumbnail_finalize(context);
    OTFAUX_Thumbnail_write(context, stub.c_str(), 1, std::uint32_t { 4 });
    OTFAUX_Thumbnail_destroy(context);
}

UniFmt::Thumbnails readThumbnails(const std::string& anchor, const std::function<void()>& damage = {})
{
    if (damage)
        damage();
    tracestoretest::Shipments shipments;
    auto session = tracestoretest::recordingSession(1, 0, shipments);
    OtfFormat format(anchor, session.get());
    format.openFiles();
    format.readDefinitions(false);
    UniFmt::Thumbnails thumbnails;
    format.readThumbnails(thumbnails);
    return thumbnails;
}

TEST(Otf1ThumbnailsTest, SharesOfTheLocationsPerColumn)
{
    testsupport::TempDir dir;
    const std::string anchor = writeTrace(dir);
    writeThumbnail((dir.path() / "trace").string());

    const UniFmt::Thumbnails thumbnails = readThumbnails(anchor);
    ASSERT_EQ(thumbnails.size(), 1u);
    const auto& columns = thumbnails.at(regionActivity);
    ASSERT_EQ(columns.size(), 3u);
    EXPECT_EQ(columns[0].values, (std::unordered_map<std::int32_t, double> { { 5, 0.5 }, { 7, 0.25 }, { -1, 0.25 } }));
    EXPECT_EQ(columns[2].values, (std::unordered_map<std::int32_t, double> { { -1, 1.0 } }));
}

TEST(Otf1ThumbnailsTest, MissingOrDamagedThumbnail)
{
    testsupport::TempDir dir;
    const std::string anchor = writeTrace(dir);
    EXPECT_TRUE(readThumbnails(anchor).empty());

    const std::string stub = (dir.path() / "trace").string();
    writeThumbnail(stub);
    char* name = OTFAUX_Thumbnail_getFilename(stub.c_str());
    const std::string file = name;
    std::free(name);
    const auto size = std::filesystem::file_size(file);
    std::filesystem::resize_file(file, size - 3);
    const UniFmt::Thumbnails thumbnails = readThumbnails(anchor);
    ASSERT_EQ(thumbnails.count(regionActivity), 1u);
    EXPECT_TRUE(thumbnails.at(regionActivity).empty());

    std::ofstream(file, std::ios::binary | std::ios::trunc) << "garbage\x01\x02";
    const UniFmt::Thumbnails garbage = readThumbnails(anchor);
    EXPECT_TRUE(garbage.empty() || garbage.at(regionActivity).empty());
}

} // namespace
