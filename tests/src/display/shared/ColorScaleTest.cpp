// The colour scale legend: the value-to-colour lookup, the ticks, dragging
// the visible range, the value distribution and what the strip shows.

#include "display/shared/ColorScale.h"
#include "display/shared/InfoCustomEvent.h"
#include "display/shared/InfoText.h"
#include "display/shared/InfoValue.h"
#include "settings/ColorScaleSettings.h"

#include "src/shared/trace/TraceTestSupport.h"

#include <QSignalSpy>
#include <QTest>

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace {

constexpr double nan = std::numeric_limits<double>::quiet_NaN();
constexpr double inf = std::numeric_limits<double>::infinity();
const QColor blue(0, 0, 255);
const QColor green(0, 255, 0);
const QColor red(255, 0, 0);
const QColor belowColor(240, 240, 240);
const QColor aboveColor(205, 205, 205);
const QColor invalidColor(220, 220, 220);

// A horizontal scale over the data range 0 to 100 of a trace's default
// (blue to red) gradient.
class ColorScaleTest : public ::testing::Test {
protected:
    ColorScaleTest()
    {
        settings->setValueRange(0, 100);
        scale.resize(430, 60);
        scale.setTraceDb(trace.get());
        // The strip is laid out at the first resize event, sent on showing.
        scale.show();
    }
    ~ColorScaleTest() override { scale.setTraceDb(nullptr); }

    int stripY() const { return scale.barRect().top() + 2 + scale.barThickness() / 2; }
    QPoint atValue(double value) const
    {
        const double span = scale.valueRange().second - scale.valueRange().first;
        const int pixel = int(std::ceil((value - scale.valueRange().first) * scale.barRect().width() / span));
        return QPoint(scale.barRect().left() + pixel, stripY());
    }
    void drag(QPoint from, std::initializer_list<QPoint> path)
    {
        QTest::mouseMove(&scale, from);
        QTest::mousePress(&scale, Qt::LeftButton, {}, from);
        for (const QPoint& point : path)
            QTest::mouseMove(&scale, point);
        QTest::mouseRelease(&scale, Qt::LeftButton, {}, *(std::rbegin(path)));
    }
    void setRow(int row, const QVariant& value) { settings->setRowValue(row, value); }
    // The data's range, or a custom one that the scale then uses.
    void setRange(double minimum, double maximum, bool custom)
    {
        if (custom) {
            settings->setCustomMinMax(minimum, maximum);
            setRow(ColorScaleSettings::UseCustomRange, true);
        } else {
            setRow(ColorScaleSettings::UseCustomRange, false);
            settings->setValueRange(minimum, maximum);
        }
    }

    tracetest::TraceWorld world;
    std::shared_ptr<TraceDb> trace = world.open(tracetest::cannedContext(1e-6, 0.0, 1'000'000.0));
    std::unique_ptr<ColorScaleSettings> settings = std::make_unique<ColorScaleSettings>();
    ColorScale scale { Qt::Horizontal, settings.get() };
};

TEST_F(ColorScaleTest, DefaultRowsShowTheWholeValueRange)
{
    EXPECT_EQ(scale.valueRange(), ColorScale::Range(0.0, 100.0));
    EXPECT_EQ(scale.visibleRange(), scale.valueRange());
}

TEST_F(ColorScaleTest, ColorAtGivesEveryValueADefinedColour)
{
    settings->setCustomRange(25, 75);
    ASSERT_EQ(scale.visibleRange(), ColorScale::Range(25.0, 75.0));
    struct Row {
        double value;
        QColor expected;
    };
    const std::vector<Row> rows {
        { 25, blue },
        { 50, green },
        { 75, red },
        { 24.9, belowColor },
        { 75.1, aboveColor },
        { -inf, belowColor },
        { inf, aboveColor },
        { nan, invalidColor },
    };
    const auto colorizer = scale.getColorizer();
    for (const Row& row : rows) {
        EXPECT_EQ(scale.colorAt(row.value), row.expected) << row.value;
        EXPECT_EQ(colorizer(row.value), row.expected) << row.value;
    }
}

TEST_F(ColorScaleTest, ColorizerKeepsItsSnapshot)
{
    setRow(ColorScaleSettings::ColorGradientRow,
        ColorScaleSettings::gradientToVariant({ { 0, QColor(Qt::black) }, { 100, QColor(Qt::white) } }));
    settings->setCustomRange(0, 10);
    const auto colorizer = scale.getColorizer();
    EXPECT_EQ(colorizer(2.5), ColorScaleSettings::colorAt(scale.colorGradient(), 0.25));
    EXPECT_EQ(colorizer(-1), belowColor);
    EXPECT_EQ(colorizer(11), aboveColor);
    EXPECT_EQ(colorizer(nan), invalidColor);
    settings->setCustomRange(0, 50);
    setRow(ColorScaleSettings::ColorGradientRow, ColorScaleSettings::gradientToVariant({ { 0, red }, { 100, red } }));
    EXPECT_EQ(colorizer(2.5), QColor(64, 64, 64));
    EXPECT_EQ(scale.colorAt(2.5), red);
}

TEST(ColorScale, WithoutSettingsOrTraceColoursStayDefined)
{
    ColorScale scale(Qt::Vertical, nullptr);
    EXPECT_TRUE(scale.colorGradient().empty());
    for (const double value : { 0.0, 0.5, 1.0, -1.0, 2.0, nan, inf })
        EXPECT_TRUE(scale.colorAt(value).isValid()) << value;
    const QImage image = scale.grab().toImage();
    EXPECT_FALSE(image.isNull());
}

TEST_F(ColorScaleTest, AutomaticRangeIsRoundedToTicksAndCustomRangeIsNot)
{
    struct Row {
        const char* what;
        double minimum;
        double maximum;
        bool custom;
    };
    const std::vector<Row> rows {
        { "from zero", 0.0, 3.7, false },
        { "below zero", -0.3, 3.7, false },
        { "custom", -0.3, 3.7, true },
        { "large", 1e17, 1e17 + 4096, false },
    };
    for (const Row& row : rows) {
        setRange(row.minimum, row.maximum, row.custom);
        const auto [minimum, maximum] = scale.valueRange();
        if (row.custom) {
            EXPECT_EQ(minimum, row.minimum) << row.what;
            EXPECT_EQ(maximum, row.maximum) << row.what;
        } else {
            EXPECT_LE(minimum, row.minimum) << row.what;
            EXPECT_GE(maximum, row.maximum) << row.what;
            if (row.minimum >= 0)
                EXPECT_GE(minimum, 0.0) << row.what;
            else
                EXPECT_LT(minimum, row.minimum) << row.what;
        }
        ASSERT_FALSE(scale.ticks().isEmpty()) << row.what;
        for (int i = 1; i < scale.ticks().size(); ++i) {
            const ColorScaleTick& previous = scale.ticks().at(i - 1);
            EXPECT_LT(previous.position + previous.extent, scale.ticks().at(i).position) << row.what;
            EXPECT_LT(previous.tick, scale.ticks().at(i).tick) << row.what;
        }
        for (const ColorScaleTick& tick : scale.ticks()) {
            EXPECT_GE(tick.position, -scale.barRect().left()) << row.what;
            EXPECT_LE(tick.position + tick.extent, scale.width() - scale.barRect().left()) << row.what;
        }
    }
}

TEST_F(ColorScaleTest, HostileRangesEndWithDefinedColours)
{
    struct Row {
        const char* what;
        double minimum;
        double maximum;
        bool custom;
    };
    // Ranges whose steps vanish in the values' precision, infinite and NaN
    // bounds: every tick loop ends and every value keeps a colour.
    const std::vector<Row> rows {
        { "1e17 + 1", 1e17, 1e17 + 1, false },
        { "1e17 + 64", 1e17, 1e17 + 64, true },
        { "whole doubles", -1.7e308, 1.7e308, false },
        { "infinite", -inf, inf, true },
        { "reversed", inf, -inf, true },
        { "not a number", nan, 1, true },
    };
    for (const Row& row : rows) {
        setRange(row.minimum, row.maximum, row.custom);
        scale.grab();
        EXPECT_LE(scale.ticks().size(), 1000) << row.what;
        for (const double value : { row.minimum, row.maximum, 0.0, nan })
            EXPECT_TRUE(scale.colorAt(value).isValid()) << row.what;
    }
}

TEST_F(ColorScaleTest, DraggingAMarkerWritesTheSettingsOnceAndStopsBeforeTheOther)
{
    scale.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&scale));
    QSignalSpy changes(settings.get(), &ColorScaleSettings::change);
    const QPoint lower = atValue(0);
    const QPoint upper = atValue(100);
    drag(lower, { lower + QPoint(20, 0), lower + QPoint(60, 0), upper + QPoint(40, 0) });
    EXPECT_EQ(changes.count(), 1);
    const double pixel = scale.barRect().width() - 3;
    EXPECT_DOUBLE_EQ(scale.visibleRange().first, 100.0 * pixel / scale.barRect().width());
    EXPECT_EQ(settings->gradientRange(), scale.visibleRange());

    // Double click on the strip shows the whole range again.
    QTest::mouseMove(&scale, atValue(50));
    QTest::mouseDClick(&scale, Qt::LeftButton, {}, atValue(50));
    EXPECT_EQ(scale.visibleRange(), scale.valueRange());
}

TEST_F(ColorScaleTest, AHeldDragIsWrittenAfterAPause)
{
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&scale));
    QSignalSpy changes(settings.get(), &ColorScaleSettings::change);
    const QPoint upper = atValue(100);
    QTest::mouseMove(&scale, upper);
    QTest::mousePress(&scale, Qt::LeftButton, {}, upper);
    QTest::mouseMove(&scale, upper - QPoint(40, 0));
    QTest::mouseMove(&scale, upper - QPoint(80, 0));
    EXPECT_EQ(changes.count(), 0);
    ASSERT_TRUE(changes.wait(5 * ColorScale::updateDelay));
    EXPECT_EQ(changes.count(), 1);
    EXPECT_EQ(settings->gradientRange(), scale.visibleRange());
    EXPECT_LT(scale.visibleRange().second, 100.0);
    QTest::mouseRelease(&scale, Qt::LeftButton, {}, upper - QPoint(80, 0));
    EXPECT_EQ(changes.count(), 1);
}

TEST_F(ColorScaleTest, AClickWithoutMovingWritesNothing)
{
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&scale));
    QSignalSpy changes(settings.get(), &ColorScaleSettings::change);
    QTest::mouseMove(&scale, atValue(0));
    QTest::mouseClick(&scale, Qt::LeftButton, {}, atValue(0));
    QTest::mouseClick(&scale, Qt::LeftButton, {}, atValue(50));
    EXPECT_EQ(changes.count(), 0);
}

TEST_F(ColorScaleTest, MovingTheWholeRangeKeepsItsWidthAndStopsAtTheEnds)
{
    scale.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&scale));
    settings->setCustomRange(20, 40);
    const QPoint middle = atValue(30);
    drag(middle, { middle + QPoint(50, 0), middle + QPoint(2000, 0) });
    EXPECT_DOUBLE_EQ(scale.visibleRange().second, 100.0);
    EXPECT_DOUBLE_EQ(scale.visibleRange().second - scale.visibleRange().first, 20.0);
    EXPECT_EQ(settings->gradientRange(), scale.visibleRange());
}

TEST_F(ColorScaleTest, SettingsChangesWithoutTheDisplayRoleAreIgnored)
{
    settings->setData(settings->index(ColorScaleSettings::DefaultMaximum, 0), 50.0, Qt::EditRole);
    EXPECT_EQ(scale.valueRange(), ColorScale::Range(0.0, 100.0));
}

class ColorScaleDistributionTest : public ColorScaleTest {
protected:
    ColorScaleDistributionTest() { setRow(ColorScaleSettings::ShowHistogram, true); }
    QPoint atBar(int index) const
    {
        const QRect& rect = scale.bars().at(std::size_t(index)).rect;
        return QPoint(scale.barRect().left() + (rect.left() + rect.right()) / 2, scale.barRect().top() + 20);
    }
};

TEST_F(ColorScaleDistributionTest, OneBarOrNoneHidesTheDistribution)
{
    const int plainHeight = scale.minimumHeight();
    scale.setValueDistribution({ 0, 100 }, { 1, 2, 3, 4, 5, 6, 7, 8 });
    ASSERT_EQ(scale.bars().size(), 8u);
    EXPECT_TRUE(scale.showsValueDistribution());
    EXPECT_EQ(scale.minimumHeight(), plainHeight + 40);
    // The tallest bar fills the area.
    EXPECT_EQ(scale.bars().back().rect.top(), 0);

    scale.setValueDistribution({ 0, 1600 }, { 1, 2, 3, 4, 5, 6, 7, 8 });
    EXPECT_TRUE(scale.bars().empty());
    EXPECT_FALSE(scale.showsValueDistribution());
    EXPECT_EQ(scale.minimumHeight(), plainHeight);
}

TEST_F(ColorScaleDistributionTest, ClickOnABarNamesItsNumbers)
{
    scale.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&scale));
    scale.setValueDistribution({ 0, 100 }, { 1, 2, 3, 4, 5, 6, 7, 8 });
    ASSERT_EQ(scale.bars().size(), 8u);
    QList<InfoItem*> items;
    QObject::connect(&scale, &ColorScale::updateContext, &scale, [&](QList<InfoItem*> received) { items = received; });
    QTest::mouseMove(&scale, atBar(2));
    QTest::mouseClick(&scale, Qt::LeftButton, {}, atBar(2));
    ASSERT_EQ(items.size(), 5);
    EXPECT_EQ(scale.selectedBar(), 2);
    const auto* begin = qobject_cast<InfoValue*>(items[0]);
    ASSERT_TRUE(begin);
    EXPECT_EQ(begin->kind(), 22);
    EXPECT_DOUBLE_EQ(begin->value(), 25.0);
    EXPECT_DOUBLE_EQ(qobject_cast<InfoValue*>(items[1])->value(), 37.5);
    EXPECT_DOUBLE_EQ(qobject_cast<InfoValue*>(items[2])->value(), 3.0);
    EXPECT_EQ(qobject_cast<InfoText*>(items[3])->text(), "3 / 8");
    auto* apply = qobject_cast<InfoCustomEvent*>(items[4]);
    ASSERT_TRUE(apply);
    emit apply->itemClicked();
    EXPECT_EQ(settings->gradientRange(), std::make_pair(25.0, 37.5));
    qDeleteAll(items);

    // A double click on a bar zooms to it.
    QTest::mouseMove(&scale, atBar(5));
    QTest::mouseDClick(&scale, Qt::LeftButton, {}, atBar(5));
    EXPECT_EQ(settings->gradientRange(), std::make_pair(62.5, 75.0));
}

TEST_F(ColorScaleDistributionTest, AllZeroHistogramDrawsNoBars)
{
    scale.setValueDistribution({ 0, 100 }, { 0, 0, 0, 0, nan, -inf });
    ASSERT_EQ(scale.bars().size(), 6u);
    for (const DistributionBar& bar : scale.bars())
        EXPECT_LT(bar.rect.bottom(), bar.rect.top());
    const QImage image = scale.grab().toImage();
    const QColor background = image.pixelColor(1, 1);
    for (int x = scale.barRect().left() + 1; x < scale.barRect().right(); x += 7)
        EXPECT_EQ(image.pixelColor(x, scale.barRect().top() + 20), background) << x;
}

TEST_F(ColorScaleTest, LegendShowsGradientAndOutOfRangeColours)
{
    settings->setCustomRange(50, 100);
    const QImage image = scale.grab().toImage();
    const int y = stripY();
    const int left = scale.barRect().left();
    const int right = scale.barRect().right();
    // Left of the lower marker: the colour of the value minimum.
    EXPECT_EQ(image.pixelColor(left + 5, y), scale.colorAt(0));
    EXPECT_EQ(image.pixelColor(left + 5, y), belowColor);
    // The gradient starts at the marker and ends at the strip's end.
    const QColor start = image.pixelColor(atValue(50).x() + 2, y);
    EXPECT_GT(start.blue(), 200);
    EXPECT_LT(start.red(), 60);
    const QColor end = image.pixelColor(right - 2, y);
    EXPECT_GT(end.red(), 200);
    EXPECT_LT(end.blue(), 60);
}

TEST(ColorScale, UnboundScaleDrawsNothing)
{
    ColorScaleSettings settings;
    ColorScale scale(Qt::Horizontal, &settings);
    scale.resize(200, 60);
    QImage image(scale.size(), QImage::Format_ARGB32);
    image.fill(Qt::transparent);
    scale.render(&image, {}, {}, QWidget::RenderFlags());
    for (int x = 0; x < image.width(); x += 5)
        EXPECT_EQ(image.pixelColor(x, 10).alpha(), 0) << x;
}

} // namespace

namespace {

TEST_F(ColorScaleTest, VerticalLegendPutsLowValuesAtTheBottomAlsoAtDoubleDensity)
{
    ColorScale vertical(Qt::Vertical, settings.get());
    vertical.setTraceDb(trace.get());
    vertical.resize(120, 300);
    vertical.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&vertical));
    for (const qreal ratio : { 1.0, 2.0 }) {
        QImage image(vertical.size() * ratio, QImage::Format_ARGB32);
        image.setDevicePixelRatio(ratio);
        image.fill(Qt::white);
        vertical.render(&image);
        const int halfLabel = vertical.barThickness() / 2;
        // The strip's column: its left edge is barThickness + 2 from the right.
        const int x = int((vertical.width() - vertical.barThickness() / 2 - 2) * ratio);
        const QColor bottom = image.pixelColor(x, int((vertical.height() - halfLabel - 4) * ratio));
        const QColor top = image.pixelColor(x, int((halfLabel + 4) * ratio));
        EXPECT_GT(bottom.blue(), 200) << ratio;
        EXPECT_LT(bottom.red(), 60) << ratio;
        EXPECT_GT(top.red(), 200) << ratio;
        EXPECT_LT(top.blue(), 60) << ratio;
    }
    EXPECT_GE(vertical.minimumWidth(), vertical.maxLabelWidth() + vertical.barThickness() + 14);
    vertical.setTraceDb(nullptr);
}

} // namespace
