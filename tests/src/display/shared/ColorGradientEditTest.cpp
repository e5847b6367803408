// The colour gradient editor: how it normalises gradients, moves, adds and
// removes stops under the pointer, and what it paints.

#include "display/shared/ColorGradientEdit.h"

#include <QImage>
#include <QSignalSpy>
#include <QTest>

#include <gtest/gtest.h>

namespace {

const QColor red(Qt::red);
const QColor green(Qt::green);
const QColor blue(Qt::blue);
const QColor white(Qt::white);
const QColor black(Qt::black);

class ColorGradientEditTest : public ::testing::Test {
protected:
    ColorGradientEditTest()
    {
        edit.resize(214, 40);
        edit.setColorGradient({ { 0, red }, { 40, green }, { 50, green }, { 51, green }, { 100, blue } });
        changed.clear();
    }

    QPoint at(int position) const { return QPoint(ColorGradientEdit::markerX(position, edit.width()), 20); }
    void select(int position) { QTest::mouseClick(&edit, Qt::LeftButton, {}, at(position)); }

    ColorGradientEdit edit;
    QSignalSpy changed { &edit, &ColorGradientEdit::colorGradientChanged };
};

TEST(ColorGradientEdit, SetColorGradientAddsEndStopsAndDropsOutsideOnes)
{
    struct Row {
        const char* what;
        ColorGradient given;
        ColorGradient expected;
    };
    const std::vector<Row> rows {
        { "inner stops only", { { 25, red }, { 75, blue } }, { { 0, red }, { 25, red }, { 75, blue }, { 100, blue } } },
        // The new ends take their colours before the outside stops go.
        { "outside stops", { { -10, red }, { 50, green }, { 120, blue } },
            { { 0, red }, { 50, green }, { 100, green } } },
        { "empty", {}, { { 0, white }, { 100, black } } },
        { "complete", { { 0, green }, { 100, red } }, { { 0, green }, { 100, red } } },
    };
    for (const Row& row : rows) {
        ColorGradientEdit edit;
        edit.setColorGradient(row.given);
        EXPECT_EQ(edit.colorGradient(), row.expected) << row.what;
        EXPECT_TRUE(edit.colorGradient().count(edit.currentPosition())) << row.what;
    }
    ColorGradientEdit fresh;
    EXPECT_EQ(fresh.colorGradient(), (ColorGradient { { 0, white }, { 100, black } }));
}

TEST_F(ColorGradientEditTest, SettingTheSameGradientTwiceSignalsOnce)
{
    const ColorGradient gradient { { 0, red }, { 100, green } };
    edit.setColorGradient(gradient);
    edit.setColorGradient(gradient);
    EXPECT_EQ(changed.count(), 1);
    EXPECT_EQ(changed.last().at(0).value<ColorGradient>(), gradient);
}

TEST_F(ColorGradientEditTest, MovingSkipsOtherStopsAndNeverReachesTheEnds)
{
    struct Row {
        int target;
        int landsOn;
    };
    // From 40: across 50 and 51 to 52; onto 100 or beyond stays; left to 1.
    const std::vector<Row> rows { { 50, 52 }, { 100, 40 }, { 130, 40 }, { 0, 40 }, { -5, 40 }, { 1, 1 }, { 20, 20 } };
    for (const Row& row : rows) {
        edit.setColorGradient({ { 0, red }, { 40, green }, { 50, green }, { 51, green }, { 100, blue } });
        select(40);
        ASSERT_EQ(edit.currentPosition(), 40);
        edit.moveCurrentGradientPoint(row.target);
        EXPECT_EQ(edit.currentPosition(), row.landsOn) << row.target;
        EXPECT_EQ(edit.colorGradient().count(row.landsOn), 1u) << row.target;
        EXPECT_EQ(edit.colorGradient().size(), 5u) << row.target;
    }
}

TEST_F(ColorGradientEditTest, DraggingMovesInnerStopsOnly)
{
    QTest::mousePress(&edit, Qt::LeftButton, {}, at(40));
    QTest::mouseMove(&edit, at(30));
    QTest::mouseRelease(&edit, Qt::LeftButton, {}, at(30));
    EXPECT_EQ(edit.colorGradient().count(40), 0u);
    EXPECT_EQ(edit.colorGradient().at(30), green);
    EXPECT_EQ(edit.currentPosition(), 30);

    // A move onto another stop does nothing.
    QTest::mousePress(&edit, Qt::LeftButton, {}, at(30));
    QTest::mouseMove(&edit, at(50));
    QTest::mouseRelease(&edit, Qt::LeftButton, {}, at(50));
    EXPECT_EQ(edit.currentPosition(), 30);

    // The end stops are selected but not dragged.
    const ColorGradient before = edit.colorGradient();
    QTest::mousePress(&edit, Qt::LeftButton, {}, at(100));
    QTest::mouseMove(&edit, at(80));
    QTest::mouseRelease(&edit, Qt::LeftButton, {}, at(80));
    EXPECT_EQ(edit.currentPosition(), 100);
    EXPECT_EQ(edit.colorGradient(), before);
}

TEST_F(ColorGradientEditTest, EndStopsAreRecolouredButNeverRemoved)
{
    select(0);
    ASSERT_EQ(edit.currentPosition(), 0);
    edit.setGradientPoint(0, green);
    EXPECT_EQ(edit.colorGradient().at(0), green);
    QTest::mouseDClick(&edit, Qt::LeftButton, {}, at(0));
    EXPECT_EQ(edit.colorGradient().count(0), 1u);

    const int before = changed.count();
    edit.setGradientPoint(0, green);
    edit.setGradientPoint(101, red);
    edit.setGradientPoint(-1, red);
    EXPECT_EQ(changed.count(), before);
}

TEST_F(ColorGradientEditTest, DoubleClicksAddAndRemoveStops)
{
    // On the bar away from the selected stop: a stop in its colour.
    select(100);
    QTest::mouseDClick(&edit, Qt::LeftButton, {}, at(80));
    EXPECT_EQ(edit.colorGradient().at(80), blue);
    EXPECT_EQ(edit.currentPosition(), 80);

    // On an inner stop's marker: removed, the selection goes to 0. The
    // first click of a double click selects the stop.
    select(40);
    QTest::mouseDClick(&edit, Qt::LeftButton, {}, at(40));
    EXPECT_EQ(edit.colorGradient().count(40), 0u);
    EXPECT_EQ(edit.currentPosition(), 0);
}

TEST_F(ColorGradientEditTest, PaintsTheGradientAndMarksTheSelectedStop)
{
    edit.setColorGradient({ { 0, black }, { 100, white } });
    select(100);
    const QImage image = edit.grab().toImage();
    // The bar's middle: half-way grey.
    const QColor middle = image.pixelColor(edit.width() / 2, 30);
    EXPECT_NEAR(middle.red(), 128, 3);
    EXPECT_EQ(middle.red(), middle.blue());
    // The selected end marker is outlined in red, the other in the text colour.
    const int markerMiddle = 10 + (edit.height() - 10) / 2;
    EXPECT_EQ(image.pixelColor(edit.width() - 1, markerMiddle - 7), red);
    EXPECT_EQ(image.pixelColor(0, markerMiddle - 7), edit.palette().color(QPalette::Text));
}

} // namespace
