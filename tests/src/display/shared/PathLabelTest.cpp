// The path label: a path too wide for its label first loses what it shares
// with the other paths at its beginning, then at its end, then is elided in
// the middle; the widths come from the label font's metrics.

#include "display/shared/PathLabel.h"

#include <QApplication>
#include <QFontMetrics>
#include <QImage>

#include <gtest/gtest.h>

namespace {

const QString ellipsis(QChar(0x2026));

class PathLabelTest : public ::testing::Test {
protected:
    QFont font = QApplication::font();
    QFontMetrics metrics { font };

    int advance(const QString& text) const { return metrics.horizontalAdvance(text); }
    QString shortened(const QString& path, const QStringList& paths, int width) const
    {
        return PathLabel::shortenedText(path, paths, metrics, width);
    }
};

TEST_F(PathLabelTest, SharedPartsGoFirstThenTheRestIsElidedInTheMiddle)
{
    const QString run1 = QStringLiteral("/data/run1/trace.otf2");
    const QString run2 = QStringLiteral("/data/run2/trace.otf2");
    const QString log = QStringLiteral("/data/run1/trace.log");
    // Each width is one pixel more than the expected text needs: the first
    // candidate that fits is the expected one, every earlier one is wider.
    const struct {
        const char* what;
        QString path;
        QStringList paths;
        QString expected;
    } cases[] = {
        { "leading part partly dropped", run1, { run1, run2 }, ellipsis + "n1/trace.otf2" },
        { "whole leading part dropped", run1, { run1, run2 }, ellipsis + "1/trace.otf2" },
        { "then the trailing part", run1, { run1, run2 }, ellipsis + "1/trace" + ellipsis },
        { "narrowest before eliding", run1, { run1, run2 }, ellipsis + "1" + ellipsis },
        { "only its own path", run1, { run1 }, ellipsis + "otf2" },
        { "no other paths", run1, {}, ellipsis + "otf2" },
        { "another path is a prefix", run1, { run1, QStringLiteral("/data/run1/trace") }, ellipsis + ".otf2" },
        { "the end differs", run1, { run1, log }, ellipsis + "otf2" },
        { "the start differs", log, { QStringLiteral("/home/run1/trace.log"), log },
            ellipsis + "data/run1/trace" + ellipsis },
    };
    for (const auto& c : cases) {
        EXPECT_EQ(shortened(c.path, c.paths, advance(c.expected) + 1), c.expected) << c.what;
    }
}

TEST_F(PathLabelTest, WholePathOnlyWhenStrictlyNarrowerThanTheLabel)
{
    const QString path = QStringLiteral("/data/run1/trace.otf2");
    const QStringList paths { path, QStringLiteral("/data/run2/trace.otf2") };
    EXPECT_EQ(shortened(path, paths, advance(path) + 1), path);
    const QString exact = shortened(path, paths, advance(path));
    EXPECT_NE(exact, path);
    EXPECT_TRUE(exact.startsWith(ellipsis)) << exact.toStdString();
    EXPECT_LT(advance(exact), advance(path));
    for (int width : { 0, -5 })
        EXPECT_EQ(shortened(path, paths, width), QString()) << width;
}

TEST_F(PathLabelTest, PathsWithNothingSharedAreElidedByWidth)
{
    const QString path = QStringLiteral("alpha/beginning/middle/one.otf2");
    const QStringList paths { path, QStringLiteral("zeta/two.log") };
    for (int width : { advance(path) / 2, advance(path) / 3, 40 }) {
        const QString text = shortened(path, paths, width);
        EXPECT_EQ(text, metrics.elidedText(path, Qt::ElideMiddle, width)) << width;
        EXPECT_LE(advance(text), width) << width;
        EXPECT_TRUE(text.contains(ellipsis)) << width;
    }
    // Past the narrowest shortened form only middle elision is left.
    const QString run1 = QStringLiteral("/data/run1/trace.otf2");
    const QString narrowest = ellipsis + "1" + ellipsis;
    const int tight = advance(narrowest) - 1;
    EXPECT_EQ(shortened(run1, { run1, QStringLiteral("/data/run2/trace.otf2") }, tight),
        metrics.elidedText(narrowest, Qt::ElideMiddle, tight));
}

TEST_F(PathLabelTest, MegabytePathsAreShortenedAndElided)
{
    const QString long1
        = QStringLiteral("/scratch/") + QString(1 << 20, QLatin1Char('a')) + QStringLiteral("/run1.otf2");
    const QString long2
        = QStringLiteral("/scratch/") + QString(1 << 20, QLatin1Char('a')) + QStringLiteral("/run2.otf2");
    const int width = 200;
    const QString shared = shortened(long1, { long1, long2 }, width);
    EXPECT_TRUE(shared.startsWith(ellipsis + "a"));
    EXPECT_TRUE(shared.endsWith(QStringLiteral("/run1.otf2")));
    EXPECT_LT(advance(shared), width);
    // Only as much of the shared part is dropped as needed.
    EXPECT_GE(advance(ellipsis + "a" + shared.mid(1)), width);

    const QString unrelated = shortened(long1, { long1, QStringLiteral("/other") }, width);
    EXPECT_TRUE(unrelated.contains(ellipsis));
    EXPECT_LE(advance(unrelated), width);
}

TEST_F(PathLabelTest, DrawsInTheWindowTextColourInsideItsContents)
{
    const QString path = QStringLiteral("/data/run1/trace.otf2");
    PathLabel label(path, { path, QStringLiteral("/data/run2/trace.otf2") });
    QPalette palette = label.palette();
    palette.setColor(QPalette::WindowText, QColor(255, 0, 0));
    label.setPalette(palette);
    label.setContentsMargins(7, 2, 7, 2);
    label.resize(advance(path) / 2 + 14, metrics.height() + 4);

    QImage image(label.size(), QImage::Format_ARGB32);
    image.fill(Qt::white);
    label.render(&image, {}, {}, QWidget::DrawChildren);
    const QString shown
        = PathLabel::shortenedText(path, label.allPaths(), label.fontMetrics(), label.contentsRect().width());
    ASSERT_LT(advance(shown), label.contentsRect().width());
    QRect painted;
    bool red = false;
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x) {
            const QColor pixel = image.pixelColor(x, y);
            if (pixel == Qt::white)
                continue;
            painted |= QRect(x, y, 1, 1);
            red = red || (pixel.red() > 200 && pixel.green() < 100 && pixel.blue() < 100);
        }
    }
    ASSERT_FALSE(painted.isEmpty());
    EXPECT_TRUE(red);
    EXPECT_GE(painted.left(), 7);
    EXPECT_LE(painted.left(), 7 + metrics.horizontalAdvance(ellipsis));
    EXPECT_LE(painted.right(), 7 + advance(shown) + 1);
}

} // namespace
