#include "utils/FileAccess.h"

#include "ForkedChild.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>

#include <sched.h>
#include <sys/mount.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

class FileAccess : public ::testing::Test {
protected:
    fs::path at(const std::string& relative) const { return m_dir.path() / relative; }

    std::string contentOf(const fs::path& path) const
    {
        std::ifstream in(path, std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }

    testsupport::TempDir m_dir;
};

std::vector<char> bytes(const std::string& text)
{
    return std::vector<char>(text.begin(), text.end());
}

template <typename Error, typename Call> std::string errorOf(Call&& call)
{
    try {
        call();
    } catch (const Error& e) {
        return std::string("caught: ") + e.what();
    } catch (const std::exception& e) {
        return std::string("other error: ") + e.what();
    }
    return "no error";
}

} // namespace

TEST_F(FileAccess, ExistenceFollowsLinksAndErrorsMeanAbsent)
{
    utils::writeFile(at("file").string(), bytes("x"));
    fs::create_directory(at("directory"));
    fs::create_symlink(at("file"), at("link"));
    fs::create_symlink(at("gone"), at("dangling"));
    struct Row {
        fs::path path;
        bool exists;
    };
    const std::vector<Row> rows {
        { at("file"), true },
        { at("directory"), true },
        { at("link"), true },
        { at("dangling"), false },
        { at("missing"), false },
        // A file where a directory should be.
        { at("file/below"), false },
        { fs::path(), false },
    };
    for (const Row& row : rows)
        EXPECT_EQ(utils::fileExists(row.path), row.exists) << row.path;
}

TEST_F(FileAccess, SizesOfFilesAndWhatHasNone)
{
    struct Row {
        const char* name;
        std::size_t size;
    };
    for (const Row& row : std::vector<Row> { { "empty", 0 }, { "one", 1 }, { "some", 4097 }, { "large", 3u << 20 } }) {
        utils::writeFile(at(row.name).string(), std::vector<char>(row.size, '\x7f'));
        EXPECT_EQ(utils::fileSize(at(row.name)), row.size) << row.name;
    }
    fs::create_symlink(at("some"), at("link"));
    EXPECT_EQ(utils::fileSize(at("link")), 4097u);

    // Every throw carries an empty message: the request handler words the reply.
    fs::create_directory(at("directory"));
    fs::create_symlink(at("gone"), at("dangling"));
    EXPECT_EQ(errorOf<utils::FileAccessError>([&] { utils::fileSize(at("directory")); }), "caught: ");
    EXPECT_EQ(errorOf<utils::FileNotFoundError>([&] { utils::fileSize(at("missing")); }), "caught: ");
    EXPECT_EQ(errorOf<utils::FileNotFoundError>([&] { utils::fileSize(at("dangling")); }), "caught: ");
}

TEST_F(FileAccess, WritingCreatesOrTruncatesAndKeepsEveryByte)
{
    const std::string path = at("out.bin").string();
    const std::string binary("a\0b\r\n\xff", 6);
    utils::writeFile(path, bytes(binary));
    EXPECT_EQ(contentOf(path), binary);

    utils::writeFile(path, bytes("longer contents than before"));
    utils::writeFile(path, bytes("short"));
    EXPECT_EQ(contentOf(path), "short");

    utils::writeFile(path, {});
    EXPECT_TRUE(fs::exists(path));
    EXPECT_EQ(fs::file_size(path), 0u);
}

TEST_F(FileAccess, WritingThatCannotHappenThrows)
{
    fs::create_directory(at("directory"));
    EXPECT_EQ(
        errorOf<utils::FileAccessError>([&] { utils::writeFile(at("directory").string(), bytes("x")); }), "caught: ");
    EXPECT_EQ(errorOf<utils::FileAccessError>([&] { utils::writeFile(at("no/such/dir/file").string(), bytes("x")); }),
        "caught: ");
    // The device opens but takes nothing: the bytes never arrive, and that
    // must not pass for success.
    if (!fs::exists("/dev/full"))
        GTEST_SKIP() << "no /dev/full";
    EXPECT_EQ(errorOf<utils::FileAccessError>([] { utils::writeFile("/dev/full", std::vector<char>(100, 'x')); }),
        "caught: ");
}

TEST(MountPoints, OnlyExistingDirectoriesOfDevicesAndShares)
{
    const std::set<std::string> found = utils::mountPoints();
    std::set<std::string> listed;
    std::ifstream mounts("/proc/mounts");
    std::string device;
    std::string directory;
    std::string rest;
    while (mounts >> device >> directory && std::getline(mounts, rest)) {
        if (device.find('/') != std::string::npos)
            listed.insert(directory);
    }
    for (const std::string& entry : found) {
        EXPECT_EQ(entry.front(), '/') << entry;
        EXPECT_TRUE(utils::fileExists(entry)) << entry;
        // Directories with blanks are escaped in the table; the rest match as they are.
        if (entry.find_first_of(" \t\n\\") == std::string::npos) {
            EXPECT_EQ(listed.count(entry), 1u) << entry;
        }
    }
}

// Mounts of its own, in a mount namespace of a child, so that nothing is
// left behind: a device mounted twice on one directory, a share with a blank
// in its directory, a pseudo file system, and a mount whose directory went
// away (hidden under a later mount of its parent).
TEST(MountPoints, MountsOfTheirOwnNamespace)
{
    const testsupport::TempDir dir;
    const fs::path& root = dir.path();
    for (const char* name : { "twice", "with blank", "pseudo", "outer" })
        fs::create_directory(root / name);

    const auto seen = utilstest::runInChild([&root]() -> std::string {
        if (unshare(CLONE_NEWNS) != 0)
            return "skip: no mount namespace (errno " + std::to_string(errno) + ")";
        if (mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0)
            return "skip: cannot make the mounts private";
        const auto tmpfs = [](const char* device, const fs::path& where) {
            return mount(device, where.c_str(), "tmpfs", 0, "size=64k") == 0;
        };
        bool mounted = tmpfs("/dev/orvane-a", root / "twice") && tmpfs("/dev/orvane-a", root / "twice")
            && tmpfs("server:/export", root / "with blank") && tmpfs("orvane-pseudo", root / "pseudo")
            && tmpfs("/dev/orvane-b", root / "outer");
        mounted = mounted && fs::create_directory(root / "outer/inner") && tmpfs("/dev/orvane-c", root / "outer/inner")
            && tmpfs("/dev/orvane-d", root / "outer");
        if (!mounted)
            return "skip: mount failed (errno " + std::to_string(errno) + ")";
        std::string text;
        for (const std::string& directory : utils::mountPoints()) {
            if (directory.rfind(root.string(), 0) == 0)
                text += directory.substr(root.string().size()) + "\n";
        }
        return text;
    });
    ASSERT_TRUE(seen);
    if (seen->rfind("skip: ", 0) == 0)
        GTEST_SKIP() << *seen;
    EXPECT_EQ(*seen, "/outer\n/twice\n/with blank\n");
}
