// Thumbnails written with OTF2's thumbnail writer, read back by the OTF2
// reader after the global definitions: ids, the baseline remainder, the
// first-of-a-type rule and the thumbnails that are skipped.

#include "Otf2LoadTestSupport.h"

#include "support/Otf2ArchiveWriter.h"

#include "formats/Otf2Thumbnails.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <set>
#include <string>
#include <unordered_map>
#include <vector>

namespace {

using namespace otf2test;
using Values = std::unordered_map<std::int32_t, double>;
using Otf2Thumbnails::RawThumbnail;
constexpr std::int32_t other = -1;
constexpr std::uint64_t allBits = ~std::uint64_t { 0 };

Otf2ArchiveWriter baseArchive()
{
    Otf2ArchiveWriter w;
    w.locationGroup({ .id = 0, .name = "MPI Rank 0" });
    w.location({ .id = 0, .name = "Master thread", .group = 0 });
    w.region({ .id = 1, .name = "main" });
    w.region({ .id = 2, .name = "compute" });
    w.region({ .id = 3, .name = "io" });
    w.group({ .id = 0, .type = GroupType::CommLocations, .members = { 0 } });
    w.group({ .id = 1, .type = GroupType::CommGroup, .globalMembers = true, .members = { 0 } });
    w.comm({ .id = 0, .name = "MPI_COMM_WORLD", .group = 1 });
    w.enter(0, 100, 1).leave(0, 200, 1);
    return w;
}

struct Read {
    UniFmt::Thumbnails thumbnails;
    std::set<std::int32_t> features;
};

Read readBack(const Otf2ArchiveWriter& w)
{
    testsupport::TempDir dir;
    auto worker = otf2loadtest::loadDefinitions(w.write(dir.path()));
    Read read;
    worker->format->readThumbnails(read.thumbnails);
    read.features = worker->tables().properties.traceFeatures;
    return read;
}

TEST(Otf2Thumbnails, ArchiveWithoutThumbnailsGivesNothingAndNoFeature)
{
    const Read read = readBack(baseArchive());
    EXPECT_TRUE(read.thumbnails.empty());
    EXPECT_EQ(read.features.count(3), 0u);
}

struct BaselineCase {
    const char* label;
    std::vector<std::int32_t> ids;
    std::uint64_t baseline;
    std::vector<std::uint64_t> values;
    Values expected;
};

class Otf2ThumbnailSample : public ::testing::TestWithParam<BaselineCase> { };

TEST_P(Otf2ThumbnailSample, RemainderGoesUnderTheOtherId)
{
    const BaselineCase& c = GetParam();
    EXPECT_EQ(Otf2Thumbnails::makeSummary(c.ids, c.baseline, c.values).values, c.expected);
}

INSTANTIATE_TEST_SUITE_P(Samples, Otf2ThumbnailSample,
    ::testing::Values(BaselineCase { "below", { 1, 2, 3 }, 100, { 50, 30, 10 },
                          { { 1, 50.0 }, { 2, 30.0 }, { 3, 10.0 }, { other, 10.0 } } },
        BaselineCase { "exceeded", { 1, 2, 3 }, 80, { 50, 30, 10 }, { { 1, 50.0 }, { 2, 30.0 }, { 3, 10.0 } } },
        BaselineCase { "allBits", { 1, 2, 3 }, allBits, { 50, 30, 10 }, { { 1, 50.0 }, { 2, 30.0 }, { 3, 10.0 } } },
        BaselineCase { "zero", { 1, 2, 3 }, 0, { 50, 30, 10 }, { { 1, 50.0 }, { 2, 30.0 }, { 3, 10.0 } } },
        BaselineCase { "sameIdAddsUp", { 2, 2 }, 12, { 4, 5 }, { { 2, 9.0 }, { other, 3.0 } } },
        BaselineCase {
            "undefinedStoreIdAndRemainderShareOther", { other, 4 }, 10, { 3, 2 }, { { other, 8.0 }, { 4, 2.0 } } },
        BaselineCase { "noMetricsBaseline", {}, 5, {}, { { other, 5.0 } } },
        BaselineCase { "noMetricsZero", {}, 0, {}, {} }, BaselineCase { "noMetricsAllBits", {}, allBits, {}, {} }),
    [](const auto& info) { return std::string(info.param.label); });

TEST(Otf2Thumbnails, NamesMatchExactlyWithTheirTypes)
{
    const auto kinds = Otf2Thumbnails::thumbnailKinds();
    EXPECT_EQ(kinds.at("region activity").type, 10);
    EXPECT_EQ(kinds.at("Region exclusive time").type, 10);
    EXPECT_EQ(kinds.count("Region activity"), 0u);
    EXPECT_EQ(kinds.count("region exclusive time"), 0u);
    EXPECT_EQ(kinds.at("I/O read op count").type, kinds.at("I/O read operation count").type);
    EXPECT_EQ(kinds.at("I/O bytes read").otf2Type, 5);
    EXPECT_EQ(kinds.at("Collective send operation count").otf2Type, 3);
    EXPECT_EQ(kinds.size(), 19u);
}

// Thumbnails that yield nothing, with or without the info line.
struct SkippedCase {
    const char* label;
    Thumbnail thumbnail;
};

class Otf2ThumbnailSkipped : public ::testing::TestWithParam<SkippedCase> { };

// Also the thumbnails this OTF2 version writes but cannot open again: the
// reader skips an index without a thumbnail reader.
TEST_P(Otf2ThumbnailSkipped, LeavesNoResult)
{
    Otf2ArchiveWriter w = baseArchive();
    w.thumbnail(GetParam().thumbnail);
    const Read read = readBack(w);
    EXPECT_TRUE(read.thumbnails.empty());
    EXPECT_EQ(read.features.count(3), 0u);
}

INSTANTIATE_TEST_SUITE_P(Thumbnails, Otf2ThumbnailSkipped,
    ::testing::Values(SkippedCase { "wrongOtf2Type",
                          { .name = "I/O bytes read", .type = 0, .refs = { 1 }, .samples = { { 0, { 1 } } } } },
        SkippedCase {
            "nameCaseDiffers", { .name = "Region activity", .type = 0, .refs = { 1 }, .samples = { { 0, { 1 } } } } },
        SkippedCase { "nameCaseDiffers2",
            { .name = "region exclusive time", .type = 0, .refs = { 1 }, .samples = { { 0, { 1 } } } } },
        SkippedCase {
            "unknownName", { .name = "Something else", .type = 0, .refs = { 1 }, .samples = { { 0, { 1 } } } } },
        SkippedCase { "undefinedRegion",
            { .name = "Region exclusive time", .type = 0, .refs = { 1, 99 }, .samples = { { 0, { 1, 2 } } } } },
        SkippedCase { "known",
            { .name = "Region exclusive time", .type = 0, .refs = { 1, 2 }, .samples = { { 0, { 1, 2 } } } } }),
    [](const auto& info) { return std::string(info.param.label); });

// This OTF2 version cannot open the thumbnails it writes (its thumbnail
// reader never fills its buffer from the file), so the conversion is shown
// on thumbnails as the library would hand them over, against the
// definitions of a loaded archive.
RawThumbnail raw(std::string name, OTF2_ThumbnailType type, std::vector<std::uint64_t> refs,
    std::vector<RawThumbnail::Sample> samples, bool complete = true)
{
    RawThumbnail r;
    r.name = std::move(name);
    r.otf2Type = type;
    r.refs = std::move(refs);
    r.numberOfSamples = static_cast<std::uint32_t>(samples.size());
    r.samples = std::move(samples);
    r.complete = complete;
    return r;
}

TEST(Otf2Thumbnails, RawThumbnailsBecomeTheFirstOfEachTypeMappedToStoreIds)
{
    testsupport::TempDir dir;
    auto worker = otf2loadtest::loadDefinitions(baseArchive().write(dir.path()));
    const Otf2Data::CommunicatorS* communicator = worker->data().findCommunicator(0);
    ASSERT_NE(communicator, nullptr);
    const std::int32_t world = communicator->storeId;

    UniFmt::Thumbnails thumbnails;
    worker->format->convertThumbnails(
        {
            raw("Something else", 0, { 1 }, { { 10, { 1 } } }),
            raw("Region exclusive time", 0, { 1, 99 }, { { 10, { 1, 2 } } }), // undefined region
            raw("Region exclusive time", 0, { 1, 2 }, { { 10, { 1, 2 } } }, false), // a sample was unreadable
            raw("Region exclusive time", 0, { 1, 2 }, { { 10, { 4, 5 } }, { 20, { 20, 0 } } }),
            raw("Region exclusive time", 0, { 1 }, { { 10, { 9 } } }), // a later one of the same type
            raw("Collective send operation count", 3, { 0 }, { { 0, { 7 } } }),
        },
        thumbnails);

    ASSERT_EQ(thumbnails.size(), 2u);
    const auto& regions = thumbnails.at(Otf2Thumbnails::thumbnailKinds().at("Region exclusive time").type);
    ASSERT_EQ(regions.size(), 2u);
    EXPECT_EQ(regions[0].values, (Values { { 1, 4.0 }, { 2, 5.0 }, { other, 1.0 } }));
    EXPECT_EQ(regions[1].values, (Values { { 1, 20.0 }, { 2, 0.0 } }));
    const auto& collectives
        = thumbnails.at(Otf2Thumbnails::thumbnailKinds().at("Collective send operation count").type);
    ASSERT_EQ(collectives.size(), 1u);
    EXPECT_EQ(collectives[0].values, (Values { { world, 7.0 } }));
    EXPECT_EQ(worker->tables().properties.traceFeatures.count(3), 1u);
}

TEST(Otf2Thumbnails, NoUsableRawThumbnailGivesNothingAndNoFeature)
{
    testsupport::TempDir dir;
    auto worker = otf2loadtest::loadDefinitions(baseArchive().write(dir.path()));
    UniFmt::Thumbnails thumbnails;
    worker->format->convertThumbnails(
        { raw("Region exclusive time", 0, { 1 }, {}), raw("I/O bytes read", 0, { 1 }, { { 1, { 1 } } }) }, thumbnails);
    EXPECT_TRUE(thumbnails.empty());
    EXPECT_EQ(worker->tables().properties.traceFeatures.count(3), 0u);
}

} // namespace
