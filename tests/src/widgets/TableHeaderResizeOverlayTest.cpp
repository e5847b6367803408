// Overlays: following the parent's geometry, and dragging the inner edges of
// a table's headers to resize them.

#include "widgets/TableHeaderResizeOverlay.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QHeaderView>
#include <QMouseEvent>
#include <QSignalSpy>
#include <QStandardItemModel>
#include <QTableView>

#include <memory>
#include <vector>

namespace {

TEST(OverlayWidgetTest, FollowsParentAndStaysOnTop)
{
    QWidget parent;
    auto* overlay = new OverlayWidget(&parent);
    EXPECT_TRUE(overlay->testAttribute(Qt::WA_TransparentForMouseEvents));
    parent.resize(320, 200);
    parent.show();
    EXPECT_EQ(overlay->geometry(), QRect(0, 0, 320, 200));
    parent.resize(150, 90);
    EXPECT_EQ(overlay->size(), QSize(150, 90));
    auto* later = new QWidget(&parent);
    EXPECT_EQ(parent.children().last(), overlay);
    EXPECT_NE(later, nullptr);
}

struct HeaderTable {
    HeaderTable(bool horizontalResizable, bool verticalResizable)
        : model(5, 3)
    {
        table.setModel(&model);
        overlay = new TableHeaderResizeOverlay(&table, horizontalResizable, verticalResizable);
        table.resize(400, 300);
        table.show();
        QApplication::processEvents();
    }
    // Sends a mouse event at a point in table coordinates to the widget that
    // lies there; true when the overlay consumed it.
    bool send(QWidget* target, QEvent::Type type, QPoint tablePoint, Qt::MouseButton button = Qt::NoButton,
        Qt::MouseButtons buttons = Qt::NoButton)
    {
        const QPoint global = table.mapToGlobal(tablePoint);
        QMouseEvent event(type, QPointF(target->mapFromGlobal(global)), QPointF(global), button, buttons, {});
        return QApplication::sendEvent(target, &event);
    }
    int horizontalEdge() const { return table.horizontalHeader()->geometry().bottom(); }
    int verticalEdge() const { return table.verticalHeader()->geometry().right(); }
    QWidget* horizontal() { return table.horizontalHeader()->viewport(); }

    QStandardItemModel model;
    QTableView table;
    TableHeaderResizeOverlay* overlay = nullptr;
};

TEST(TableHeaderResizeOverlayTest, HoversOnlyNearResizableVisibleEdges)
{
    struct Row {
        const char* name;
        bool horizontalResizable;
        bool hideHeader;
        int distance;
        Qt::CursorShape cursor;
    };
    const std::vector<Row> rows {
        { "at the edge", true, false, 0, Qt::SplitVCursor },
        { "two pixels off", true, false, 2, Qt::SplitVCursor },
        { "three pixels off", true, false, 3, Qt::ArrowCursor },
        { "not resizable", false, false, 0, Qt::ArrowCursor },
        { "hidden header", true, true, 0, Qt::ArrowCursor },
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        HeaderTable fixture(row.horizontalResizable, false);
        if (row.hideHeader)
            fixture.table.horizontalHeader()->hide();
        const int edge = row.hideHeader ? fixture.table.viewport()->geometry().top() : fixture.horizontalEdge();
        fixture.send(fixture.table.viewport(), QEvent::MouseMove, QPoint(200, edge + row.distance));
        EXPECT_EQ(fixture.table.cursor().shape(), row.cursor);
    }
}

TEST(TableHeaderResizeOverlayTest, DraggingReportsNewSizes)
{
    HeaderTable fixture(true, true);
    QSignalSpy height(fixture.overlay, &TableHeaderResizeOverlay::horizontalHeaderHeightChanged);
    QSignalSpy width(fixture.overlay, &TableHeaderResizeOverlay::verticalHeaderWidthChanged);
    const int top = fixture.table.horizontalHeader()->geometry().top();
    const int minimum = fixture.table.horizontalHeader()->minimumHeight();

    struct Row {
        int targetY;
        int reported;
    };
    for (const Row& row : std::vector<Row> { { top + 40, 40 }, { top - 20, minimum } }) {
        const QPoint edge(200, fixture.horizontalEdge());
        fixture.send(fixture.horizontal(), QEvent::MouseMove, edge);
        EXPECT_TRUE(fixture.send(fixture.horizontal(), QEvent::MouseButtonPress, edge, Qt::LeftButton, Qt::LeftButton));
        fixture.send(fixture.horizontal(), QEvent::MouseMove, QPoint(200, row.targetY), Qt::NoButton, Qt::LeftButton);
        fixture.send(fixture.horizontal(), QEvent::MouseButtonRelease, QPoint(200, row.targetY), Qt::LeftButton);
        ASSERT_FALSE(height.isEmpty());
        EXPECT_EQ(height.takeLast().at(0).toInt(), row.reported);
        EXPECT_EQ(fixture.table.cursor().shape(), Qt::ArrowCursor);
    }

    const QPoint edge(fixture.verticalEdge(), 150);
    const int left = fixture.table.verticalHeader()->geometry().left();
    fixture.send(fixture.table.viewport(), QEvent::MouseMove, edge);
    EXPECT_EQ(fixture.table.cursor().shape(), Qt::SplitHCursor);
    fixture.send(fixture.table.viewport(), QEvent::MouseButtonPress, edge, Qt::LeftButton, Qt::LeftButton);
    fixture.send(fixture.table.viewport(), QEvent::MouseMove, QPoint(left + 70, 150), Qt::NoButton, Qt::LeftButton);
    fixture.send(fixture.table.viewport(), QEvent::MouseButtonRelease, QPoint(left + 70, 150), Qt::LeftButton);
    ASSERT_EQ(width.count(), 1);
    EXPECT_EQ(width.at(0).at(0).toInt(), 70);
}

TEST(TableHeaderResizeOverlayTest, OtherButtonsAndDoubleClicks)
{
    HeaderTable fixture(true, true);
    QSignalSpy height(fixture.overlay, &TableHeaderResizeOverlay::horizontalHeaderHeightChanged);
    QSignalSpy toContents(fixture.overlay, &TableHeaderResizeOverlay::resizeHorizontalHeaderToContents);
    const QPoint edge(200, fixture.horizontalEdge());

    struct Row {
        Qt::MouseButton button;
        Qt::MouseButtons buttons;
    };
    for (const Row& row : std::vector<Row> {
             { Qt::RightButton, Qt::RightButton }, { Qt::LeftButton, Qt::LeftButton | Qt::RightButton } }) {
        fixture.send(fixture.horizontal(), QEvent::MouseMove, edge);
        fixture.send(fixture.horizontal(), QEvent::MouseButtonPress, edge, row.button, row.buttons);
        fixture.send(fixture.horizontal(), QEvent::MouseMove, edge + QPoint(0, 30), Qt::NoButton, row.buttons);
        fixture.send(fixture.horizontal(), QEvent::MouseButtonRelease, edge + QPoint(0, 30), row.button);
    }
    EXPECT_TRUE(height.isEmpty());

    fixture.send(fixture.horizontal(), QEvent::MouseMove, edge);
    fixture.send(fixture.horizontal(), QEvent::MouseButtonDblClick, edge, Qt::LeftButton, Qt::LeftButton);
    EXPECT_EQ(toContents.count(), 1);

    // Far from the edges the table gets its clicks.
    const QRect cell = fixture.table.visualRect(fixture.model.index(2, 1));
    const QPoint inTable = fixture.table.viewport()->mapTo(&fixture.table, cell.center());
    fixture.send(fixture.table.viewport(), QEvent::MouseButtonPress, inTable, Qt::LeftButton, Qt::LeftButton);
    fixture.send(fixture.table.viewport(), QEvent::MouseButtonRelease, inTable, Qt::LeftButton);
    EXPECT_EQ(fixture.table.currentIndex(), fixture.model.index(2, 1));
}

} // namespace
