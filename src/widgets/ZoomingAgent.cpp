#include "widgets/ZoomingAgent.h"

#include "utils/Colors.h"

#include <QApplication>
#include <QFontMetrics>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>

#include <algorithm>
#include <cmath>
#include <cstdlib>

namespace {

bool knownMode(int mode)
{
    return mode >= ZoomingAgent::HorizontalZoom && mode <= ZoomingAgent::AutomaticZoom;
}

int buttonsOf(const QMouseEvent* event)
{
    return static_cast<int>(event->buttons().toInt());
}

bool passesThreshold(int distance)
{
    return std::abs(distance) > QApplication::startDragDistance();
}

} // namespace

ZoomingAgent::ZoomingAgent(int mode, int button, const ChartStyle* style)
    : m_mode(mode)
    , m_shiftMode(mode)
    , m_button(button)
{
    setDrawingStyle(style);
    cancelDrag();
}

void ZoomingAgent::setZoomMode(int mode)
{
    if (mode == m_mode)
        return;
    m_mode = mode;
    cancelDrag();
}

void ZoomingAgent::setArea(const QRect& area)
{
    if (area == m_area)
        return;
    m_area = area;
    cancelDrag();
}

void ZoomingAgent::setZoomRect(const QRect& rect)
{
    if (rect == m_zoomRect)
        return;
    emit repaint(m_zoomRect);
    m_zoomRect = rect;
    cancelDrag();
}

void ZoomingAgent::setDrawingStyle(const ChartStyle* style)
{
    if (!style) {
        m_style = &m_defaultStyle;
        return;
    }
    m_style = style;
    emit repaint(m_zoomRect);
}

void ZoomingAgent::cancelDrag()
{
    clearDrag();
    emit repaint(m_zoomRect);
}

void ZoomingAgent::setAspectRatio(double unitX, double unitY)
{
    m_aspectX = unitX;
    m_aspectY = unitY;
}

void ZoomingAgent::setRulerPoints(const QPoint& start, const QPoint& end)
{
    m_startPoint = start;
    m_currentPoint = end;
}

void ZoomingAgent::clearDrag()
{
    m_pressed = false;
    m_dragging = false;
    m_shiftPressed = false;
    m_startPoint = QPoint(0, 0);
    m_currentPoint = QPoint(0, 0);
}

QPoint ZoomingAgent::clampedIntoArea(const QPoint& point) const
{
    // Raised to the left and top edges first, then lowered to the others.
    int x = std::max(point.x(), m_area.left());
    x = std::min(x, m_area.right());
    int y = std::max(point.y(), m_area.top());
    y = std::min(y, m_area.bottom());
    return QPoint(x, y);
}

bool ZoomingAgent::verticalTowards(const QPoint& point) const
{
    return std::abs(point.x() - m_startPoint.x()) < std::abs(point.y() - m_startPoint.y());
}

int ZoomingAgent::zoomDirection() const
{
    if (m_mode != AutomaticZoom)
        return m_mode;
    if (m_shiftPressed && m_shiftMode != AutomaticZoom)
        return m_shiftMode;
    return verticalTowards(m_currentPoint) ? VerticalZoom : HorizontalZoom;
}

QRect ZoomingAgent::dragRect() const
{
    if (!m_dragging)
        return QRect();
    const QPoint c = clampedIntoArea(m_currentPoint);
    const QPoint s = m_startPoint;
    const int x1 = std::min(s.x(), c.x());
    const int x2 = std::max(s.x(), c.x());
    const int y1 = std::min(s.y(), c.y());
    const int y2 = std::max(s.y(), c.y());
    switch (zoomDirection()) {
    case HorizontalZoom:
        return QRect(QPoint(x1, 0), QPoint(x2, 0));
    case VerticalZoom:
        return QRect(QPoint(0, y1), QPoint(0, y2));
    case RectangularZoom:
        return QRect(QPoint(x1, y1), QPoint(x2, y2));
    default:
        return QRect();
    }
}

void ZoomingAgent::cancelWithRepaint(QMouseEvent* event)
{
    cancelDrag();
    event->setAccepted(true);
}

void ZoomingAgent::mousePressed(QMouseEvent* event)
{
    const QPoint position = event->position().toPoint();
    if (m_area.contains(position) && buttonsOf(event) == m_button) {
        event->setAccepted(false);
        if (m_dragging || !knownMode(m_mode))
            return;
        bool taken = false;
        if (event->modifiers() == Qt::ShiftModifier) {
            m_shiftPressed = m_shiftMode != AutomaticZoom;
            taken = m_shiftPressed;
        } else {
            m_shiftPressed = false;
            taken = event->modifiers() == Qt::NoModifier;
        }
        if (taken) {
            m_pressed = true;
            m_startPoint = position;
            m_currentPoint = position;
        }
        return;
    }
    if (m_dragging) {
        cancelWithRepaint(event);
        return;
    }
    event->setAccepted(false);
}

void ZoomingAgent::mouseMoved(QMouseEvent* event)
{
    if (buttonsOf(event) != m_button) {
        if (m_dragging) {
            cancelWithRepaint(event);
            return;
        }
        // The release went elsewhere: this press starts no drag any more.
        m_pressed = false;
        event->setAccepted(false);
        return;
    }
    const QPoint position = event->position().toPoint();
    if (!m_dragging && m_pressed) {
        const int dx = position.x() - m_startPoint.x();
        const int dy = position.y() - m_startPoint.y();
        bool starts = false;
        switch (m_mode) {
        case HorizontalZoom:
            starts = passesThreshold(dx);
            break;
        case VerticalZoom:
            starts = passesThreshold(dy);
            break;
        case RectangularZoom:
        case AutomaticZoom:
            starts = passesThreshold(dx) || passesThreshold(dy);
            break;
        default:
            break;
        }
        m_currentPoint = position;
        if (!starts) {
            event->setAccepted(false);
            return;
        }
        m_dragging = true;
        m_pressed = false;
    }
    if (!m_dragging) {
        event->setAccepted(false);
        return;
    }
    const QPoint oldPoint = m_currentPoint;
    m_currentPoint = position;
    repaintChange(oldPoint);
    lockAspect();
    event->setAccepted(true);
}

void ZoomingAgent::repaintChange(const QPoint& oldPoint)
{
    const QPoint oldClamped = clampedIntoArea(oldPoint);
    const QPoint newClamped = clampedIntoArea(m_currentPoint);
    const int left = std::min({ m_startPoint.x(), oldClamped.x(), newClamped.x() });
    const int right = std::max({ m_startPoint.x(), oldClamped.x(), newClamped.x() });
    const int top = std::min({ m_startPoint.y(), oldClamped.y(), newClamped.y() });
    const int bottom = std::max({ m_startPoint.y(), oldClamped.y(), newClamped.y() });
    const int grow = 2 * std::max(1, m_style->outlinePen.width());
    QRect region = QRect(QPoint(left, top), QPoint(right, bottom)).adjusted(-grow, -grow, grow, grow);

    const auto fullHeight = [&] {
        region.setTop(m_zoomRect.top());
        region.setBottom(m_zoomRect.bottom());
    };
    const auto fullWidth = [&] {
        region.setLeft(m_zoomRect.left());
        region.setRight(m_zoomRect.right());
    };
    switch (m_mode) {
    case HorizontalZoom:
        fullHeight();
        break;
    case VerticalZoom:
        fullWidth();
        break;
    case AutomaticZoom: {
        const bool wasVertical = verticalTowards(oldPoint);
        const bool isVertical = verticalTowards(m_currentPoint);
        if (wasVertical != isVertical)
            region = m_zoomRect;
        else if (isVertical)
            fullWidth();
        else
            fullHeight();
        break;
    }
    default:
        break;
    }
    emit repaint(region);
}

void ZoomingAgent::lockAspect()
{
    if (m_aspectX == 0.0 || m_aspectY == 0.0)
        return;
    const double w = std::abs(m_currentPoint.x() - m_startPoint.x());
    const double h = std::abs(m_currentPoint.y() - m_startPoint.y());
    if (w / m_aspectX >= h / m_aspectY) {
        const double length = m_aspectX * (h / m_aspectY);
        const double x = m_currentPoint.x() > m_startPoint.x() ? m_startPoint.x() + length : m_startPoint.x() - length;
        m_currentPoint.setX(static_cast<int>(x));
    } else {
        const double length = m_aspectY * (w / m_aspectX);
        const double y = m_currentPoint.y() > m_startPoint.y() ? m_startPoint.y() + length : m_startPoint.y() - length;
        m_currentPoint.setY(static_cast<int>(y));
    }
}

void ZoomingAgent::mouseReleased(QMouseEvent* event)
{
    if (m_shiftPressed) {
        // A Shift drag only shows its band.
        cancelWithRepaint(event);
        return;
    }
    if (!m_dragging || (buttonsOf(event) & m_button) != 0) {
        m_pressed = false;
        event->setAccepted(false);
        return;
    }
    if (m_currentPoint != m_startPoint) {
        const bool vertical = verticalTowards(m_currentPoint);
        const QRect r = dragRect();
        switch (m_mode) {
        case HorizontalZoom:
            emit changeHorizontalZoom(r.left(), r.right());
            break;
        case VerticalZoom:
            emit changeVerticalZoom(r.top(), r.bottom());
            break;
        case RectangularZoom:
            emit changeRectangularZoom(r.left(), r.top(), r.right(), r.bottom());
            break;
        case AutomaticZoom:
            if (vertical)
                emit changeVerticalZoom(r.top(), r.bottom());
            else
                emit changeHorizontalZoom(r.left(), r.right());
            break;
        default:
            break;
        }
    }
    cancelWithRepaint(event);
}

void ZoomingAgent::draw(QPainter* painter) const
{
    if (!m_dragging)
        return;
    painter->save();
    painter->setRenderHint(QPainter::Antialiasing);
    painter->setBrush(m_style->fillBrush);
    painter->setPen(Qt::NoPen);
    const QRect r = dragRect();
    switch (zoomDirection()) {
    case HorizontalZoom:
        painter->drawRect(QRect(QPoint(r.left(), m_zoomRect.top()), QPoint(r.right(), m_zoomRect.bottom())));
        painter->setPen(m_style->outlinePen);
        painter->drawLine(r.left(), m_zoomRect.top(), r.left(), m_zoomRect.bottom());
        painter->drawLine(r.right(), m_zoomRect.top(), r.right(), m_zoomRect.bottom());
        break;
    case VerticalZoom:
        painter->drawRect(QRect(QPoint(m_zoomRect.left(), r.top()), QPoint(m_zoomRect.right(), r.bottom())));
        painter->setPen(m_style->outlinePen);
        painter->drawLine(m_zoomRect.left(), r.top(), m_zoomRect.right(), r.top());
        painter->drawLine(m_zoomRect.left(), r.bottom(), m_zoomRect.right(), r.bottom());
        break;
    case RectangularZoom:
        painter->setPen(m_style->outlinePen);
        painter->drawRect(r);
        break;
    default:
        break;
    }
    if (m_mode == AutomaticZoom) {
        painter->setPen(m_style->outlinePen);
        painter->drawLine(m_startPoint, m_currentPoint);
    }
    painter->restore();
}

void ZoomingAgent::drawRuler(QPainter* painter, double tickSpacing, const QPen& textPen, const QString& label) const
{
    if (m_startPoint == m_currentPoint)
        return;
    const QFontMetrics fm(m_font);
    const int labelMargin = m_style->minimumWidth;
    const int bandHeight = fm.height() + fm.descent() + labelMargin;
    const int left = std::min(m_startPoint.x(), m_currentPoint.x());
    const int right = std::max(m_startPoint.x(), m_currentPoint.x());
    const int top = std::min(m_startPoint.y(), m_currentPoint.y());
    const int bottom = std::max(m_startPoint.y(), m_currentPoint.y());
    painter->save();
    painter->setRenderHint(QPainter::Antialiasing);

    painter->setBrush(QBrush(m_style->gradient));
    painter->setPen(m_style->highlightPen);
    painter->drawRect(QRect(QPoint(left, bottom - bandHeight), QPoint(right, bottom - 1)));

    painter->setPen(m_style->outlinePen);
    painter->drawLine(left, m_zoomRect.top(), left, m_zoomRect.bottom());
    painter->drawLine(right, m_zoomRect.top(), right, m_zoomRect.bottom());

    painter->setPen(m_style->pen);
    // Spacings below a pixel would draw more ticks than the range has
    // pixels (and never end for a spacing near zero): such a scale is left out.
    if (bandHeight <= top && std::isfinite(tickSpacing) && tickSpacing >= 1.0) {
        for (int i = 0;; ++i) {
            const double x = left + i * tickSpacing;
            if (!(x < right))
                break;
            painter->drawLine(QPointF(std::trunc(x), bottom), QPointF(std::trunc(x), bottom - 8));
            double fraction = 0.0;
            for (int step = 1; step <= 9; ++step) {
                fraction += 0.1;
                const double minor = x + fraction * tickSpacing;
                if (!(minor < right))
                    break;
                const int height = step == 5 ? 5 : 3;
                painter->drawLine(QPointF(std::trunc(minor), bottom), QPointF(std::trunc(minor), bottom - height));
            }
        }
    }
    painter->drawLine(left, bottom, right, bottom);

    if (!label.isEmpty()) {
        painter->setFont(m_font);
        painter->setPen(textPen);
        const int textWidth = fm.horizontalAdvance(label);
        const int baseline = bottom - labelMargin - fm.descent();
        int x = 0;
        if (textWidth + 9 <= right - left)
            x = (left + right - textWidth) / 2;
        else if (right + textWidth + 9 < m_zoomRect.right())
            x = right + 5;
        else
            x = left - textWidth - 5;
        QPainterPath path;
        path.addText(x, baseline, m_font, label);
        QPen halo = textPen;
        halo.setWidthF(textPen.widthF() + 3);
        halo.setColor(utils::contrastColor(textPen.color()));
        halo.setJoinStyle(Qt::RoundJoin);
        painter->strokePath(path, halo);
        painter->setPen(textPen);
        painter->fillPath(path, QBrush(textPen.color()));
    }
    painter->restore();
}
