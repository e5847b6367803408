#include "settings/DefaultGroupColors.h"
#include "settings/FilterSettings.h"
#include "settings/LocalSettingsStore.h"
#include "settings/SettingsFile.h"

#include <gtest/gtest.h>

#include <set>

using groupcolors::defaultGroupColors;

namespace {

TEST(SettingsConstants, DefaultGroupColours)
{
    const QColor blue(0, 0, 255);
    const QColor red(255, 0, 0);
    const QColor io(248, 240, 16);
    const std::map<QString, QColor> expected {
        { "Monitor", blue },
        { "CUDA_FLUSH", blue },
        { "OPENCL_FLUSH", blue },
        { "QZ_API", blue },
        { "QX_API", blue },
        { "Application", QColor(25, 155, 0) },
        { "User Instrumentation", QColor(170, 242, 0) },
        { "LIBC", red },
        { "IO", io },
        { "I/O", io },
        { "LIBC-I/O", io },
        { "POSIX_IO", io },
        { "POSIX_IO_API", io },
        { "NetCDF", QColor(255, 213, 0) },
        { "NetCDF_API", QColor(255, 213, 0) },
        { "MPI", red },
        { "MPI Management", red },
        { "MPI Synchronization", red },
        { "MPI Point-to-point Communication", red },
        { "MPI Collective Communication", red },
        { "MPI One-sided Communication", red },
        { "MPI I/O", red },
        { "MPI-I/O", red },
        { "MPI_IO", red },
        { "MPI Request Handling", red },
        { "QZ_CUDA", QColor(0, 180, 130) },
        { "QX_CUDA", QColor(0, 180, 130) },
        { "CUDA_KERNEL", QColor(0, 130, 180) },
        { "CUDA", QColor(0, 180, 180) },
        { "CUDA_API", QColor(0, 180, 180) },
        { "CUDA_SYNC", QColor(255, 140, 0) },
        { "CUDA_IDLE", QColor(255, 220, 0) },
        { "OMP_PARALLEL", QColor(139, 69, 19) },
        { "OPENCL_SYNC", QColor(255, 140, 0) },
        { "OMP", QColor(165, 42, 42) },
        { "OMP_API", QColor(165, 42, 42) },
        { "OMP_TASK", QColor(205, 51, 51) },
        { "OMP_LOOP", QColor(255, 69, 0) },
        { "OMP_WORKSHARE", QColor(238, 118, 33) },
        { "OMP_SYNC", QColor(0, 205, 205) },
        { "OMP_TARGET_SYNC", QColor(0, 205, 205) },
        { "SHMEM", QColor(255, 69, 0) },
        { "shmem.h", QColor(255, 69, 0) },
    };
    EXPECT_EQ(defaultGroupColors(), expected);
    EXPECT_EQ(groupcolors::ioGroupColor(), io);
    for (const auto& [name, color] : defaultGroupColors()) {
        EXPECT_EQ(color.alpha(), 255) << name.toStdString();
    }
}

// Exact names only: no case folding, no trimming.
TEST(SettingsConstants, GroupNamesMatchExactly)
{
    EXPECT_FALSE(defaultGroupColors().contains("mpi"));
    EXPECT_FALSE(defaultGroupColors().contains("MPI "));
    EXPECT_FALSE(defaultGroupColors().contains("Shmem.h"));
}

TEST(SettingsConstants, RuleTestOrder)
{
    using F = FilterSettings;
    const std::vector<int> order(F::ruleTestOrder.begin(), F::ruleTestOrder.end());
    const std::vector<int> expected { 8, 9, 2, 3, 4, 5, 0, 1, 6, 7, 10, 11, 12 };
    EXPECT_EQ(order, expected);
    const QStringList texts { "is in list", "is not in list", "contains", "does not contain", "is equal to",
        "is not equal to", "is greater than", "is less than", "begins with", "ends with", "is in range",
        "is not in range", "matches expression" };
    for (std::size_t i = 0; i < F::ruleTestOrder.size(); ++i) {
        EXPECT_EQ(F::ruleTestText(F::ruleTestOrder[i]), texts[int(i)]);
    }
    // Every negation follows the test it negates.
    for (std::size_t i = 0; i < F::ruleTestOrder.size(); ++i) {
        if (F::isNegatedRuleTest(F::ruleTestOrder[i])) {
            ASSERT_GT(i, 0u);
            EXPECT_TRUE(F::isPositiveRuleTest(F::ruleTestOrder[i - 1]));
        }
    }
    const std::set<int> positive(F::positiveRuleTests.begin(), F::positiveRuleTests.end());
    const std::set<int> negated(F::negatedRuleTests.begin(), F::negatedRuleTests.end());
    EXPECT_EQ(positive, (std::set<int> { 0, 1, 2, 4, 6, 7, 8, 10, 12 }));
    EXPECT_EQ(negated, (std::set<int> { 3, 5, 9, 11 }));
}

TEST(SettingsConstants, SettingsFileNames)
{
    EXPECT_STREQ(SettingsFile::extension, "osettings");
    EXPECT_EQ(QString::fromLatin1(SettingsFile::fileDialogFilter).arg(QLatin1String(SettingsFile::extension)),
        "Orvane preferences (*.osettings);;All files (*)");
    EXPECT_STREQ(LocalSettingsStore::settingsSubPath, "Orvane/Orvane/");
    EXPECT_TRUE(LocalSettingsStore::defaultDirectory().endsWith("/Orvane/Orvane/"));
    EXPECT_STREQ(LocalSettingsStore::defaultSettingsName, "default");
}

} // namespace
