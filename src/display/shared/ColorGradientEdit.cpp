#include "display/shared/ColorGradientEdit.h"

#include <QDebug>
#include <QLinearGradient>
#include <QMouseEvent>
#include <QPainter>
#include <QPolygon>

#include <cmath>
#include <cstdlib>
#include <limits>

namespace {

// Left and right of the bar: room for the end stops' markers.
constexpr int gradientMargin = 7;
// The bar starts below the inner stops' markers.
constexpr int gradientBarTop = 10;
constexpr int pressReach = 7;
constexpr int removeReach = 6;

QBrush checkerboardBrush()
{
    return QBrush(QImage(QStringLiteral(":/icons/misc-gui/no_background.png")));
}

} // namespace

ColorGradientEdit::ColorGradientEdit(QWidget* parent)
    : QWidget(parent)
{
    setMinimumSize(115, 40);
    setColorGradient({ { 0, QColor(Qt::white) }, { 100, QColor(Qt::black) } });
    connect(this, &ColorGradientEdit::colorGradientChanged, this, &ColorGradientEdit::colorGradientChangedSlot);
    connect(this, &ColorGradientEdit::colorGradientPointSelected, this, qOverload<>(&QWidget::update));
}

int ColorGradientEdit::markerX(int position, int width)
{
    return int(std::lround(position / 100.0 * (width - 2 * gradientMargin) + gradientMargin));
}

int ColorGradientEdit::positionAt(double x, int width)
{
    const double span = width - 2 * gradientMargin;
    if (!(span > 0.0) || !std::isfinite(x))
        return 0;
    // Clamped in double: the pointer may be far outside a narrow widget.
    const double position = std::clamp((x - gradientMargin) * 100.0 / span, -1.0e6, 1.0e6);
    return int(std::lround(position));
}

QColor ColorGradientEdit::stopColor(int position) const
{
    const auto stop = m_gradient.find(position);
    return stop == m_gradient.end() ? QColor(Qt::black) : stop->second;
}

void ColorGradientEdit::setColorGradient(ColorGradient colorGradientToSet)
{
    if (colorGradientToSet == m_gradient)
        return;
    m_gradient = std::move(colorGradientToSet);
    const bool wasEmpty = m_gradient.empty();
    if (!m_gradient.count(0))
        m_gradient[0] = wasEmpty ? QColor(Qt::white) : m_gradient.begin()->second;
    if (!m_gradient.count(100)) {
        // The highest stop below 100; the stop at 0 exists by now.
        m_gradient[100] = wasEmpty ? QColor(Qt::black) : std::prev(m_gradient.lower_bound(100))->second;
    }
    m_gradient.erase(m_gradient.begin(), m_gradient.lower_bound(0));
    m_gradient.erase(m_gradient.upper_bound(100), m_gradient.end());
    emit colorGradientChanged(m_gradient);
}

void ColorGradientEdit::setGradientPoint(int position, QColor color)
{
    if (position < 0 || position > 100)
        return;
    const auto stop = m_gradient.find(position);
    if (stop != m_gradient.end() && stop->second == color)
        return;
    m_gradient[position] = color;
    emit colorGradientChanged(m_gradient);
}

void ColorGradientEdit::moveCurrentGradientPoint(int position)
{
    const int current = m_currentPosition;
    if (position == current || !m_gradient.count(current))
        return;
    // Skip over stops in the direction of motion.
    const int direction = current < position ? 1 : -1;
    int target = position;
    bool stepped = false;
    while (m_gradient.count(target)) {
        target += direction;
        stepped = true;
    }
    if (!isInner(target)) {
        emit colorGradientPointSelected(current);
        return;
    }
    if (stepped) {
        emit colorGradientPointSelected(target);
        if (m_currentPosition == target)
            return;
    }
    const QColor color = m_gradient[current];
    m_gradient.erase(current);
    m_gradient[target] = color;
    m_currentPosition = target;
    emit colorGradientChanged(m_gradient);
}

void ColorGradientEdit::colorGradientChangedSlot()
{
    if (!m_gradient.count(m_currentPosition)) {
        if (!m_gradient.empty()) {
            m_currentPosition = m_gradient.begin()->first;
        } else {
            qWarning() << "color gradient should not be empty!";
            m_currentPosition = 0;
        }
    }
    emit colorGradientPointSelected(m_currentPosition);
}

void ColorGradientEdit::mousePressEvent(QMouseEvent* event)
{
    if (event->button() != Qt::LeftButton || m_dragging)
        return;
    const int x = int(std::lround(std::clamp(event->position().x(), -1.0e6, 1.0e6)));
    int nearest = -1;
    int nearestDistance = std::numeric_limits<int>::max();
    // Ascending positions: on equal distance the lower stop wins.
    for (const auto& stop : m_gradient) {
        const int distance = std::abs(markerX(stop.first, width()) - x);
        if (distance <= pressReach && distance < nearestDistance) {
            nearest = stop.first;
            nearestDistance = distance;
        }
    }
    if (nearest < 0)
        return;
    if (nearest != m_currentPosition) {
        m_currentPosition = nearest;
        emit colorGradientPointSelected(m_currentPosition);
    }
    m_dragging = isInner(nearest);
}

void ColorGradientEdit::mouseReleaseEvent(QMouseEvent*)
{
    m_dragging = false;
}

void ColorGradientEdit::mouseMoveEvent(QMouseEvent* event)
{
    if (!m_dragging)
        return;
    const int position = positionAt(event->position().x(), width());
    if (!m_gradient.count(position))
        moveCurrentGradientPoint(position);
}

void ColorGradientEdit::mouseDoubleClickEvent(QMouseEvent* event)
{
    const double x = event->position().x();
    if (std::abs(markerX(m_currentPosition, width()) - x) > removeReach) {
        const int position = positionAt(x, width());
        if (!isInner(position))
            return;
        m_gradient[position] = stopColor(m_currentPosition);
        m_currentPosition = position;
        emit colorGradientChanged(m_gradient);
    } else if (isInner(m_currentPosition) && m_gradient.count(m_currentPosition)) {
        m_gradient.erase(m_currentPosition);
        m_currentPosition = 0;
        emit colorGradientChanged(m_gradient);
    }
}

void ColorGradientEdit::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    const int w = width();
    const int h = height();
    const QRect bar(QPoint(gradientMargin + 1, gradientBarTop), QPoint(w - gradientMargin - 2, h - 1));
    const QBrush checkerboard = checkerboardBrush();
    painter.fillRect(bar, checkerboard);
    QLinearGradient gradient(QPointF(bar.left(), gradientBarTop), QPointF(bar.right(), gradientBarTop));
    for (const auto& [position, color] : m_gradient)
        gradient.setColorAt(std::clamp(position / 100.0, 0.0, 1.0), color);
    painter.fillRect(bar, gradient);
    if (!isEnabled())
        return;

    const auto drawMarker = [&](const QPolygon& triangle, int position) {
        const QColor color = stopColor(position);
        if (color.alpha() != 255) {
            painter.setPen(Qt::transparent);
            painter.setBrush(checkerboard);
            painter.drawPolygon(triangle);
        }
        painter.setBrush(color);
        painter.setPen(position == m_currentPosition ? QColor(Qt::red) : palette().color(QPalette::Text));
        painter.drawPolygon(triangle);
    };
    for (const auto& stop : m_gradient) {
        if (!isInner(stop.first))
            continue;
        const int x = markerX(stop.first, w);
        drawMarker(QPolygon({ QPoint(x - 7, 0), QPoint(x + 7, 0), QPoint(x, 7) }), stop.first);
    }
    const int middle = gradientBarTop + (h - gradientBarTop) / 2;
    drawMarker(QPolygon({ QPoint(0, middle - 7), QPoint(7, middle), QPoint(0, middle + 7) }), 0);
    drawMarker(QPolygon({ QPoint(w - 1, middle - 7), QPoint(w - 8, middle), QPoint(w - 1, middle + 7) }), 100);
}
