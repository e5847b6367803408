#include "utils/ProcessEnvironment.h"

#include "ForkedChild.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>

#include <sys/resource.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

// A scratch directory (no symbolic links on the way to it) with files made
// on request.
class ScratchDirectory {
public:
    const fs::path& path() const { return m_dir.path(); }

    // Creates the file (and its directories), relative to the scratch root.
    fs::path file(const std::string& relative) const
    {
        const fs::path full = path() / relative;
        fs::create_directories(full.parent_path());
        std::ofstream(full) << "#!/bin/sh\n";
        return full;
    }

private:
    testsupport::TempDir m_dir;
};

// Sets or clears an environment variable for one test and restores it.
class EnvironmentOverride {
public:
    EnvironmentOverride(const char* name, const std::optional<std::string>& value)
        : m_name(name)
    {
        if (const char* old = std::getenv(name))
            m_old = old;
        if (value)
            utils::setEnvironmentVariable(name, value->c_str(), 1);
        else
            unsetenv(name);
    }
    ~EnvironmentOverride()
    {
        if (m_old)
            utils::setEnvironmentVariable(m_name.c_str(), m_old->c_str(), 1);
        else
            unsetenv(m_name.c_str());
    }
    EnvironmentOverride(const EnvironmentOverride&) = delete;
    EnvironmentOverride& operator=(const EnvironmentOverride&) = delete;

private:
    std::string m_name;
    std::optional<std::string> m_old;
};

const std::string notFoundMessage = "Error: Could not automatically detect Orvane's installation directory.\n"
                                    "Please, revise the installation process and consult the user manual for\n"
                                    "further information.\n";

} // namespace

TEST(ProcessEnvironment, VersionText)
{
    EXPECT_EQ(utils::programVersion(), "10.8.1");
}

TEST(ProcessEnvironment, RealPathResolvesLinksAndDotsAndClearsOnFailure)
{
    const ScratchDirectory scratch;
    const fs::path target = scratch.file("a/b/program");
    fs::create_directory_symlink(scratch.path() / "a", scratch.path() / "link");
    struct Row {
        std::string path;
        bool resolves;
    };
    const std::vector<Row> rows {
        { target.string(), true },
        { (scratch.path() / "link/b/../b/./program").string(), true },
        { (scratch.path() / "a/missing").string(), false },
        { (scratch.path() / "a/b/program/below").string(), false },
        { "", false },
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.path);
        std::string resolved = "left over";
        EXPECT_EQ(utils::realPath(row.path, resolved), row.resolves);
        EXPECT_EQ(resolved, row.resolves ? target.string() : std::string());
    }
}

TEST(ProcessEnvironment, MaxOpenFilesFollowsTheSoftLimit)
{
    EXPECT_GE(utils::maxOpenFiles(), 1);
    const auto seen = utilstest::runInChild([] {
        rlimit limits {};
        getrlimit(RLIMIT_NOFILE, &limits);
        limits.rlim_cur = 64;
        if (setrlimit(RLIMIT_NOFILE, &limits) != 0)
            return std::string("setrlimit failed");
        return std::to_string(utils::maxOpenFiles());
    });
    ASSERT_TRUE(seen);
    EXPECT_EQ(*seen, "64");
}

struct LimitCase {
    rlim_t soft;
    rlim_t hard;
    rlim_t requested;
    rlim_t expectedSoft;
};

class OpenFileLimit : public ::testing::TestWithParam<LimitCase> { };

// Each case lowers the limits, which only a child may do: the hard limit
// cannot be raised again without privileges.
TEST_P(OpenFileLimit, RaisesTheSoftLimitWithinTheHardOne)
{
    const LimitCase row = GetParam();
    rlimit current {};
    ASSERT_EQ(getrlimit(RLIMIT_NOFILE, &current), 0);
    if (current.rlim_max < row.hard)
        GTEST_SKIP() << "the hard limit " << current.rlim_max << " is below " << row.hard;
    const auto seen = utilstest::runInChild([row] {
        const rlimit start { row.soft, row.hard };
        if (setrlimit(RLIMIT_NOFILE, &start) != 0)
            return std::string("setrlimit failed");
        const int result = utils::raiseOpenFileLimit(row.requested);
        rlimit after {};
        getrlimit(RLIMIT_NOFILE, &after);
        std::ostringstream text;
        text << result << " " << after.rlim_cur << " " << after.rlim_max;
        return text.str();
    });
    ASSERT_TRUE(seen);
    std::ostringstream expected;
    expected << 0 << " " << row.expectedSoft << " " << row.hard;
    EXPECT_EQ(*seen, expected.str());
}

INSTANTIATE_TEST_SUITE_P(Limits, OpenFileLimit,
    ::testing::Values(
        // Half the hard limit is more than the request.
        LimitCase { 1024, 4096, 1024, 2048 },
        // Already there: nothing to do.
        LimitCase { 4096, 4096, 1024, 4096 },
        // The request is capped by the hard limit.
        LimitCase { 256, 1000, 1024, 1000 },
        // The request is more than half the hard limit.
        LimitCase { 100, 1500, 1024, 1024 },
        // A soft limit above the request is never lowered.
        LimitCase { 3000, 4000, 1024, 3000 }));

struct BudgetCase {
    rlim_t limit;
    std::uint32_t workers;
    std::uint64_t expectedBudget;
    bool warns;
};

class OpenFileBudget : public ::testing::TestWithParam<BudgetCase> { };

// The limit is fixed (soft = hard) in a child, so raising cannot change it.
TEST_P(OpenFileBudget, SharesEightyPercentAndWarnsBelow1024)
{
    const BudgetCase row = GetParam();
    rlimit current {};
    ASSERT_EQ(getrlimit(RLIMIT_NOFILE, &current), 0);
    if (current.rlim_max < row.limit)
        GTEST_SKIP() << "the hard limit " << current.rlim_max << " is below " << row.limit;
    const auto seen = utilstest::runInChild([row] {
        const rlimit fixed { row.limit, row.limit };
        if (setrlimit(RLIMIT_NOFILE, &fixed) != 0)
            return std::string("setrlimit failed");
        std::ostringstream warnings;
        const std::uint64_t budget = utils::openFileBudgetPerWorker(row.workers, warnings);
        return std::to_string(budget) + "|" + warnings.str();
    });
    ASSERT_TRUE(seen);
    const std::string budget = seen->substr(0, seen->find('|'));
    const std::string warning = seen->substr(seen->find('|') + 1);
    EXPECT_EQ(budget, std::to_string(row.expectedBudget));
    if (row.warns) {
        EXPECT_EQ(warning,
            "Warning: The permitted number of open files per process is below 1024 on\n"
            "your system. OrvaneServer's reading performance depends on this\n"
            "value. Please, consider increasing it with the \"ulimit -n\" command.\n");
    } else {
        EXPECT_EQ(warning, "");
    }
}

INSTANTIATE_TEST_SUITE_P(Limits, OpenFileBudget,
    ::testing::Values(
        // 1024 * 0.8 / 4 = 204.8, truncated.
        BudgetCase { 1024, 4, 204, false }, BudgetCase { 1023, 4, 204, true }, BudgetCase { 100, 1, 80, true },
        // Many workers on a small limit still get one file each.
        BudgetCase { 64, 1000, 1, true },
        // No workers counts as one.
        BudgetCase { 2048, 0, 1638, false }));

struct InstallationCase {
    const char* name;
    // Relative to the scratch directory unless it starts with '/'; the
    // scratch directory holds the programs listed below.
    std::string startPath;
    // "PATH", with "@" standing for the scratch directory; absent: unset.
    std::optional<std::string> searchPath;
    // Relative to the scratch directory; empty for an empty result.
    std::optional<std::string> expected;
    bool message;
};

class InstallationDirectory : public ::testing::TestWithParam<InstallationCase> { };

std::string replaceScratch(std::string text, const std::string& scratch)
{
    for (std::size_t at = text.find('@'); at != std::string::npos; at = text.find('@', at + scratch.size()))
        text.replace(at, 1, scratch);
    return text;
}

TEST_P(InstallationDirectory, IsFoundFromTheStartPath)
{
    const InstallationCase row = GetParam();
    const ScratchDirectory scratch;
    const std::string root = scratch.path().string();
    scratch.file("opt/tool/bin/tool");
    scratch.file("opt/tool/bin/x86_64/tool");
    scratch.file("opt/tool/tool");
    scratch.file("other/bin/tool");
    scratch.file("plain/notes");
    fs::create_directories(scratch.path() / "links");
    fs::create_symlink(scratch.path() / "opt/tool/bin/tool", scratch.path() / "links/tool");

    std::optional<std::string> searchPath;
    if (row.searchPath)
        searchPath = replaceScratch(*row.searchPath, root);
    const EnvironmentOverride path("PATH", searchPath);
    const std::string startPath = replaceScratch(row.startPath, root);

    ::testing::internal::CaptureStderr();
    const std::string found = utils::detectInstallationDirectory(startPath);
    const std::string message = ::testing::internal::GetCapturedStderr();

    EXPECT_EQ(found, row.expected ? root + "/" + *row.expected : std::string());
    EXPECT_EQ(message, row.message ? notFoundMessage : std::string());
}

INSTANTIATE_TEST_SUITE_P(Cases, InstallationDirectory,
    ::testing::Values(InstallationCase { "InBin", "@/opt/tool/bin/tool", "", "opt/tool", false },
        InstallationCase { "BelowBin", "@/opt/tool/bin/x86_64/tool", "", "opt/tool", false },
        InstallationCase { "WithoutBin", "@/opt/tool/tool", "", "opt/tool", false },
        InstallationCase { "ThroughALink", "@/links/tool", "", "opt/tool", false },
        InstallationCase { "Dotted", "@/opt/tool/bin/../tool", "", "opt/tool", false },
        InstallationCase { "SecondPathEntry", "tool", "@/missing:@/plain:@/other/bin:@/opt/tool/bin", "other", false },
        InstallationCase { "FirstPathEntry", "tool", "@/opt/tool/bin:@/other/bin", "opt/tool", false },
        // Only existence is asked of a "PATH" match, not whether it runs.
        InstallationCase { "PlainFileInPath", "notes", "@/opt/tool/bin:@/plain", "plain", false },
        InstallationCase { "NotInPath", "tool", "@/missing:@/plain", std::nullopt, true },
        InstallationCase { "NoPath", "tool", std::nullopt, std::nullopt, true },
        // A path with a directory part is never looked up in "PATH".
        InstallationCase { "MissingWithDirectory", "nowhere/tool", "@/opt/tool/bin", std::nullopt, true },
        InstallationCase { "Empty", "", "@/opt/tool/bin", std::nullopt, true },
        // Right below the root directory: nothing is left, and that is no error.
        InstallationCase { "BelowTheRoot", "/tmp", "", std::nullopt, false }),
    [](const ::testing::TestParamInfo<InstallationCase>& info) { return std::string(info.param.name); });

TEST(ProcessEnvironment, SetEnvironmentVariableReportsFailure)
{
    const char* name = "ORVANE_UTILS_TEST_VARIABLE";
    const EnvironmentOverride clean(name, std::nullopt);
    EXPECT_FALSE(utils::setEnvironmentVariable(name, "first", 0));
    EXPECT_STREQ(std::getenv(name), "first");
    EXPECT_FALSE(utils::setEnvironmentVariable(name, "second", 0));
    EXPECT_STREQ(std::getenv(name), "first");
    EXPECT_FALSE(utils::setEnvironmentVariable(name, "third", 1));
    EXPECT_STREQ(std::getenv(name), "third");
    EXPECT_TRUE(utils::setEnvironmentVariable("BAD=NAME", "x", 1));
    EXPECT_TRUE(utils::setEnvironmentVariable("", "x", 1));
}
