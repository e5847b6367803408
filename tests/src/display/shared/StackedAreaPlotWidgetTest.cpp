// The stacked-area plot: where its bands lie, what a click selects, the
// orderings it offers and the data it copes with.

#include "display/shared/StackedAreaPlotWidget.h"
#include "display/shared/StackedAreaPlotAgent.h"

#include "src/shared/trace/TraceTestSupport.h"

#include <QSignalSpy>
#include <QTest>

#include <gtest/gtest.h>

#include <algorithm>

namespace {

class StackedPlotSettings : public SummaryTimelineBaseSettings {
public:
    QString title() const override { return QStringLiteral("Stacked"); }
    QString displayId() const override { return QStringLiteral("Stacked"); }
    QVariantHash defaultDisplayState() const override { return {}; }
};

StackedAreaPlotSeries series(QString name, QColor color, std::vector<double> values)
{
    return StackedAreaPlotSeries { std::move(name), color, std::move(values), 0.0 };
}

// A plot of 200 x 120 pixels without trace, shown range [0, 100], painted
// once so that its axis is laid out.
class StackedAreaPlotWidgetTest : public ::testing::Test {
protected:
    StackedAreaPlotWidgetTest()
    {
        settings.showStatusLine.setValue(false);
        settings.drawLines.setValue(false);
        plot.resize(200, 120);
        plot.setApplicationSettings(&world.application);
        plot.setMaximum(100.0);
    }

    void show(std::vector<StackedAreaPlotSeries> data, std::vector<size_t> order)
    {
        plot.setData(0.0, 1.0, std::move(data));
        plot.setDrawOrder(std::move(order));
        image = plot.grab().toImage();
    }
    // The row of a value, and the pixel there in the middle of a column.
    int rowOf(double value) const
    {
        const QRect axis = plot.agent()->axisRect();
        return axis.bottom() - static_cast<int>(value * axis.height() / 100.0);
    }
    QColor at(int column, double value) const
    {
        const int x = static_cast<int>((column + 0.5) * plot.columnWidth());
        return image.pixelColor(x, rowOf(value));
    }
    QPoint point(int column, double value) const
    {
        return { static_cast<int>((column + 0.5) * plot.columnWidth()), rowOf(value) };
    }

    tracetest::TraceWorld world;
    StackedPlotSettings settings;
    StackedAreaPlotWidget plot { &settings };
    QImage image;
};

TEST_F(StackedAreaPlotWidgetTest, BandsAreStackedInDrawOrder)
{
    show({ series({}, Qt::red, { 10, 20, 30, 40 }), series({}, Qt::blue, { 30, 30, 30, 30 }) }, { 0, 1 });
    EXPECT_EQ(at(0, 5), QColor(Qt::red));
    EXPECT_EQ(at(0, 25), QColor(Qt::blue));
    EXPECT_EQ(at(0, 45), QColor(Qt::white));
    EXPECT_EQ(at(3, 35), QColor(Qt::red));
    EXPECT_EQ(at(3, 65), QColor(Qt::blue));
    EXPECT_EQ(at(3, 75), QColor(Qt::white));
    // The other order puts blue at the bottom.
    show({ series({}, Qt::red, { 10, 20, 30, 40 }), series({}, Qt::blue, { 30, 30, 30, 30 }) }, { 1, 0 });
    EXPECT_EQ(at(0, 25), QColor(Qt::blue));
    EXPECT_EQ(at(0, 35), QColor(Qt::red));
    // Indices outside the series are skipped.
    show({ series({}, Qt::red, { 50, 50 }) }, { 7, 0 });
    EXPECT_EQ(at(1, 25), QColor(Qt::red));
    EXPECT_EQ(at(1, 75), QColor(Qt::white));
}

TEST_F(StackedAreaPlotWidgetTest, HitTestFindsTheBandUnderThePoint)
{
    show({ series("a", Qt::red, { 10, 20, 30, 40 }), series("b", Qt::blue, { 30, 30, 30, 30 }) }, { 0, 1 });
    const QRect axis = plot.agent()->axisRect();
    using Item = StackedAreaPlotWidget::Item;
    const struct {
        QPoint pos;
        std::optional<Item> item;
    } cases[] = {
        { point(0, 5), Item { 0, 0 } },
        { point(0, 25), Item { 1, 0 } },
        { point(0, 45), Item { -1, 0 } },
        { point(3, 38), Item { 0, 3 } },
        { point(3, 42), Item { 1, 3 } },
        { point(3, 68), Item { 1, 3 } },
        { point(3, 72), Item { -1, 3 } },
        // Above and below the axis: the column without a band.
        { QPoint(75, axis.top() - 1), Item { -1, 1 } },
        { QPoint(75, axis.bottom() + 1), Item { -1, 1 } },
        // Right of the last column.
        { QPoint(200, rowOf(5)), std::nullopt },
        { QPoint(-3, rowOf(5)), std::nullopt },
    };
    for (const auto& c : cases) {
        const auto item = plot.itemAt(c.pos);
        ASSERT_EQ(item.has_value(), c.item.has_value()) << c.pos.x() << "," << c.pos.y();
        if (item) {
            EXPECT_EQ(item->series, c.item->series) << c.pos.x() << "," << c.pos.y();
            EXPECT_EQ(item->column, c.item->column) << c.pos.x() << "," << c.pos.y();
        }
    }
}

TEST_F(StackedAreaPlotWidgetTest, ClicksSelectAndClearTheColumn)
{
    show({ series("a", Qt::red, { 10, 20, 30, 40 }) }, { 0 });
    QSignalSpy selected(&plot, &StackedAreaPlotWidget::itemSelected);
    QTest::mouseClick(&plot, Qt::LeftButton, {}, point(1, 5));
    ASSERT_EQ(selected.size(), 1);
    EXPECT_EQ(selected.at(0).at(0).value<StackedAreaPlotWidget::Item>(), (StackedAreaPlotWidget::Item { 0, 1 }));
    EXPECT_TRUE(plot.isSelectionActive());
    // Above the top band: still a selection, of the column alone.
    QTest::mouseClick(&plot, Qt::MiddleButton, {}, point(2, 90));
    ASSERT_EQ(selected.size(), 2);
    EXPECT_EQ(selected.at(1).at(0).value<StackedAreaPlotWidget::Item>(), (StackedAreaPlotWidget::Item { -1, 2 }));
    // The same item again is announced again.
    QTest::mouseClick(&plot, Qt::MiddleButton, {}, point(2, 90));
    EXPECT_EQ(selected.size(), 3);
    // The highlight lies over the selected column: the picture changes
    // there and nowhere else.
    const QImage highlighted = plot.grab().toImage();
    int left = plot.width();
    int right = -1;
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x) {
            if (highlighted.pixel(x, y) != image.pixel(x, y)) {
                left = std::min(left, x);
                right = std::max(right, x);
            }
        }
    }
    EXPECT_GE(left, static_cast<int>(2 * plot.columnWidth()) - 2);
    EXPECT_LE(right, static_cast<int>(3 * plot.columnWidth()) + 1);
    EXPECT_LT(left, right);

    QTest::mouseClick(&plot, Qt::RightButton, {}, point(1, 5));
    EXPECT_FALSE(plot.isSelectionActive());
    QTest::mouseClick(&plot, Qt::LeftButton, {}, point(1, 5));
    EXPECT_TRUE(plot.isSelectionActive());
    QTest::mouseClick(&plot, Qt::LeftButton, {}, QPoint(plot.width() + 5, 10));
    EXPECT_FALSE(plot.isSelectionActive());
    EXPECT_EQ(selected.size(), 4);
    // New data clears the selection.
    QTest::mouseClick(&plot, Qt::LeftButton, {}, point(1, 5));
    show({ series("a", Qt::red, { 1, 2 }) }, { 0 });
    EXPECT_FALSE(plot.isSelectionActive());
}

TEST_F(StackedAreaPlotWidgetTest, OrderingsOfTheSeries)
{
    show({ series("s10", Qt::red, { 5 }), series("s2", Qt::red, { 50 }), series("s1", Qt::red, { 20 }) }, {});
    const auto sorted = [&](SummaryTimelineBaseSettings::SortColumn column, Qt::SortOrder order) {
        StackedAreaPlotWidget::CompareLess less;
        EXPECT_TRUE(QMetaObject::invokeMethod(&plot, "getCompareLess", Qt::DirectConnection,
            Q_RETURN_ARG(StackedAreaPlotWidget::CompareLess, less),
            Q_ARG(SummaryTimelineBaseSettings::SortColumn, column), Q_ARG(Qt::SortOrder, order)));
        std::vector<size_t> indices { 0, 1, 2 };
        if (less)
            std::sort(indices.begin(), indices.end(), less);
        return indices;
    };
    using S = SummaryTimelineBaseSettings;
    const struct {
        S::SortColumn column;
        Qt::SortOrder order;
        std::vector<size_t> drawOrder;
    } cases[] = {
        // Bottom band first: descending by name puts the first name at the
        // bottom, descending by value the largest band on top.
        { S::ByName, Qt::DescendingOrder, { 2, 1, 0 } },
        { S::ByName, Qt::AscendingOrder, { 0, 1, 2 } },
        { S::ByValue, Qt::DescendingOrder, { 0, 2, 1 } },
        { S::ByValue, Qt::AscendingOrder, { 1, 2, 0 } },
        { static_cast<S::SortColumn>(3), Qt::AscendingOrder, { 0, 1, 2 } },
    };
    for (const auto& c : cases)
        EXPECT_EQ(sorted(c.column, c.order), c.drawOrder) << c.column << " " << c.order;
}

TEST_F(StackedAreaPlotWidgetTest, SetMaximumKeepsTheShownRangeInside)
{
    const struct {
        double maximum, lower, upper, newMaximum, shownLower, shownUpper;
    } cases[] = {
        { 200, 0, 100, 50, 0, 50 },
        { 200, 60, 100, 50, 0, 50 },
        { 200, 0, 200, 50, 0, 50 },
        { 200, 0, 200, 400, 0, 400 },
        { 200, 10, 100, 400, 10, 100 },
    };
    for (const auto& c : cases) {
        StackedAreaPlotWidget fresh(&settings);
        fresh.setMaximum(c.maximum);
        fresh.setShownRange(c.lower, c.upper);
        fresh.setMaximum(c.newMaximum);
        EXPECT_EQ(fresh.maximum(), c.newMaximum);
        EXPECT_EQ(fresh.shownLower(), c.shownLower) << c.lower << " " << c.upper;
        EXPECT_EQ(fresh.shownUpper(), c.shownUpper) << c.lower << " " << c.upper;
    }
}

TEST_F(StackedAreaPlotWidgetTest, ShorterSeriesArePaddedWithZeros)
{
    show({ series("a", Qt::red, { 10, 10, 10, 10 }), series("b", Qt::blue, { 40, 40 }) }, { 0, 1 });
    EXPECT_EQ(plot.series()[1].values, (std::vector<double> { 40, 40, 0, 0 }));
    EXPECT_EQ(plot.series()[1].total, 80.0);
    EXPECT_EQ(at(1, 30), QColor(Qt::blue));
    EXPECT_EQ(at(3, 30), QColor(Qt::white));
    EXPECT_EQ(at(3, 5), QColor(Qt::red));
}

TEST_F(StackedAreaPlotWidgetTest, DegenerateDataPaintsCalmly)
{
    // Zero totals: nothing but the background in the plot, no band hit.
    show({ series("zero", Qt::red, { 0, 0, 0 }), series("none", Qt::blue, { 0, 0, 0 }) }, { 0, 1 });
    EXPECT_EQ(at(1, 50), QColor(Qt::white));
    EXPECT_EQ(plot.itemAt(point(1, 50))->series, -1);
    // A zero time span: each sample one column wide from the left edge.
    plot.setData(5.0, 5.0, { series({}, Qt::red, { 50, 50, 50, 50 }) });
    plot.setDrawOrder({ 0 });
    image = plot.grab().toImage();
    EXPECT_EQ(at(0, 25), QColor(Qt::red));
    EXPECT_EQ(at(3, 25), QColor(Qt::red));
    // A name of a megabyte is elided, not measured into the painting.
    const QString huge(1 << 20, QChar('n'));
    show({ series(huge, Qt::yellow, { 90, 90, 90, 90 }) }, { 0 });
    EXPECT_EQ(at(0, 5), QColor(Qt::yellow));
    // No series at all.
    show({}, {});
    EXPECT_FALSE(plot.itemAt(point(0, 5)).has_value());
    EXPECT_EQ(plot.columnWidth(), 0.0);
}

TEST_F(StackedAreaPlotWidgetTest, BandNamesOnlyWhereTheyFit)
{
    const auto darkPixels = [&](double lowValue, double highValue) {
        int dark = 0;
        for (int y = rowOf(highValue); y <= rowOf(lowValue); ++y) {
            for (int x = 0; x < image.width(); ++x)
                dark += image.pixelColor(x, y).lightness() < 100 ? 1 : 0;
        }
        return dark;
    };
    show({ series("Band", Qt::yellow, { 90, 90, 90, 90 }) }, { 0 });
    EXPECT_GT(darkPixels(5, 85), 0);
    show({ series({}, Qt::yellow, { 90, 90, 90, 90 }) }, { 0 });
    EXPECT_EQ(darkPixels(5, 85), 0);
    // A band one cell wide: sample columns narrower than two text cells.
    const int side = plot.agent()->fontMetrics().height() + 1;
    plot.resize(side * 3 / 2, 120);
    show({ series("Band", Qt::yellow, { 90 }) }, { 0 });
    EXPECT_EQ(darkPixels(5, 85), 0);
}

} // namespace
