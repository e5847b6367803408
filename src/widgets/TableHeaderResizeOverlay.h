#pragma once

#include "widgets/OverlayWidget.h"

#include <QBrush>
#include <QPen>
#include <QPointer>

class QMouseEvent;
class QTableView;

// Lets the user drag the inner edge of a table's horizontal header (its
// height) and vertical header (its width). The owner applies the reported
// sizes; events away from the edges reach the table unchanged.
class TableHeaderResizeOverlay : public OverlayWidget {
    Q_OBJECT
public:
    TableHeaderResizeOverlay(QTableView* table, bool horizontalResizable, bool verticalResizable);

    bool eventFilter(QObject* watched, QEvent* event) override;

signals:
    void horizontalHeaderHeightChanged(int newHeight);
    void verticalHeaderWidthChanged(int newWidth);
    void resizeHorizontalHeaderToContents();
    void resizeVerticalHeaderToContents();

protected:
    void mouseMoveEvent(QMouseEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    void installFilters();
    void resetState();
    void updateCursor();
    bool isHorizontalHeaderOnTop() const;
    bool isVerticalHeaderOnLeft() const;
    int horizontalInnerEdge() const;
    int horizontalOuterEdge() const;
    int verticalInnerEdge() const;
    int verticalOuterEdge() const;
    QPen linePen() const;

    QPen m_pen;
    QBrush m_brush;
    QPointer<QTableView> m_table;
    bool m_horizontalResizable = false;
    bool m_verticalResizable = false;
    bool m_horizontalHover = false;
    bool m_verticalHover = false;
    bool m_dragging = false;
    int m_dragY = 0;
    int m_dragX = 0;
};
