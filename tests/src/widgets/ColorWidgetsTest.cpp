#include "widgets/ColorEditDelegate.h"
#include "widgets/ColorSwatch.h"
#include "widgets/TreeColorWidget.h"

#include <QApplication>
#include <QColorDialog>
#include <QDeadlineTimer>
#include <QImage>
#include <QMouseEvent>
#include <QPainter>
#include <QSignalSpy>
#include <QStandardItemModel>
#include <QTableView>
#include <QTest>
#include <QTimer>
#include <QTreeView>

#include <gtest/gtest.h>

#include <optional>

namespace {

const QColor red(255, 0, 0);
const QColor green(0, 200, 0);
const QColor blue(0, 0, 255);

bool isCheckerboard(QRgb pixel)
{
    const QColor c(pixel);
    return c.red() == c.green() && c.green() == c.blue() && (c.red() == 255 || c.red() == 204);
}

QImage grabImage(QWidget& widget)
{
    return widget.grab().toImage().convertToFormat(QImage::Format_RGB32);
}

// Answers the next colour dialog as soon as it is shown: chooses `choice`, or cancels without one.
class DialogAnswer : public QObject {
public:
    explicit DialogAnswer(std::optional<QColor> choice)
        : m_choice(choice)
    {
        m_timer.setInterval(5);
        QObject::connect(&m_timer, &QTimer::timeout, this, [this] { poll(); });
        m_timer.start();
    }
    bool answered() const { return m_answered; }
    QColor initialColor() const { return m_initial; }

private:
    void poll()
    {
        auto* dialog = qobject_cast<QColorDialog*>(QApplication::activeModalWidget());
        if (!dialog) {
            if (m_deadline.hasExpired())
                m_timer.stop();
            return;
        }
        m_timer.stop();
        m_answered = true;
        m_initial = dialog->currentColor();
        if (m_choice) {
            dialog->setCurrentColor(*m_choice);
            dialog->accept();
        } else {
            dialog->reject();
        }
    }

    std::optional<QColor> m_choice;
    QTimer m_timer;
    QDeadlineTimer m_deadline { 10000 };
    bool m_answered = false;
    QColor m_initial;
};

TEST(ColorWidgetsSwatchTest, TreeColorWidgetPaintTable)
{
    struct Case {
        QColor color;
        bool square;
        QSize size;
        QPoint probe;
        bool expectColor; // else the checkerboard or background
    };
    const Case cases[] = {
        { red, false, { 30, 20 }, { 15, 10 }, true },
        { QColor(0, 0, 255, 0), false, { 30, 20 }, { 15, 10 }, false }, // transparent: checkerboard alone
        { red, true, { 40, 20 }, { 12, 10 }, true }, // square swatch from x = 10
        { red, true, { 40, 20 }, { 5, 10 }, false },
        { red, true, { 40, 20 }, { 35, 10 }, false },
    };
    for (const Case& c : cases) {
        TreeColorWidget widget(c.color);
        widget.setSwatchStyle(c.square, false);
        widget.resize(c.size);
        const QImage image = grabImage(widget);
        const QRgb pixel = image.pixel(c.probe);
        if (c.expectColor)
            EXPECT_EQ(QColor(pixel), c.color) << c.probe.x();
        else
            EXPECT_NE(QColor(pixel), c.color) << c.probe.x();
        if (!c.square && c.color.alpha() == 0) {
            EXPECT_TRUE(isCheckerboard(pixel));
            EXPECT_EQ(QColor(image.pixel(1, 10)), widget.palette().color(QPalette::Text)); // the outline
        }
    }
}

TEST(ColorWidgetsSwatchTest, SquareSwatchIsCentred)
{
    TreeColorWidget widget(red);
    widget.setSwatchStyle(true, false);
    widget.resize(40, 20);
    const QImage image = grabImage(widget);
    int left = -1;
    int right = -1;
    for (int x = 0; x < 40; ++x) {
        if (image.pixel(x, 10) != widget.palette().color(QPalette::Window).rgb()) {
            if (left < 0)
                left = x;
            right = x;
        }
    }
    EXPECT_EQ(left, 10);
    EXPECT_EQ(right, 29); // corners (0, 0) and (side − 2, side − 2), outlined one pixel wide
    EXPECT_EQ(image.pixel(10, 10), red.lighter(125).rgb());
    EXPECT_EQ(image.pixel(15, 10), red.rgb());
}

TEST(ColorWidgetsSwatchTest, GradientSwatchShadesTheColour)
{
    QImage image(20, 20, QImage::Format_RGB32);
    image.fill(Qt::white);
    {
        QPainter painter(&image);
        drawColorSwatch(&painter, QBrush(blue), QSize(20, 20), true);
    }
    const QColor top(image.pixel(10, 1));
    const QColor lower(image.pixel(10, 15));
    EXPECT_GT(top.lightness(), lower.lightness());
    EXPECT_EQ(image.pixel(10, 19), blue.lighter(125).rgb()); // the outline
}

TEST(ColorWidgetsSwatchTest, TreeColorWidgetState)
{
    TreeColorWidget widget(red);
    EXPECT_EQ(widget.toolTip(), "Change Color...");
    EXPECT_EQ(widget.sizeHint(), QSize(0, 0));
    EXPECT_EQ(widget.minimumSize(), QSize(5, 5));
    widget.setColor(green);
    widget.setIndex(7);
    EXPECT_EQ(widget.color(), green);
    EXPECT_EQ(widget.initialColor(), red);
    EXPECT_EQ(widget.index(), 7);
    widget.setBrush(QBrush(blue));
    EXPECT_EQ(widget.color(), blue);
}

TEST(ColorWidgetsSwatchTest, ClicksTable)
{
    struct Case {
        Qt::MouseButton button;
        QPoint position;
        int clicks;
    };
    const Case cases[] = {
        { Qt::LeftButton, { 5, 5 }, 1 },
        { Qt::RightButton, { 5, 5 }, 0 },
        { Qt::LeftButton, { 50, 5 }, 0 }, // released after the pointer left
        { Qt::LeftButton, { -1, 5 }, 0 },
    };
    for (const Case& c : cases) {
        TreeColorWidget widget(red);
        widget.resize(20, 20);
        QSignalSpy clicked(&widget, &TreeColorWidget::clicked);
        QMouseEvent release(QEvent::MouseButtonRelease, QPointF(c.position), widget.mapToGlobal(QPointF(c.position)),
            c.button, Qt::NoButton, Qt::NoModifier);
        QApplication::sendEvent(&widget, &release);
        EXPECT_EQ(clicked.count(), c.clicks) << c.position.x();
        EXPECT_FALSE(release.isAccepted()); // the parent sees it too
    }
    TreeColorWidget widget(red);
    widget.resize(20, 20);
    QMouseEvent move(QEvent::MouseMove, QPointF(5, 5), widget.mapToGlobal(QPointF(5, 5)), Qt::NoButton, Qt::NoButton,
        Qt::NoModifier);
    QApplication::sendEvent(&widget, &move);
    EXPECT_EQ(widget.cursor().shape(), Qt::PointingHandCursor);
}

// A table of names (column 0) and colours (column 1); column 2 holds colours under another delegate.
struct ColorTable {
    QStandardItemModel model { 4, 3 };
    QTableView view;
    ColorEditDelegate* delegate;

    ColorTable()
    {
        for (int row = 0; row < 4; ++row) {
            model.setData(model.index(row, 0), QString("name %1").arg(row));
            model.setData(model.index(row, 1), red, Qt::ForegroundRole);
            model.setData(model.index(row, 2), red, Qt::ForegroundRole);
        }
        view.setModel(&model);
        view.resize(400, 300);
        delegate = new ColorEditDelegate(&view, { 1 });
        view.show();
        view.setSelectionMode(QAbstractItemView::ExtendedSelection);
    }
    QColor color(int row, int column) const
    {
        return model.index(row, column).data(Qt::ForegroundRole).value<QColor>();
    }
    bool release(const QModelIndex& index)
    {
        const QPoint at = view.visualRect(index).center();
        QMouseEvent event(QEvent::MouseButtonRelease, QPointF(at), view.viewport()->mapToGlobal(QPointF(at)),
            Qt::LeftButton, Qt::NoButton, Qt::NoModifier);
        QStyleOptionViewItem option;
        return delegate->editorEvent(&event, &model, option, index);
    }
    void move(const QModelIndex& index)
    {
        const QPoint at = view.visualRect(index).center();
        QMouseEvent event(QEvent::MouseMove, QPointF(at), view.viewport()->mapToGlobal(QPointF(at)), Qt::NoButton,
            Qt::NoButton, Qt::NoModifier);
        QApplication::sendEvent(view.viewport(), &event);
    }
};

TEST(ColorWidgetsDelegateTest, InstalledOnItsColumns)
{
    ColorTable t;
    EXPECT_EQ(t.view.itemDelegateForColumn(1), t.delegate);
    EXPECT_NE(t.view.itemDelegateForColumn(0), t.delegate);
    EXPECT_EQ(t.delegate->parent(), &t.view);
    EXPECT_EQ(t.delegate->sizeHint({}, t.model.index(0, 1)), QSize(5, 5));
    EXPECT_THROW(ColorEditDelegate(nullptr, { 0 }), std::invalid_argument);
}

TEST(ColorWidgetsDelegateTest, PaintsSwatchesOverTheCheckerboard)
{
    ColorTable t;
    t.model.setData(t.model.index(1, 1), QColor(0, 0, 255, 0), Qt::ForegroundRole);
    t.view.setColumnWidth(1, 60);
    const QImage image = grabImage(*t.view.viewport());
    const QRect opaque = t.view.visualRect(t.model.index(0, 1));
    const QRect transparent = t.view.visualRect(t.model.index(1, 1));
    EXPECT_EQ(QColor(image.pixel(opaque.center())), red);
    EXPECT_TRUE(isCheckerboard(image.pixel(transparent.center())));
}

TEST(ColorWidgetsDelegateTest, EditingTable)
{
    struct Case {
        const char* name;
        std::optional<QColor> choice;
        std::vector<int> selectedRows; // of column 1
        bool selectOtherColumn;
        std::vector<QColor> column1;
    };
    const Case cases[] = {
        { "one cell", green, {}, false, { green, red, red, red } },
        { "cancelled", std::nullopt, {}, false, { red, red, red, red } },
        { "selected cells follow", green, { 0, 2, 3 }, true, { green, red, green, green } },
        { "alpha kept", QColor(0, 200, 0, 40), {}, false, { QColor(0, 200, 0, 40), red, red, red } },
    };
    for (const Case& c : cases) {
        ColorTable t;
        for (int row : c.selectedRows)
            t.view.selectionModel()->select(t.model.index(row, 1), QItemSelectionModel::Select);
        if (c.selectOtherColumn)
            t.view.selectionModel()->select(t.model.index(0, 2), QItemSelectionModel::Select);
        DialogAnswer answer(c.choice);
        EXPECT_TRUE(t.release(t.model.index(0, 1))) << c.name;
        EXPECT_TRUE(answer.answered()) << c.name;
        EXPECT_EQ(answer.initialColor(), red) << c.name;
        for (int row = 0; row < 4; ++row)
            EXPECT_EQ(t.color(row, 1), c.column1[std::size_t(row)]) << c.name << " row " << row;
        EXPECT_EQ(t.color(0, 2), red) << c.name;
    }
}

TEST(ColorWidgetsDelegateTest, OffersTheDefaultColourAndIgnoresOtherCells)
{
    ColorTable t;
    t.model.setData(t.model.index(2, 1), blue, ColorEditDelegate::DefaultColorRole);
    {
        DialogAnswer answer(std::nullopt);
        EXPECT_TRUE(t.release(t.model.index(2, 1)));
        EXPECT_EQ(QColorDialog::customColor(0), blue);
    }
    // A text cell and events other than a release are not handled.
    EXPECT_FALSE(t.release(t.model.index(0, 0)));
    QMouseEvent press(
        QEvent::MouseButtonPress, QPointF(1, 1), QPointF(1, 1), Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
    EXPECT_FALSE(t.delegate->editorEvent(&press, &t.model, QStyleOptionViewItem(), t.model.index(0, 1)));
}

TEST(ColorWidgetsDelegateTest, ClickInATreeEditsThroughTheView)
{
    QStandardItemModel model;
    auto* parent = new QStandardItem("group");
    auto* child = new QStandardItem;
    child->setData(red, Qt::ForegroundRole);
    parent->appendRow({ new QStandardItem("function"), child });
    model.appendRow({ parent, new QStandardItem });
    QTreeView view;
    view.setModel(&model);
    new ColorEditDelegate(&view, { 1 });
    view.expandAll();
    view.resize(400, 200);
    view.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&view));
    DialogAnswer answer(green);
    QTest::mouseClick(view.viewport(), Qt::LeftButton, {}, view.visualRect(child->index()).center());
    EXPECT_TRUE(answer.answered());
    EXPECT_EQ(child->data(Qt::ForegroundRole).value<QColor>(), green);
}

TEST(ColorWidgetsDelegateTest, CursorTable)
{
    struct Case {
        int row;
        int column;
        bool colourCell;
        Qt::CursorShape shape;
    };
    const Case cases[] = {
        { 0, 1, false, Qt::PointingHandCursor }, { 0, 0, false, Qt::ArrowCursor }, // a text column
        { 0, 2, false, Qt::ArrowCursor }, // colours under another delegate
        { 3, 1, true, Qt::ArrowCursor }, // a delegate column cell without a colour
    };
    for (const Case& c : cases) {
        ColorTable t;
        if (c.colourCell)
            t.model.setData(t.model.index(3, 1), QVariant(), Qt::ForegroundRole);
        t.move(t.model.index(0, 1));
        ASSERT_EQ(t.view.viewport()->cursor().shape(), Qt::PointingHandCursor);
        t.move(t.model.index(c.row, c.column));
        EXPECT_EQ(t.view.viewport()->cursor().shape(), c.shape) << c.row << "," << c.column;
        EXPECT_EQ(t.view.viewport()->testAttribute(Qt::WA_SetCursor), c.shape == Qt::PointingHandCursor);
    }
}

} // namespace
