// Fitting a label font into a row height, and the label column header of a
// summary chart's column model.

#include "display/shared/Miscellaneous.h"
#include "display/shared/SummaryLabelColumn.h"

#include "support/MessageLog.h"

#include <QFontMetrics>
#include <QStandardItemModel>

#include <gtest/gtest.h>

#include <functional>
#include <optional>

namespace {

QFont pointFont(int size)
{
    QFont font;
    font.setPointSize(size);
    return font;
}

QFont pixelFont(int size)
{
    QFont font;
    font.setPixelSize(size);
    return font;
}

} // namespace

TEST(FontClampingTest, SizeFollowsTheMeasuredHeight)
{
    struct Case {
        const char* what;
        QFont font;
        unsigned int minHeight;
        unsigned int maxHeight;
        miscellaneous::FontHeight height;
        int pointSize;
        int pixelSize;
    };
    const auto sizeOf = [](const QFont& f) { return f.pointSize() >= 0 ? f.pointSize() : f.pixelSize(); };
    const auto sevenAbove = [=](const QFont& f) { return sizeOf(f) + 7; };
    const Case cases[] = {
        { "fits already", pointFont(8), 1, 15, sevenAbove, 8, -1 },
        { "12 points of height 19 shrink to 8", pointFont(12), 1, 15, sevenAbove, 8, -1 },
        { "never below size 1", pointFont(12), 1, 3, sevenAbove, 1, -1 },
        { "a pixel-size font changes its pixel size", pixelFont(30), 1, 20, sevenAbove, -1, 13 },
        { "height 0 grows to 1", pointFont(2), 1, 10, [=](const QFont& f) { return sizeOf(f) < 5 ? 0 : 1; }, 5, -1 },
        { "metrics that stay 0 stop at the size limit", pointFont(2), 1, 10, [](const QFont&) { return 0; },
            miscellaneous::largestClampedFontSize, -1 },
        { "max below min changes nothing", pointFont(12), 1, 0, sevenAbove, 12, -1 },
    };
    for (const Case& c : cases) {
        QFont font = c.font;
        miscellaneous::clampFontSize(font, c.minHeight, c.maxHeight, c.height);
        EXPECT_EQ(font.pointSize(), c.pointSize) << c.what;
        EXPECT_EQ(font.pixelSize(), c.pixelSize) << c.what;
    }
}

TEST(FontClampingTest, RealFontShrinksIntoTheRow)
{
    for (const QFont& start : { pointFont(40), pixelFont(60) }) {
        QFont font = start;
        miscellaneous::clampFontSize(font, 1, 15);
        EXPECT_LE(QFontMetrics(font).height(), 15);
        EXPECT_GE(QFontMetrics(font).height(), 1);
        EXPECT_EQ(font.pointSize() < 0, start.pointSize() < 0) << "the size kind is kept";
    }
}

TEST(FontClampingTest, AnEmptyRangeIsReported)
{
    testsupport::MessageLog log;
    QFont font = pointFont(12);
    miscellaneous::clampFontSize(font, 1, 0);
    EXPECT_EQ(font.pointSize(), 12);
    EXPECT_TRUE(log.lines().contains(QStringLiteral("minHeight <= maxHeight fails")))
        << log.lines().join('\n').toStdString();
}

TEST(FontClampingTest, LabelColumnHeaderIsTheFirstKeyColumnsText)
{
    struct Case {
        const char* what;
        std::vector<QVariant> kinds;
        std::optional<QString> header;
    };
    const Case cases[] = {
        { "no key column", { 0, 1, 2 }, std::nullopt },
        { "the key column", { 0, 6, 2 }, QStringLiteral("column 1") },
        { "the first of two", { 6, 6 }, QStringLiteral("column 0") },
        { "a kind given as text", { QStringLiteral("x"), QStringLiteral("6") }, QStringLiteral("column 1") },
        { "no columns", {}, std::nullopt },
    };
    for (const Case& c : cases) {
        QStandardItemModel model(1, static_cast<int>(c.kinds.size()));
        for (int column = 0; column < model.columnCount(); ++column) {
            model.setHeaderData(column, Qt::Horizontal, QStringLiteral("column %1").arg(column), Qt::DisplayRole);
            model.setHeaderData(column, Qt::Horizontal, c.kinds[column], summaryColumnKindRole);
        }
        const QVariant header = labelColumnHeader(&model);
        if (!c.header)
            EXPECT_FALSE(header.isValid()) << c.what;
        else
            EXPECT_EQ(header.toString(), *c.header) << c.what;
    }
    EXPECT_FALSE(labelColumnHeader(nullptr).isValid());
}
