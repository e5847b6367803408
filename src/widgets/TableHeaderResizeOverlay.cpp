#include "widgets/TableHeaderResizeOverlay.h"

#include <QHeaderView>
#include <QMouseEvent>
#include <QPainter>
#include <QTableView>

#include <cstdlib>

namespace {

// Lower bound first; when the bounds cross, the upper bound wins.
int clampToEdges(int value, int low, int high)
{
    if (value < low)
        value = low;
    if (value > high)
        value = high;
    return value;
}

bool isMouseEvent(QEvent::Type type)
{
    return type == QEvent::MouseButtonPress || type == QEvent::MouseButtonRelease || type == QEvent::MouseButtonDblClick
        || type == QEvent::MouseMove;
}

} // namespace

TableHeaderResizeOverlay::TableHeaderResizeOverlay(QTableView* table, bool horizontalResizable, bool verticalResizable)
    : OverlayWidget(table)
    , m_pen(QBrush(Qt::black), 3, Qt::SolidLine, Qt::SquareCap, Qt::BevelJoin)
    , m_brush(QColor(100, 100, 100, 96), Qt::SolidPattern)
    , m_table(table)
    , m_horizontalResizable(horizontalResizable)
    , m_verticalResizable(verticalResizable)
{
    installFilters();
}

void TableHeaderResizeOverlay::installFilters()
{
    if (!m_table)
        return;
    m_table->setMouseTracking(true);
    const QList<QWidget*> watched { m_table, m_table->viewport(), m_table->horizontalHeader(),
        m_table->horizontalHeader()->viewport(), m_table->verticalHeader(), m_table->verticalHeader()->viewport() };
    // Installing twice keeps one filter: Qt moves it to the front.
    for (QWidget* widget : watched)
        widget->installEventFilter(this);
}

bool TableHeaderResizeOverlay::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() == QEvent::ChildAdded)
        installFilters();
    auto* widget = qobject_cast<QWidget*>(watched);
    if (widget && isMouseEvent(event->type())) {
        auto* mouse = static_cast<QMouseEvent*>(event);
        const QPoint global = mouse->globalPosition().toPoint();
        const QPoint local = mapFromGlobal(widget->mapToGlobal(mouse->position().toPoint()));
        QMouseEvent forwarded(mouse->type(), QPointF(local), mouse->scenePosition().toPoint(), QPointF(global),
            mouse->button(), mouse->buttons(), mouse->modifiers());
        forwarded.setAccepted(false);
        switch (forwarded.type()) {
        case QEvent::MouseButtonPress:
            mousePressEvent(&forwarded);
            break;
        case QEvent::MouseButtonRelease:
            mouseReleaseEvent(&forwarded);
            break;
        case QEvent::MouseButtonDblClick:
            mouseDoubleClickEvent(&forwarded);
            break;
        default:
            mouseMoveEvent(&forwarded);
            break;
        }
        return forwarded.isAccepted();
    }
    if (event->type() == QEvent::Leave && !m_dragging) {
        m_verticalHover = false;
        updateCursor();
        update();
    }
    return false;
}

void TableHeaderResizeOverlay::mouseMoveEvent(QMouseEvent* event)
{
    if (!m_table)
        return event->ignore();
    const QPoint position = event->position().toPoint();
    const QRect viewport = m_table->viewport()->geometry();
    QHeaderView* horizontal = m_table->horizontalHeader();
    QHeaderView* vertical = m_table->verticalHeader();
    const int y = position.y();
    const int x = position.x();
    if (horizontal) {
        const int h = horizontal->minimumHeight();
        const QRect header = horizontal->geometry();
        m_dragY = isHorizontalHeaderOnTop() ? clampToEdges(y, header.top() + h, viewport.bottom() - h)
                                            : clampToEdges(y, viewport.top() + h, header.bottom() - h);
    }
    if (vertical) {
        const int w = vertical->minimumWidth();
        const int v = m_table->viewport()->minimumWidth();
        const QRect header = vertical->geometry();
        m_dragX = isVerticalHeaderOnLeft() ? clampToEdges(x, header.left() + w, viewport.right() - v)
                                           : clampToEdges(x, viewport.left() + v, header.right() - w);
    }
    if (m_dragging) {
        update();
        return event->accept();
    }
    if (event->buttons() != Qt::NoButton)
        return event->ignore();
    const int tolerance = (m_pen.width() + 1) / 2;
    if (m_horizontalResizable && horizontal && horizontal->isVisible()
        && std::abs(y - horizontalInnerEdge()) <= tolerance) {
        if (!m_horizontalHover) {
            m_horizontalHover = true;
            updateCursor();
            update();
        }
        return event->accept();
    }
    if (m_horizontalHover) {
        m_horizontalHover = false;
        updateCursor();
        update();
    }
    if (m_verticalResizable && vertical && vertical->isVisible() && std::abs(x - verticalInnerEdge()) <= tolerance) {
        if (!m_verticalHover) {
            m_verticalHover = true;
            updateCursor();
            update();
        }
        return event->accept();
    }
    if (m_verticalHover) {
        m_verticalHover = false;
        updateCursor();
        update();
    }
    event->ignore();
}

void TableHeaderResizeOverlay::mousePressEvent(QMouseEvent* event)
{
    const QPoint position = event->position().toPoint();
    const int tolerance = m_pen.width();
    if (event->buttons() == Qt::LeftButton
        && ((m_horizontalHover && std::abs(position.y() - horizontalInnerEdge()) <= tolerance)
            || (m_verticalHover && std::abs(position.x() - verticalInnerEdge()) <= tolerance))) {
        m_dragging = true;
        event->accept();
        update();
        return;
    }
    if (m_dragging) {
        resetState();
        return event->accept();
    }
    event->ignore();
}

void TableHeaderResizeOverlay::mouseReleaseEvent(QMouseEvent* event)
{
    if (!m_dragging)
        return event->ignore();
    if (event->buttons() == Qt::NoButton) {
        if (m_horizontalHover)
            emit horizontalHeaderHeightChanged(std::abs(horizontalOuterEdge() - m_dragY));
        if (m_verticalHover)
            emit verticalHeaderWidthChanged(std::abs(verticalOuterEdge() - m_dragX));
    }
    resetState();
    event->accept();
}

void TableHeaderResizeOverlay::mouseDoubleClickEvent(QMouseEvent* event)
{
    if (m_horizontalHover)
        emit resizeHorizontalHeaderToContents();
    else if (m_verticalHover)
        emit resizeVerticalHeaderToContents();
    else
        return event->ignore();
    resetState();
    event->accept();
}

void TableHeaderResizeOverlay::paintEvent(QPaintEvent*)
{
    if (!m_horizontalHover && !m_verticalHover)
        return;
    QPainter painter(this);
    painter.setPen(linePen());
    if (m_horizontalHover) {
        const int y = m_dragging ? m_dragY : horizontalInnerEdge();
        const int outer = horizontalOuterEdge();
        painter.fillRect(QRect(QPoint(0, std::min(outer, y)), QPoint(width(), std::max(outer, y))), m_brush);
        painter.drawLine(0, y, width(), y);
    }
    if (m_verticalHover) {
        const int x = m_dragging ? m_dragX : verticalInnerEdge();
        const int outer = verticalOuterEdge();
        painter.fillRect(QRect(QPoint(std::min(outer, x), 0), QPoint(std::max(outer, x), height())), m_brush);
        painter.drawLine(x, 0, x, height());
    }
}

void TableHeaderResizeOverlay::resetState()
{
    m_horizontalHover = false;
    m_verticalHover = false;
    m_dragging = false;
    updateCursor();
    update();
}

void TableHeaderResizeOverlay::updateCursor()
{
    if (!m_table)
        return;
    if (m_horizontalHover && m_verticalHover)
        m_table->setCursor(
            isHorizontalHeaderOnTop() == isVerticalHeaderOnLeft() ? Qt::SizeFDiagCursor : Qt::SizeBDiagCursor);
    else if (m_verticalHover)
        m_table->setCursor(Qt::SplitHCursor);
    else if (m_horizontalHover)
        m_table->setCursor(Qt::SplitVCursor);
    else
        m_table->unsetCursor();
}

bool TableHeaderResizeOverlay::isHorizontalHeaderOnTop() const
{
    return m_table->viewport()->geometry().top() >= m_table->horizontalHeader()->geometry().top();
}

bool TableHeaderResizeOverlay::isVerticalHeaderOnLeft() const
{
    return m_table->viewport()->geometry().left() >= m_table->verticalHeader()->geometry().left();
}

int TableHeaderResizeOverlay::horizontalInnerEdge() const
{
    const QRect header = m_table->horizontalHeader()->geometry();
    return isHorizontalHeaderOnTop() ? header.bottom() : header.top();
}

int TableHeaderResizeOverlay::horizontalOuterEdge() const
{
    const QRect header = m_table->horizontalHeader()->geometry();
    return isHorizontalHeaderOnTop() ? header.top() : header.bottom();
}

int TableHeaderResizeOverlay::verticalInnerEdge() const
{
    const QRect header = m_table->verticalHeader()->geometry();
    return isVerticalHeaderOnLeft() ? header.right() : header.left();
}

int TableHeaderResizeOverlay::verticalOuterEdge() const
{
    const QRect header = m_table->verticalHeader()->geometry();
    return isVerticalHeaderOnLeft() ? header.left() : header.right();
}

QPen TableHeaderResizeOverlay::linePen() const
{
    QPen pen(m_pen);
    pen.setColor(palette().color(QPalette::Text));
    return pen;
}
