// Plot agents: the value range they paint, the labels of the value axis,
// the polylines of lines, steps and stacked bands, and what they draw.

#include "display/shared/LinePlotAgent.h"
#include "display/shared/StackedAreaPlotAgent.h"

#include "src/shared/trace/TraceTestSupport.h"
#include "support/MessageLog.h"

#include <QImage>
#include <QPainter>

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace {

constexpr double nan = std::numeric_limits<double>::quiet_NaN();
constexpr double inf = std::numeric_limits<double>::infinity();

// A white image and a painter on it, with an axis rectangle that leaves no
// room for a message.
class PlotCanvas {
public:
    PlotCanvas(int width, int height)
        : image(width, height, QImage::Format_ARGB32)
    {
        image.fill(Qt::white);
        painter.begin(&image);
    }
    ~PlotCanvas()
    {
        if (painter.isActive())
            painter.end();
    }
    QRect axis() const { return QRect(0, 0, image.width(), image.height()); }

    QImage image;
    QPainter painter;
};

TEST(PlotAgentTest, RangeIsNormalisedBeforePainting)
{
    const struct {
        double minimum, maximum, shownMinimum, shownMaximum;
    } cases[] = {
        { 5, 5, 0, 5 },
        { 0, 0, 0, 1 },
        { 7, 3, 3, 7 },
        { -4, -4, 0, -4 },
        { -2, 8, -2, 8 },
    };
    for (const auto& c : cases) {
        PlotCanvas canvas(100, 100);
        PlotAgent agent(nullptr, nullptr);
        ASSERT_TRUE(agent.begin(&canvas.painter, 100, 100, canvas.axis(), false, c.minimum, c.maximum));
        agent.end();
        // [-4, -4] keeps its maximum and takes 0 as minimum: the range
        // then runs downwards, which begin leaves as asked.
        EXPECT_EQ(agent.minimum(), c.shownMinimum) << c.minimum << " " << c.maximum;
        EXPECT_EQ(agent.maximum(), c.shownMaximum) << c.minimum << " " << c.maximum;
    }
}

TEST(PlotAgentTest, AxisLabelsFollowTheAxisHeight)
{
    const struct {
        int height;
        int most;
    } cases[] = { { 300, 40 }, { 205, 40 }, { 204, 40 }, { 100, 20 }, { 40, 8 }, { 4, 1 } };
    for (const auto& c : cases) {
        PlotCanvas canvas(200, c.height);
        PlotAgent agent(nullptr, nullptr);
        // Axis from 0 to height - 1; begin moves its top by half a font.
        ASSERT_TRUE(agent.begin(&canvas.painter, 200, c.height, canvas.axis(), false, 0.0, 1000.0));
        agent.end();
        const int span = agent.axisRect().bottom() - agent.axisRect().top();
        EXPECT_LE(agent.labels().size(), c.most) << c.height;
        // Each label stands where its value lies on the axis, upwards.
        double previous = -1.0;
        for (const auto& label : agent.labels()) {
            bool ok = false;
            const double value = label.text.toDouble(&ok);
            if (!ok)
                continue; // prefixed labels ("1k") are checked elsewhere
            EXPECT_EQ(label.position, static_cast<int>((span + 1) * value / 1000.0)) << c.height;
            EXPECT_GT(label.position, previous);
            previous = label.position;
        }
    }
}

TEST(PlotAgentTest, LabelTextsOfKnownRanges)
{
    // One prefix for the whole axis, chosen by the scale.
    const struct {
        double minimum, maximum;
        QStringList texts;
    } cases[] = {
        { 0.0, 100.0, { "0", "20", "40", "60", "80", "100" } },
        { 0.0, 0.001, { "0 µ", "200 µ", "400 µ", "600 µ", "800 µ", "1,000 µ" } },
        { 0.0, 5e6, { "0 M", "1 M", "2 M", "3 M", "4 M", "5 M" } },
    };
    for (const auto& c : cases) {
        PlotCanvas canvas(200, 120);
        PlotAgent agent(nullptr, nullptr);
        ASSERT_TRUE(agent.begin(&canvas.painter, 200, 120, canvas.axis(), false, c.minimum, c.maximum));
        agent.end();
        QStringList texts;
        for (const auto& label : agent.labels())
            texts << label.text;
        EXPECT_EQ(texts, c.texts) << c.maximum;
    }
}

TEST(PlotAgentTest, UnusableSpansGiveOneZeroLabel)
{
    for (const double maximum : { inf, std::numeric_limits<double>::max() }) {
        PlotCanvas canvas(100, 100);
        PlotAgent agent(nullptr, nullptr);
        ASSERT_TRUE(agent.begin(&canvas.painter, 100, 100, canvas.axis(), false, -maximum, maximum));
        agent.end();
        ASSERT_EQ(agent.labels().size(), 1) << maximum;
        EXPECT_EQ(agent.labels().front().text, "0");
        EXPECT_EQ(agent.labels().front().position, 0);
    }
}

TEST(PlotAgentTest, TickLoopEndsWhereTheStepIsAbsorbed)
{
    for (const double base : { 1e17, 1e300, -1e17 }) {
        PlotCanvas canvas(100, 300);
        PlotAgent agent(nullptr, nullptr);
        ASSERT_TRUE(agent.begin(&canvas.painter, 100, 300, canvas.axis(), false, base, base + 1.0));
        agent.end();
        EXPECT_LE(agent.labels().size(), 1000) << base;
    }
}

TEST(PlotAgentTest, LabelsWiderThanTheAxisAreDropped)
{
    PlotCanvas canvas(100, 100);
    PlotAgent agent(nullptr, nullptr);
    // An axis whose bottom lies above the width of a "0".
    ASSERT_TRUE(agent.begin(&canvas.painter, 100, 100, QRect(0, -20, 100, 20), false, 0.0, 0.0));
    agent.end();
    EXPECT_TRUE(agent.labels().isEmpty());
}

TEST(PlotAgentTest, LabelsAreLaidOutAgainOnlyWhenSomethingChanged)
{
    tracetest::TraceWorld world;
    PlotCanvas canvas(100, 100);
    PlotAgent agent(&world.application, nullptr);
    const auto paint = [&](double maximum, bool message, int bottom) {
        agent.begin(&canvas.painter, 100, 100, QRect(QPoint(0, 0), QPoint(99, bottom)), message, 0.0, maximum);
        const bool dirty = agent.labelsDirty();
        agent.end();
        return dirty;
    };
    paint(10.0, false, 99);
    EXPECT_FALSE(agent.labelsDirty());
    agent.begin(&canvas.painter, 100, 100, QRect(QPoint(0, 0), QPoint(99, 99)), false, 0.0, 10.0);
    EXPECT_FALSE(agent.labelsDirty());
    agent.end();
    QFont bigger = world.application.chartAppearanceFont().font;
    bigger.setPointSize(bigger.pointSize() + 4);
    world.application.setChartAppearanceFont(bigger);
    EXPECT_TRUE(agent.labelsDirty());
    paint(10.0, false, 99);
    EXPECT_FALSE(agent.labelsDirty());
    paint(20.0, false, 99);
    paint(20.0, true, 99);
    paint(20.0, true, 80);
    EXPECT_FALSE(agent.labelsDirty());
}

TEST(PlotAgentTest, ToPixelRoundsAndSaturates)
{
    const struct {
        double value;
        int pixel;
    } cases[] = {
        { 0.4, 0 },
        { 0.5, 1 },
        { -0.5, -1 },
        { -2.6, -3 },
        { 1e12, 2147483646 },
        { -1e12, -2147483647 },
        { inf, 2147483646 },
        { -inf, -2147483647 },
        { nan, 0 },
    };
    for (const auto& c : cases)
        EXPECT_EQ(PlotAgent::toPixel(c.value), c.pixel) << c.value;
}

TEST(PlotAgentTest, ValueForPixelTurnsRowsIntoNiceValues)
{
    PlotCanvas canvas(100, 100);
    PlotAgent agent(nullptr, nullptr);
    ASSERT_TRUE(agent.begin(&canvas.painter, 100, 100, QRect(0, 0, 100, 100), false, 0.0, 1000.0));
    agent.end();
    const QRect axis = agent.axisRect();
    EXPECT_EQ(agent.valueForPixel(axis.top() - 1), 1000.0);
    EXPECT_EQ(agent.valueForPixel(axis.bottom() + 2), 0.0);
    const double rows = axis.bottom() - axis.top() + 1;
    for (int y = axis.top(); y <= axis.bottom(); y += 7) {
        const double lo = (axis.top() + rows - (y + 1)) * 1000.0 / rows;
        const double hi = (axis.top() + rows - y) * 1000.0 / rows;
        const double value = agent.valueForPixel(y);
        EXPECT_GE(value, lo) << y;
        EXPECT_LE(value, hi) << y;
        // Nice: a whole number of tens, at most.
        EXPECT_EQ(std::fmod(value, 1.0), 0.0) << y << " " << value;
    }
}

TEST(PlotAgentTest, NaNValuesLieOnTheBottomLine)
{
    PlotCanvas canvas(100, 100);
    PlotAgent agent(nullptr, nullptr);
    agent.begin(&canvas.painter, 100, 100, canvas.axis(), false, -3.0, 9.0);
    EXPECT_EQ(agent.convertNaNValues({ 1.0, nan, 9.0 }), (QList<double> { 1.0, -3.0, 9.0 }));
    agent.end();
}

// An agent whose value pixels are easy to follow: [0, 100] over an axis
// 101 pixels high, so that value v lies v pixels above the origin.
class LinePlotAgentTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        const int half = agent.fontMetrics().height() / 2;
        ASSERT_TRUE(
            agent.begin(&canvas.painter, 200, 200, QRect(QPoint(0, 10 - half), QPoint(199, 110)), false, 0.0, 100.0));
        ASSERT_EQ(agent.valuePixel(100.0), -100);
    }
    void TearDown() override
    {
        if (agent.painter())
            agent.end();
    }

    PlotCanvas canvas { 200, 200 };
    LinePlotAgent agent { nullptr, nullptr };
};

TEST_F(LinePlotAgentTest, PolylinesOfEachLineType)
{
    const QVector<int> positions { 0, 10, 20 };
    const QVector<double> values { 10.0, 50.0, 30.0 };
    const PlotAgent::PolylineParameters params { 2.0, false, 5, 0, 0 };
    const struct {
        LinePlotAgent::LineType type;
        QPolygon expected;
    } cases[] = {
        { LinePlotAgent::Straight, QPolygon({ { 5, 0 }, { 5, -10 }, { 25, -50 }, { 45, -30 } }) },
        { LinePlotAgent::StepAtStart,
            QPolygon({ { 5, 0 }, { 5, -10 }, { 5, -50 }, { 25, -50 }, { 25, -30 }, { 45, -30 } }) },
        { LinePlotAgent::StepAtEnd,
            QPolygon({ { 5, 0 }, { 5, -10 }, { 25, -10 }, { 25, -50 }, { 45, -50 }, { 45, -30 } }) },
    };
    for (const auto& c : cases)
        EXPECT_EQ(agent.getPolylineFromValues(positions, values, params, c.type), c.expected) << c.type;
}

TEST_F(LinePlotAgentTest, PolylineEdgeCases)
{
    const PlotAgent::PolylineParameters plain { 1.0, false, 0, 0, 0 };
    const PlotAgent::PolylineParameters smooth { 1.0, true, 0, 0, 0 };
    // A step that starts right of 0 rises from the left edge.
    EXPECT_EQ(agent.getPolylineFromValues({ 4, 6 }, { 20.0, 20.0 }, plain, LinePlotAgent::StepAtStart),
        QPolygon({ { 0, 0 }, { 0, -20 }, { 4, -20 }, { 6, -20 } }));
    // Adjacent pixels, antialiased: diagonals instead of stairs.
    EXPECT_EQ(agent.getPolylineFromValues({ 0, 1, 2 }, { 0.0, 40.0, 10.0 }, smooth, LinePlotAgent::StepAtStart),
        QPolygon({ { 0, 0 }, { 1, -40 }, { 2, -10 } }));
    // One value: from the base row up to it.
    EXPECT_EQ(agent.getPolylineFromValues({ 3 }, { 70.0 }, plain, LinePlotAgent::Straight),
        QPolygon({ { 3, 0 }, { 3, -70 } }));
    // NaN on the bottom line; duplicates removed.
    EXPECT_EQ(agent.getPolylineFromValues({ 0, 5 }, { nan, nan }, plain, LinePlotAgent::Straight),
        QPolygon({ { 0, 0 }, { 5, 0 } }));
    EXPECT_TRUE(agent.getPolylineFromValues({}, {}, plain, LinePlotAgent::Straight).isEmpty());
}

TEST_F(LinePlotAgentTest, MismatchedListsGiveNoPolylineAndSaySo)
{
    testsupport::MessageLog log({ QtDebugMsg });
    const PlotAgent::PolylineParameters plain { 1.0, false, 0, 0, 0 };
    EXPECT_TRUE(agent.getPolylineFromValues({ 0, 1 }, { 1.0, 2.0, 3.0 }, plain, LinePlotAgent::Straight).isEmpty());
    ASSERT_EQ(log.lines().size(), 1);
    EXPECT_TRUE(log.lines().front().contains("Need same amount of values ( 3 ) and positions ( 2 )!"))
        << log.lines().front().toStdString();
}

TEST_F(LinePlotAgentTest, LineIsDrawnAtItsValueRows)
{
    canvas.painter.setPen(QPen(Qt::red, 1));
    const PlotAgent::PolylineParameters plain { 1.0, false, 0, 0, 0 };
    agent.drawLine({ 25.0, 25.0, 75.0, 75.0 }, { 10, 60, 60, 150 }, plain, LinePlotAgent::Straight);
    agent.end();
    canvas.painter.end();
    const QPoint origin = agent.origin();
    const auto red = [&](int x, int y) { return canvas.image.pixelColor(origin.x() + x, origin.y() + y) == Qt::red; };
    for (int x : { 12, 30, 58 }) {
        EXPECT_TRUE(red(x, -25)) << x;
        EXPECT_FALSE(red(x, -24)) << x;
        EXPECT_FALSE(red(x, -75)) << x;
    }
    for (int x : { 62, 100, 148 })
        EXPECT_TRUE(red(x, -75)) << x;
    // The rise at x = 60 and the columns recorded for the selection.
    EXPECT_TRUE(red(60, -50));
    ASSERT_TRUE(agent.columns().count(60));
    EXPECT_EQ(agent.columns().at(60), std::make_pair(-75, -25));
    // Nothing left of the first point: the line begins on the base row.
    EXPECT_FALSE(red(5, -25));
}

TEST_F(LinePlotAgentTest, AreaIsFilledDownToTheBaseRow)
{
    canvas.painter.setPen(Qt::NoPen);
    canvas.painter.setBrush(Qt::blue);
    const PlotAgent::PolylineParameters plain { 1.0, false, 0, 0, 0 };
    agent.drawArea({ 40.0, 40.0 }, { 20, 120 }, plain, LinePlotAgent::Straight);
    agent.end();
    canvas.painter.end();
    const QPoint origin = agent.origin();
    const auto blue = [&](int x, int y) { return canvas.image.pixelColor(origin.x() + x, origin.y() + y) == Qt::blue; };
    EXPECT_TRUE(blue(70, -1));
    EXPECT_TRUE(blue(70, -38));
    EXPECT_FALSE(blue(70, -45));
    EXPECT_FALSE(blue(10, -20));
    EXPECT_FALSE(blue(130, -20));
}

TEST(PlotAgentHiDpiTest, LinesLieAtTheirRowsAtDoubleDensity)
{
    // Painted in logical pixels on an image of twice the density.
    QImage image(400, 400, QImage::Format_ARGB32);
    image.setDevicePixelRatio(2.0);
    image.fill(Qt::white);
    QPainter painter(&image);
    LinePlotAgent agent(nullptr, nullptr);
    const int half = agent.fontMetrics().height() / 2;
    ASSERT_TRUE(agent.begin(&painter, 200, 200, QRect(QPoint(0, 10 - half), QPoint(199, 110)), false, 0.0, 100.0));
    painter.setPen(QPen(Qt::red, 1));
    agent.drawLine({ 30.0, 30.0 }, { 20, 180 }, { 1.0, false, 0, 0, 0 }, LinePlotAgent::Straight);
    const QPoint origin = agent.origin();
    agent.end();
    painter.end();
    const int row = 2 * (origin.y() - 30);
    EXPECT_EQ(image.pixelColor(200, row), QColor(Qt::red));
    EXPECT_EQ(image.pixelColor(200, row - 3), QColor(Qt::white));
    EXPECT_EQ(image.pixelColor(200, row + 3), QColor(Qt::white));
}

TEST(PlotAgentZeroLineTest, ZeroLineOnlyInsideTheRange)
{
    const struct {
        double minimum, maximum;
        bool drawn;
    } cases[] = { { -50, 50, true }, { 0, 100, true }, { 10, 100, false }, { -100, -10, false } };
    for (const auto& c : cases) {
        PlotCanvas canvas(100, 120);
        canvas.image.fill(Qt::white);
        PlotAgent agent(nullptr, nullptr);
        agent.setNoData(true);
        ASSERT_TRUE(agent.begin(&canvas.painter, 100, 120, canvas.axis(), false, c.minimum, c.maximum));
        agent.setNoData(true);
        agent.drawZeroLine();
        const int row = agent.origin().y() + agent.valuePixel(0.0);
        agent.end();
        canvas.painter.end();
        const bool dark = row >= 0 && row < 120 && canvas.image.pixelColor(50, row).lightness() < 128;
        EXPECT_EQ(dark, c.drawn) << c.minimum << " " << c.maximum;
    }
}

TEST(StackedAreaPlotAgentTest, StepsCoverEachSampleAndAreCut)
{
    PlotCanvas canvas(200, 120);
    StackedAreaPlotAgent agent(nullptr, nullptr);
    const int half = agent.fontMetrics().height() / 2;
    ASSERT_TRUE(
        agent.begin(&canvas.painter, 200, 120, QRect(QPoint(0, 10 - half), QPoint(199, 110)), false, 0.0, 100.0));
    const struct {
        PlotAgent::PolylineParameters params;
        QPolygon expected;
    } cases[] = {
        { { 10.0, false, 0, 0, 200 },
            QPolygon({ { 0, -10 }, { 10, -10 }, { 10, -20 }, { 20, -20 }, { 20, 0 }, { 30, 0 } }) },
        { { 10.0, true, 0, 0, 200 }, QPolygon({ { 0, -10 }, { 10, -20 }, { 20, 0 } }) },
        // Cut at xMax; the first sample starts left of 0 and is moved there.
        { { 10.0, false, -5, 0, 12 }, QPolygon({ { 0, -10 }, { 5, -10 }, { 5, -20 }, { 12, -20 } }) },
        // Samples that end left of xMin are left out.
        { { 10.0, false, 0, 15, 200 }, QPolygon({ { 10, -20 }, { 20, -20 }, { 20, 0 }, { 30, 0 } }) },
    };
    for (const auto& c : cases)
        EXPECT_EQ(agent.stepPolyline({ 10.0, 20.0, nan }, c.params), c.expected) << c.params.xOffset;
    agent.end();
}

} // namespace
