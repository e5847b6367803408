// The auto-hiding scroll bar, the column-hiding proxy and the scaled image
// label.

#include "widgets/CustomAutoHideScrollBar.h"
#include "widgets/ScaledImageLabel.h"
#include "widgets/SelectColumnsModel.h"

#include <gtest/gtest.h>

#include <QImage>
#include <QStandardItemModel>
#include <QTemporaryDir>
#include <QVBoxLayout>

namespace {

// What the bar draws over a white image, without a background of its own.
QImage paintedBar(CustomAutoHideScrollBar& bar)
{
    QImage image(bar.size(), QImage::Format_ARGB32);
    image.fill(Qt::white);
    bar.render(&image, QPoint(), QRegion(), QWidget::RenderFlags());
    return image;
}

bool allWhite(const QImage& image)
{
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            if (image.pixel(x, y) != qRgb(255, 255, 255))
                return false;
    return true;
}

// Rows of (name, count) with the names in column 0.
std::unique_ptr<QStandardItemModel> namesAndCounts(const std::vector<std::pair<QString, int>>& rows)
{
    auto model = std::make_unique<QStandardItemModel>(0, 2);
    for (const auto& [name, count] : rows) {
        auto* countItem = new QStandardItem;
        countItem->setData(count, Qt::DisplayRole);
        model->appendRow({ new QStandardItem(name), countItem });
    }
    return model;
}

QStringList column(const QAbstractItemModel& model, int c)
{
    QStringList values;
    for (int row = 0; row < model.rowCount(); ++row)
        values << model.index(row, c).data().toString();
    return values;
}

} // namespace

TEST(CustomAutoHideScrollBarTest, PaintsOnlyWhileItCanScrollAndKeepsItsPlace)
{
    QWidget window;
    auto* layout = new QVBoxLayout(&window);
    auto* bar = new CustomAutoHideScrollBar(&window);
    layout->addWidget(bar);
    window.resize(30, 200);
    window.show();
    EXPECT_EQ(bar->orientation(), Qt::Vertical);
    EXPECT_EQ(bar->minimum(), 0);
    EXPECT_EQ(bar->maximum(), 0);
    const QRect place = bar->geometry();
    EXPECT_TRUE(allWhite(paintedBar(*bar)));

    bar->setRange(0, 100);
    EXPECT_FALSE(allWhite(paintedBar(*bar)));
    EXPECT_TRUE(bar->isVisible());
    EXPECT_EQ(bar->geometry(), place);

    bar->setRange(0, 0);
    EXPECT_TRUE(allWhite(paintedBar(*bar)));
    EXPECT_TRUE(bar->isVisible());
    EXPECT_EQ(bar->geometry(), place);
}

TEST(SelectColumnsModelTest, HidesColumnsAndRowsByCellValues)
{
    auto source = namesAndCounts({ { "a", 5 }, { "b", 6 }, { "c", 5 } });
    SelectColumnsModel proxy;
    proxy.setSourceModel(source.get());
    EXPECT_EQ(proxy.columnCount(), 2);

    proxy.setHiddenColumns({ 0 });
    ASSERT_EQ(proxy.columnCount(), 1);
    EXPECT_EQ(proxy.index(0, 0).data().toInt(), 5);
    proxy.setHiddenColumns({});

    // The integer 5 in column 1 hides its rows; a column the model does not
    // have hides nothing.
    proxy.setExcludedValues({ { 1, { { Qt::DisplayRole, { QVariant(5) } } } },
        { 7, { { Qt::DisplayRole, { QVariant(), QVariant(6) } } } } });
    EXPECT_EQ(column(proxy, 0), QStringList { "b" });

    // Another role holds other values.
    proxy.setExcludedValues({ { 1, { { Qt::UserRole + 4, { QVariant(5) } } } } });
    EXPECT_EQ(proxy.rowCount(), 3);
}

TEST(SelectColumnsModelTest, SortsTextsNaturallyAndNumbersAsUsual)
{
    auto source = namesAndCounts({ { "rank 10", 30 }, { "rank 9", 4 }, { "rank 100", 200 } });
    SelectColumnsModel proxy;
    proxy.setSourceModel(source.get());

    proxy.sort(0);
    EXPECT_EQ(column(proxy, 0), (QStringList { "rank 9", "rank 10", "rank 100" }));
    proxy.sort(1);
    EXPECT_EQ(column(proxy, 0), (QStringList { "rank 9", "rank 10", "rank 100" }));
    proxy.sort(1, Qt::DescendingOrder);
    EXPECT_EQ(column(proxy, 0), (QStringList { "rank 100", "rank 10", "rank 9" }));

    proxy.setNaturalSort(false);
    proxy.sort(0);
    EXPECT_EQ(column(proxy, 0), (QStringList { "rank 10", "rank 100", "rank 9" }));

    proxy.setNaturalSort(true);
    proxy.setLessThan({});
    EXPECT_THROW(proxy.sort(0, Qt::DescendingOrder), std::bad_function_call);
}

TEST(SelectColumnsModelTest, LabelsRowsFromTheLabelColumn)
{
    auto source = namesAndCounts({ { "b", 1 }, { "a", 2 } });
    SelectColumnsModel proxy;
    proxy.setSourceModel(source.get());
    proxy.sort(0);
    // Without a label column, the source row's number.
    EXPECT_EQ(proxy.headerData(0, Qt::Vertical).toInt(), 2);

    proxy.setLabelColumn(0);
    EXPECT_EQ(proxy.headerData(0, Qt::Vertical).toString(), "a");
    EXPECT_EQ(proxy.headerData(1, Qt::Vertical).toString(), "b");
    proxy.setLabelColumn(5);
    EXPECT_EQ(proxy.headerData(0, Qt::Vertical).toInt(), 2);
}

TEST(ScaledImageLabelTest, ScalesTheImageIntoItsSize)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString file = dir.filePath("square.png");
    QImage square(200, 200, QImage::Format_ARGB32);
    square.fill(Qt::red);
    ASSERT_TRUE(square.save(file));

    ScaledImageLabel label(file);
    EXPECT_TRUE(label.hasHeightForWidth());
    EXPECT_EQ(label.heightForWidth(300), 300);
    EXPECT_EQ(label.sizePolicy().horizontalPolicy(), QSizePolicy::Ignored);
    label.resize(300, 100);
    label.show();
    const QPixmap shown = label.pixmap();
    EXPECT_EQ(shown.deviceIndependentSize().toSize(), QSize(100, 100));
    EXPECT_EQ(shown.devicePixelRatio(), label.devicePixelRatioF());

    ScaledImageLabel missing(dir.filePath("none.png"));
    missing.resize(50, 40);
    missing.show();
    EXPECT_FALSE(missing.hasHeightForWidth());
    EXPECT_EQ(missing.heightForWidth(300), 40);
    EXPECT_TRUE(missing.pixmap().isNull());
}
