#include "shared/ClientConstants.h"

#include <QKeySequence>

#include <gtest/gtest.h>

namespace {

QString portable(QKeyCombination key)
{
    return QKeySequence(key).toString(QKeySequence::PortableText);
}

TEST(ClientConstants, Shortcuts)
{
    EXPECT_EQ(portable(resetZoomShortcut), "Ctrl+R");
    EXPECT_EQ(portable(resetVerticalZoomShortcut), "Ctrl+Shift+R");
    EXPECT_EQ(portable(findNextShortcut), "F3");
    EXPECT_EQ(portable(findPreviousShortcut), "Shift+F3");
    EXPECT_EQ(QKeySequence(resetZoomShortcut).count(), 1);
}

// Only a path with the dot before the letters is a comparison session.
TEST(ClientConstants, ComparisonExtensionHasTheDot)
{
    EXPECT_TRUE(QStringLiteral("/a/run.ocompare").endsWith(comparisonSessionExtension));
    EXPECT_FALSE(QStringLiteral("/a/runocompare").endsWith(comparisonSessionExtension));
}

TEST(ClientConstants, StatisticValueTypes)
{
    const std::array<int, 4> expected { 0, 2, 1, 3 };
    EXPECT_EQ(statisticValueTypes, expected);
}

TEST(ClientConstants, AcceleratorIdleMetricUnits)
{
    const std::map<QString, QString> expected {
        { "Accelerator Device Idle Percentage", "%" },
        { "Accelerator Device Idle Time", "seconds" },
    };
    EXPECT_EQ(acceleratorIdleMetricUnits(), expected);
    EXPECT_EQ(acceleratorIdleMetricUnits().begin()->first, "Accelerator Device Idle Percentage");
}

} // namespace
