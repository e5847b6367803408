// Resampling a stored thumbnail to the requested width, and the thumbnail
// request's refusals on a running internal server.

#include "server/boss/service/InternalServerTestSupport.h"

#include "boss/files/ThumbnailMessages.h"
#include "serialization/Command.h"
#include "serialization/CtpError.h"
#include "worker/statedb/QueryLimits.h"

#include <gtest/gtest.h>

#include <cmath>
#include <map>

namespace {

using namespace servertest;
using Ctp::Thumbnail::ClientRequest;
using Ctp::Thumbnail::ServerReply;
using Ctp::Thumbnail::Summary;

// Stored column i holds id i with value i + 1 (and id 100 with value 1), so
// every result column tells which stored columns went into it.
std::vector<Summary> storedColumns(std::size_t count)
{
    std::vector<Summary> columns(count);
    for (std::size_t i = 0; i < count; ++i) {
        columns[i].values[static_cast<std::int32_t>(i)] = static_cast<double>(i + 1);
        columns[i].values[100] = 1.0;
    }
    return columns;
}

std::map<std::int32_t, double> sorted(const Summary& column)
{
    return { column.values.begin(), column.values.end() };
}

struct ResampleRow {
    const char* name;
    std::size_t stored;
    std::uint32_t width;
    bool keepOriginal;
    // The stored columns that make up each result column.
    std::vector<std::vector<std::int32_t>> sources;
};

class ThumbnailResampleTest : public testing::TestWithParam<ResampleRow> { };

TEST_P(ThumbnailResampleTest, ColumnsComeFromTheRightStoredColumns)
{
    const ResampleRow& row = GetParam();
    const std::vector<Summary> stored = storedColumns(row.stored);
    ClientRequest request;
    request.timelineWidth = row.width;
    request.timelineHeight = 100;
    request.keepOriginal = row.keepOriginal;
    request.type = 20; // not pruned
    ServerReply reply;
    Ctp::Thumbnail::computeThumbnailReply(request, stored, reply);
    EXPECT_EQ(reply.request, request);
    ASSERT_EQ(reply.timeline.size(), row.sources.size());
    for (std::size_t c = 0; c < row.sources.size(); ++c) {
        SCOPED_TRACE(c);
        std::map<std::int32_t, double> expected;
        for (std::int32_t source : row.sources[c]) {
            expected[source] += source + 1.0;
            expected[100] += 1.0;
        }
        if (!row.keepOriginal) {
            double sum = 0;
            for (const auto& [id, value] : expected)
                sum += value;
            for (auto& [id, value] : expected)
                value /= sum;
        }
        const auto got = sorted(reply.timeline[c]);
        ASSERT_EQ(got.size(), expected.size());
        for (const auto& [id, value] : expected)
            EXPECT_NEAR(got.at(id), value, 1e-12) << id;
    }
}

INSTANTIATE_TEST_SUITE_P(Rows, ThumbnailResampleTest,
    testing::Values(
        ResampleRow { "Stretch5To9", 5, 9, false, { { 0 }, { 0 }, { 1 }, { 1 }, { 2 }, { 2 }, { 3 }, { 3 }, { 4 } } },
        ResampleRow { "Stretch3To5", 3, 5, false, { { 0 }, { 0 }, { 1 }, { 1 }, { 2 } } },
        ResampleRow { "Shrink9To5", 9, 5, false, { { 0, 1 }, { 2, 3 }, { 4, 5 }, { 6, 7 }, { 8 } } },
        ResampleRow { "Shrink10To5", 10, 5, false, { { 0, 1, 2 }, { 3, 4 }, { 5, 6 }, { 7, 8 }, { 9 } } },
        ResampleRow { "AllIntoOne", 4, 1, false, { { 0, 1, 2, 3 } } },
        ResampleRow { "OneRepeated", 1, 4, false, { { 0 }, { 0 }, { 0 }, { 0 } } },
        ResampleRow { "SameWidth", 3, 3, false, { { 0 }, { 1 }, { 2 } } },
        ResampleRow { "KeepOriginal", 3, 7, true, { { 0 }, { 1 }, { 2 } } }),
    [](const testing::TestParamInfo<ResampleRow>& info) { return std::string(info.param.name); });

TEST(ThumbnailPruneTest, RegionActivityDropsEntriesBelowHalfAPixel)
{
    std::vector<Summary> stored(2);
    stored[0].values = { { 1, 996.0 }, { 2, 4.0 } };
    stored[1].values = { { 1, 0.0 }, { 2, 0.0 } };
    ClientRequest request;
    request.timelineWidth = 2;
    request.timelineHeight = 100; // half a pixel: 0.005
    ServerReply reply;
    Ctp::Thumbnail::computeThumbnailReply(request, stored, reply);
    EXPECT_EQ(sorted(reply.timeline[0]), (std::map<std::int32_t, double> { { 1, 0.996 } }));
    // An all-zero column is not divided, then pruned like any other.
    EXPECT_TRUE(reply.timeline[1].values.empty());

    request.timelineHeight = 0; // every finite value is below an infinite threshold
    Ctp::Thumbnail::computeThumbnailReply(request, stored, reply);
    EXPECT_TRUE(reply.timeline[0].values.empty());

    request.type = 11; // other types keep everything
    Ctp::Thumbnail::computeThumbnailReply(request, stored, reply);
    EXPECT_EQ(reply.timeline[0].values.size(), 2u);
    EXPECT_EQ(sorted(reply.timeline[1]), (std::map<std::int32_t, double> { { 1, 0.0 }, { 2, 0.0 } }));

    EXPECT_THROW(Ctp::Thumbnail::computeThumbnailReply(request, {}, reply), std::out_of_range);
}

// Without an open trace, with a width of 0 and with a width beyond the
// limit the request is refused; the session answers the next request.
TEST(ThumbnailRequestTest, RefusalsOnARunningServer)
{
    InternalServer server(1);
    Client client;
    ASSERT_TRUE(client.connect());
    const auto ask = [&](std::uint32_t width, std::int32_t ref) {
        UniParListC list = request(Ctp::GET_THUMBNAIL, ref);
        ClientRequest thumbnail;
        thumbnail.timelineWidth = width;
        list.insert(Ctp::RequestKey::Payload, thumbnail);
        EXPECT_EQ(client.send(list), ServiceApiC::Success);
        std::optional<UniParListC> reply = client.receive(10s);
        EXPECT_TRUE(reply);
        if (reply) {
            EXPECT_EQ(intAt(*reply, Ctp::ReplyKey::QueryReference), ref);
        }
        return reply ? intAt(*reply, Ctp::ReplyKey::ErrorCode) : std::nullopt;
    };
    EXPECT_EQ(ask(100, 1), Ctp::Error::Unspecified);
    EXPECT_EQ(ask(0, 2), Ctp::Error::Unspecified);
    EXPECT_EQ(ask(QueryLimits::maxTimelineWidth + 1, 3), Ctp::Error::InvalidArgument);
    client.send(request(Ctp::SHUTDOWN, 9));
    client.closedWithin(10s);
    EXPECT_TRUE(server.finishedWithin(20s));
}

} // namespace
