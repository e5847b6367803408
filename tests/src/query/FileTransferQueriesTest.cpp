// The file transfer queries as they go on the wire: the request maps of
// upload, download and file type in both list versions, and the delivery of
// an unsuccessful upload.

#include "query/FileTransferQueries.h"

#include "support/MessageLog.h"

#include "serialization/Command.h"
#include "serialization/Envelope.h"
#include "serialization/MsgPack.h"

#include <QtGlobal>

#include <msgpack.hpp>

#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <limits>
#include <optional>
#include <string>
#include <vector>

namespace {

struct MapEntry {
    std::string key;
    msgpack::type::object_type type;
};

// The keys of the request map in their order, with their msgpack types.
std::vector<MapEntry> requestMap(const UniParListC& list)
{
    const msgpack::object& body = dynamic_cast<const MsgPack&>(list.at(Ctp::RequestKey::Payload)).object();
    EXPECT_EQ(body.type, msgpack::type::MAP);
    std::vector<MapEntry> entries;
    if (body.type != msgpack::type::MAP)
        return entries;
    for (std::uint32_t i = 0; i < body.via.map.size; ++i)
        entries.push_back({ body.via.map.ptr[i].key.as<std::string>(), body.via.map.ptr[i].val.type });
    return entries;
}

std::uint32_t commandOf(const UniParListC& list)
{
    return dynamic_cast<const MsgPack&>(list.at(Ctp::RequestKey::Command)).as<std::uint32_t>();
}

class FileTransferQueriesTest : public ::testing::TestWithParam<bool> { };

TEST_P(FileTransferQueriesTest, EmptyUploadStillCarriesItsContents)
{
    const bool compress = GetParam();
    const UploadFileQuery query(nullptr, { "/data/run/app.osettings", {} });
    const UniParListC list = query.writeRequest(compress);
    EXPECT_EQ(list.version(), compress ? UniParListC::compressedVersion : UniParListC::plainVersion);
    EXPECT_EQ(commandOf(list), 258u);
    const std::vector<MapEntry> map = requestMap(list);
    ASSERT_EQ(map.size(), 2u);
    EXPECT_EQ(map[0].key, "Path");
    EXPECT_EQ(map[0].type, msgpack::type::STR);
    EXPECT_EQ(map[1].key, "FileContents");
    EXPECT_EQ(map[1].type, msgpack::type::BIN);
    const auto written
        = dynamic_cast<const MsgPack&>(list.at(Ctp::RequestKey::Payload)).as<Ctp::UploadFile::ClientRequest>();
    EXPECT_EQ(written.path, "/data/run/app.osettings");
    EXPECT_TRUE(written.fileContents.empty());
    EXPECT_FALSE(query.isCacheable());
}

TEST_P(FileTransferQueriesTest, DownloadAndFileTypeRequests)
{
    const bool compress = GetParam();
    Ctp::DownloadFile::ClientRequest download;
    download.path = "/data/run/app.osettings";
    download.maximumFileSize.bytes = std::numeric_limits<std::uint64_t>::max();
    const UniParListC downloadList = DownloadFileQuery(nullptr, download).writeRequest(compress);
    EXPECT_EQ(commandOf(downloadList), 259u);
    const std::vector<MapEntry> downloadMap = requestMap(downloadList);
    ASSERT_EQ(downloadMap.size(), 2u);
    EXPECT_EQ(downloadMap[0].key, "Path");
    EXPECT_EQ(downloadMap[1].key, "MaximumFileSize");
    EXPECT_EQ(downloadMap[1].type, msgpack::type::POSITIVE_INTEGER);
    const auto readBack = dynamic_cast<const MsgPack&>(downloadList.at(Ctp::RequestKey::Payload))
                              .as<Ctp::DownloadFile::ClientRequest>();
    EXPECT_EQ(readBack.maximumFileSize.bytes, std::numeric_limits<std::uint64_t>::max());

    const UniParListC typeList = FileTypeQuery(nullptr, { "/data/run/app.otf2" }).writeRequest(compress);
    EXPECT_EQ(commandOf(typeList), 261u);
    const std::vector<MapEntry> typeMap = requestMap(typeList);
    ASSERT_EQ(typeMap.size(), 1u);
    EXPECT_EQ(typeMap[0].key, "Path");
    EXPECT_EQ(typeMap[0].type, msgpack::type::STR);
}

INSTANTIATE_TEST_SUITE_P(Versions, FileTransferQueriesTest, ::testing::Values(false, true),
    [](const ::testing::TestParamInfo<bool>& info) { return info.param ? "Compressed" : "Plain"; });

template <typename Data, std::uint32_t Command> class Keeper : public ReceiverInterface<Data, Command> {
public:
    void receive(Data&& data) override { kept = std::move(data); }
    std::optional<Data> kept;
};

TEST(FileTransferQueriesTest, UnsuccessfulUploadIsLoggedAndDelivered)
{
    const testsupport::MessageLog log({ QtWarningMsg });
    Keeper<UploadFileData, Ctp::UPLOAD_FILE> keeper;
    UploadFileQuery query(&keeper, { "/x.osettings", {} });
    BaseQueryData header;
    header.success = false;
    header.type = 11;
    header.queryId = 4;
    header.transactionId = 9;
    query.receiveReply(UniParListC(), header);
    ASSERT_TRUE(keeper.kept);
    EXPECT_FALSE(keeper.kept->success);
    EXPECT_EQ(keeper.kept->type, 11);
    ASSERT_EQ(log.lines().size(), 2);
    EXPECT_EQ(log.lines()[0], "Query 4 from transaction 9 returned unsuccessful!");
    EXPECT_TRUE(log.lines()[1].startsWith("success : false\n")) << log.lines()[1].toStdString();
}

// The file-type reply as the server may send it: whole, partial, with extra
// keys, or not readable at all. An unreadable one arrives unsuccessful with
// empty texts, which the opening of a location treats as an unknown type.
struct FileTypeReplyCase {
    const char* name;
    std::function<void(msgpack::packer<msgpack::sbuffer>&)> pack;
    bool success;
    std::string filePath;
    std::string fileType;
    std::string echoedPath;
};

TEST(FileTransferQueriesTest, FileTypeRepliesAreReadByName)
{
    using Packer = msgpack::packer<msgpack::sbuffer>;
    const std::vector<FileTypeReplyCase> cases {
        { "whole",
            [](Packer& p) {
                p.pack_map(3);
                p.pack("Request");
                p.pack_map(1);
                p.pack("Path");
                p.pack("/data/run");
                p.pack("FilePath");
                p.pack("/data/run/a.otf2");
                p.pack("FileType");
                p.pack(Ctp::FileType::otf2);
            },
            true, "/data/run/a.otf2", Ctp::FileType::otf2, "/data/run" },
        { "without a type",
            [](Packer& p) {
                p.pack_map(1);
                p.pack("FilePath");
                p.pack("/data/notes.txt");
            },
            true, "/data/notes.txt", "", "" },
        { "with an unknown key",
            [](Packer& p) {
                p.pack_map(2);
                p.pack("FileType");
                p.pack(Ctp::FileType::wfcommons);
                p.pack("Later");
                p.pack(7);
            },
            true, "", Ctp::FileType::wfcommons, "" },
        { "not a map", [](Packer& p) { p.pack("application/wfcommons"); }, false, "", "", "" },
        { "a key that is no text",
            [](Packer& p) {
                p.pack_map(1);
                p.pack(3);
                p.pack("x");
            },
            false, "", "", "" },
        { "a type that is no text",
            [](Packer& p) {
                p.pack_map(1);
                p.pack("FileType");
                p.pack(6);
            },
            false, "", "", "" },
    };
    for (const FileTypeReplyCase& entry : cases) {
        SCOPED_TRACE(entry.name);
        msgpack::sbuffer buffer;
        Packer packer(buffer);
        entry.pack(packer);
        MsgPack payload;
        payload.setEncoded(buffer.data(), buffer.size());
        UniParListC reply(UniParListC::plainVersion);
        reply.insert(Ctp::ReplyKey::Payload, payload);
        BaseQueryData header;
        header.success = true;
        header.transactionId = 2;

        Keeper<FileTypeData, Ctp::GET_FILE_TYPE> keeper;
        FileTypeQuery query(&keeper, { "/data/run" });
        EXPECT_NO_THROW(query.receiveReply(UniParListC(reply.serialize(), 0), header));
        ASSERT_TRUE(keeper.kept);
        EXPECT_EQ(keeper.kept->success, entry.success) << keeper.kept->message;
        EXPECT_EQ(keeper.kept->transactionId, 2u);
        EXPECT_EQ(keeper.kept->filePath, entry.filePath);
        EXPECT_EQ(keeper.kept->fileType, entry.fileType);
        EXPECT_EQ(keeper.kept->request.path, entry.echoedPath);
        EXPECT_FALSE(query.isCacheable());
    }
}

} // namespace
