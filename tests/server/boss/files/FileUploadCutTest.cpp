// An upload cut off half-way by a full file system keeps the old settings
// file whole. The file size limit of a forked child stands in for the full
// disk: its writes fail (or it is killed) after a few kilobytes.

#include "support/TempDir.h"

#include "boss/files/FileRoots.h"
#include "boss/files/UploadFileRequest.h"

#include <gtest/gtest.h>

#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <filesystem>
#include <fstream>
#include <iterator>

namespace {

namespace fs = std::filesystem;

std::string readBytes(const fs::path& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

struct CutCase {
    const char* name;
    // Whether the child ignores the signal of an oversized write (the
    // write then fails with EFBIG) or dies of it mid-write.
    bool ignoreSignal;
};

class FileUploadCutTest : public testing::TestWithParam<CutCase> { };

TEST_P(FileUploadCutTest, OldFileStaysWhole)
{
    testsupport::TempDir temp;
    const fs::path root = fs::canonical(temp.path());
    const fs::path target = root / "trace.otf2.osettings";
    const std::string old(3000, 'o');
    {
        std::ofstream out(target, std::ios::binary);
        out << old;
    }
    Boss::FileRoots::set({ root });
    const auto resolved = Boss::UploadFileRequest::uploadTarget(target.string());
    ASSERT_EQ(resolved, target);
    const std::vector<std::byte> contents(1 << 20, std::byte { 'n' });

    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        if (GetParam().ignoreSignal)
            std::signal(SIGXFSZ, SIG_IGN);
        const rlimit limit { 8192, 8192 };
        ::setrlimit(RLIMIT_FSIZE, &limit);
        const bool replaced = Boss::UploadFileRequest::replaceFile(*resolved, contents);
        ::_exit(replaced ? 1 : 0);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    if (GetParam().ignoreSignal) {
        ASSERT_TRUE(WIFEXITED(status));
        EXPECT_EQ(WEXITSTATUS(status), 0) << "the cut write was reported as done";
    } else {
        ASSERT_TRUE(WIFSIGNALED(status));
        EXPECT_EQ(WTERMSIG(status), SIGXFSZ);
    }
    EXPECT_EQ(readBytes(target), old);

    if (GetParam().ignoreSignal) {
        // A failed write cleans up after itself.
        for (const auto& entry : fs::directory_iterator(root))
            EXPECT_EQ(entry.path(), target);
    }

    // Without the limit the same upload goes through.
    ASSERT_TRUE(Boss::UploadFileRequest::replaceFile(*resolved, contents));
    EXPECT_EQ(fs::file_size(target), contents.size());
}

INSTANTIATE_TEST_SUITE_P(Cuts, FileUploadCutTest,
    testing::Values(CutCase { "WriteFails", true }, CutCase { "WriterDies", false }),
    [](const testing::TestParamInfo<CutCase>& info) { return std::string(info.param.name); });

} // namespace
