// The file transfer queries against the stand-alone server over loopback,
// logged in: a file uploaded next to a trace downloads again byte for byte,
// the trace's type is told, and refused transfers come back unsuccessful
// with the server's reason.

#include "PasswordServerFixture.h"

#include "query/FileTransferQueries.h"
#include "serialization/CtpError.h"

#include <gtest/gtest.h>

#include <cstddef>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace {

using namespace connectiontest;
namespace fs = std::filesystem;

std::vector<std::byte> bytesOf(const std::string& text)
{
    std::vector<std::byte> bytes(text.size());
    for (std::size_t i = 0; i < text.size(); ++i)
        bytes[i] = static_cast<std::byte>(text[i]);
    return bytes;
}

class FileTransferServerTest : public LoggedInServerTest {
protected:
    UploadFileData upload(const fs::path& path, const std::vector<std::byte>& contents)
    {
        Keeper<UploadFileQuery> keeper;
        return ask(m_session.connection(),
            std::make_unique<UploadFileQuery>(&keeper, Ctp::UploadFile::ClientRequest { path.string(), contents }),
            keeper);
    }

    DownloadFileData download(const fs::path& path, std::uint64_t limit)
    {
        Ctp::DownloadFile::ClientRequest request;
        request.path = path.string();
        request.maximumFileSize.bytes = limit;
        Keeper<DownloadFileQuery> keeper;
        return ask(m_session.connection(), std::make_unique<DownloadFileQuery>(&keeper, request), keeper);
    }
};

TEST_F(FileTransferServerTest, UploadedFileDownloadsAgain)
{
    const fs::path settings = fs::path(s_archive).replace_extension(".osettings");
    const std::vector<std::byte> contents = bytesOf(std::string("settings\0bytes\xff", 15));
    const UploadFileData uploaded = upload(settings, contents);
    ASSERT_TRUE(uploaded.success) << uploaded.message;
    EXPECT_TRUE(fs::exists(settings));

    const DownloadFileData downloaded = download(settings, std::numeric_limits<std::uint64_t>::max());
    ASSERT_TRUE(downloaded.success) << downloaded.message;
    EXPECT_EQ(downloaded.fileContents, contents);

    // An empty file replaces it.
    ASSERT_TRUE(upload(settings, {}).success);
    EXPECT_EQ(fs::file_size(settings), 0u);
    const DownloadFileData empty = download(settings, std::numeric_limits<std::uint64_t>::max());
    ASSERT_TRUE(empty.success) << empty.message;
    EXPECT_TRUE(empty.fileContents.empty());
    fs::remove(settings);
}

TEST_F(FileTransferServerTest, FileTypeOfTheTrace)
{
    Keeper<FileTypeQuery> keeper;
    const FileTypeData type = ask(m_session.connection(),
        std::make_unique<FileTypeQuery>(&keeper, Ctp::FileType::ClientRequest { s_archive.string() }), keeper);
    ASSERT_TRUE(type.success) << type.message;
    EXPECT_EQ(type.fileType, Ctp::FileType::otf2);
    EXPECT_EQ(type.request.path, s_archive.string());
}

TEST_F(FileTransferServerTest, RefusedTransfersAreUnsuccessful)
{
    const fs::path folder = s_dir->path();
    std::ofstream(folder / "big.osettings") << std::string(100, 'x');
    const struct {
        const char* what;
        bool isUpload;
        fs::path path;
        std::uint64_t limit;
        std::int32_t error;
    } rows[] = {
        { "a missing file", false, folder / "missing.osettings", 1'000, Ctp::Error::FileDoesNotExist },
        { "a file over the asked size", false, folder / "big.osettings", 99, Ctp::Error::DownloadLimitExceeded },
        { "an upload below a regular file", true, folder / "big.osettings" / "x.osettings", 0,
            Ctp::Error::NoWriteAccess },
        { "an upload that is no settings file", true, folder / "notes.txt", 0, Ctp::Error::NoWriteAccess },
        { "an upload outside the roots", true, fs::path("/tmp/../orvane-outside.osettings"), 0,
            Ctp::Error::NoWriteAccess },
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.what);
        const BaseQueryData reply = row.isUpload ? static_cast<BaseQueryData>(upload(row.path, bytesOf("x")))
                                                 : static_cast<BaseQueryData>(download(row.path, row.limit));
        EXPECT_FALSE(reply.success);
        EXPECT_EQ(reply.type, row.error);
    }
    EXPECT_FALSE(fs::exists(folder / "notes.txt"));
    EXPECT_FALSE(fs::exists("/orvane-outside.osettings"));
}

} // namespace
