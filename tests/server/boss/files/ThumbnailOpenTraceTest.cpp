// Thumbnails of an opened OTF2 archive (command 3, then 289) answer the same
// for 1, 2 and 4 workers: the first worker reads them with the definitions
// and hands them to the boss.

#include "server/boss/control/OpenLoadTestSupport.h"
#include "support/TempDir.h"

#include "boss/files/ThumbnailMessages.h"
#include "serialization/CtpError.h"

#include <gtest/gtest.h>

#include <map>
#include <optional>

namespace {

using namespace controltest;

fs::path archiveWithThumbnail(const fs::path& dir)
{
    Otf2ArchiveWriter w;
    w.creator("thumbnails");
    w.clockProperties({ .timerResolution = 1'000'000'000, .globalOffset = 0, .traceLength = 1'000 });
    w.locationGroup({ .id = 0, .name = "MPI Rank 0" });
    w.location({ .id = 0, .name = "Master thread", .group = 0 });
    w.locationGroup({ .id = 1, .name = "MPI Rank 1" });
    w.location({ .id = 1, .name = "Master thread", .group = 1 });
    w.region({ .id = 0, .name = "main" });
    w.region({ .id = 1, .name = "compute" });
    for (std::uint64_t l : { 0u, 1u })
        w.enter(l, 100, 0).enter(l, 110, 1).leave(l, 190, 1).leave(l, 200, 0);
    w.thumbnail({ .name = "Region exclusive time",
        .type = 0,
        .refs = { 0, 1 },
        .samples = { { 100, { 20, 80 } }, { 100, { 60, 30 } }, { 100, { 50, 50 } } } });
    return w.write(dir);
}

struct Answer {
    std::optional<std::int64_t> error;
    std::map<std::size_t, std::map<std::int32_t, double>> columns;
    friend bool operator==(const Answer&, const Answer&) = default;
};

Answer thumbnailWith(std::uint32_t workers, const fs::path& anchor)
{
    InternalServer server(workers);
    Client client;
    EXPECT_TRUE(client.connect());
    const UniParListC opened = ask(client, openRequest(anchor.string(), false, 1));
    EXPECT_FALSE(isError(opened)) << textAt(opened, Ctp::ReplyKey::ErrorMessage);
    UniParListC list = request(Ctp::GET_THUMBNAIL, 2);
    Ctp::Thumbnail::ClientRequest thumbnail;
    thumbnail.timelineWidth = 3;
    thumbnail.timelineHeight = 100;
    thumbnail.keepOriginal = true;
    list.insert(Ctp::RequestKey::Payload, thumbnail);
    const UniParListC reply = ask(client, list);
    Answer answer;
    if (isError(reply)) {
        answer.error = intAt(reply, Ctp::ReplyKey::ErrorCode);
    } else {
        const auto timeline = payloadOf<Ctp::Thumbnail::ServerReply>(reply).timeline;
        for (std::size_t i = 0; i < timeline.size(); ++i)
            answer.columns[i] = { timeline[i].values.begin(), timeline[i].values.end() };
    }
    shutDown(server, client);
    return answer;
}

TEST(ThumbnailOpenTraceTest, OneTwoAndFourWorkersAnswerAlike)
{
    testsupport::TempDir dir;
    const fs::path anchor = archiveWithThumbnail(dir.path());
    const Answer one = thumbnailWith(1, anchor);
    EXPECT_EQ(thumbnailWith(2, anchor), one);
    EXPECT_EQ(thumbnailWith(4, anchor), one);
    // The installed OTF2 library writes thumbnails that its own thumbnail
    // reader refuses to open; the trace then has none, and 289 answers with
    // error 0. Where the library reads them, these are the stored columns.
    if (!one.error) {
        using Column = std::map<std::int32_t, double>;
        EXPECT_EQ(one.columns,
            (std::map<std::size_t, Column> { { 0, { { 0, 20.0 }, { 1, 80.0 } } },
                { 1, { { 0, 60.0 }, { 1, 30.0 }, { -1, 10.0 } } }, { 2, { { 0, 50.0 }, { 1, 50.0 } } } }));
    } else {
        EXPECT_EQ(one.error, Ctp::Error::Unspecified);
    }
}

} // namespace
