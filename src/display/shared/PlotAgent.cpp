#include "display/shared/PlotAgent.h"

#include "display/shared/DarkTheme.h"
#include "display/shared/TraceAccessors.h"

#include "settings/ApplicationSettings.h"
#include "shared/scales/LinearSiScale.h"
#include "shared/trace/TraceDb.h"
#include "utils/Colors.h"

#include <QApplication>
#include <QPainter>
#include <QPolygon>

#include <algorithm>
#include <cmath>
#include <limits>

namespace {

// Enough for any axis: the scale asks for at most 40 labels.
constexpr int maximumAxisTicks = 1000;
// Never relative labels on a value axis.
constexpr double noRelativeLabels = std::numeric_limits<double>::max();

QFont chartFontOf(const ApplicationSettings* settings)
{
    return settings ? settings->chartAppearanceFont().font : QApplication::font();
}

// The value in [lo, hi] with the fewest significant digits; lo when the
// range is empty or not finite.
double niceValueWithin(double lo, double hi)
{
    if (!(lo < hi) || !std::isfinite(lo) || !std::isfinite(hi))
        return lo;
    const double exponent = std::ceil(std::log10(hi - lo)) + 1.0;
    for (int i = 0; i < 40; ++i) {
        const double step = std::pow(10.0, exponent - i);
        if (!(step > 0.0))
            break;
        const double candidate = std::ceil(lo / step) * step;
        if (candidate <= hi && candidate >= lo)
            return candidate;
    }
    return lo;
}

} // namespace

PlotAgent::PlotAgent(ApplicationSettings* settings, TraceDb* trace)
    : m_trace(trace)
    , m_settings(settings)
    , m_fontMetrics(chartFontOf(settings))
    , m_scale(std::make_unique<LinearSiScale>(m_fontMetrics, Qt::Vertical, QString(), 0.0, -24, 24))
{
    if (m_settings)
        connect(m_settings, &ApplicationSettings::fontChanged, this, &PlotAgent::fontChangedSlot);
}

PlotAgent::~PlotAgent() = default;

void PlotAgent::fontChangedSlot()
{
    m_fontMetrics = QFontMetrics(chartFontOf(m_settings));
    m_scale->setFontMetrics(m_fontMetrics);
    m_labelsDirty = true;
}

QFont PlotAgent::chartFont() const
{
    return chartFontOf(m_settings);
}

int PlotAgent::toPixel(double value)
{
    constexpr double lowest = -2147483647.0;
    constexpr double highest = 2147483646.0;
    if (std::isnan(value))
        return 0;
    const double rounded = std::round(value);
    if (rounded < lowest)
        return static_cast<int>(lowest);
    if (rounded > highest)
        return static_cast<int>(highest);
    return static_cast<int>(rounded);
}

int PlotAgent::valuePixel(double value) const
{
    return toPixel((value - m_minimum) * m_pixelsPerValue);
}

QBrush PlotAgent::plotBackground() const
{
    if (m_trace)
        return displayBackgroundBrush(*m_trace);
    return QBrush(isDarkTheme() ? Qt::black : Qt::white);
}

QPen PlotAgent::labelPen() const
{
    const QPen pen = m_settings ? m_settings->axisPen() : QPen(Qt::black);
    return utils::contrastPen(pen, plotBackground());
}

QPen PlotAgent::gridPen(bool faint) const
{
    QPen pen(Qt::gray, 0, Qt::DotLine);
    if (m_settings)
        pen = faint ? m_settings->minorGridPen() : m_settings->gridPen();
    return utils::contrastPen(pen, plotBackground());
}

bool PlotAgent::begin(
    QPainter* painter, int width, int height, QRect axisRect, bool showMessage, double minimum, double maximum)
{
    if (!painter)
        return false;
    if (minimum == maximum) {
        if (maximum != 0.0)
            minimum = 0.0;
        else
            maximum = 1.0;
    } else if (minimum > maximum) {
        std::swap(minimum, maximum);
    }
    if (!m_hasPainted || minimum != m_minimum || maximum != m_maximum || showMessage != m_showMessage
        || axisRect.bottom() != m_lastAxisBottom)
        m_labelsDirty = true;
    m_hasPainted = true;
    m_lastAxisBottom = axisRect.bottom();

    m_painter = painter;
    m_width = std::max(width, 0);
    m_height = std::max(height, 0);
    m_minimum = minimum;
    m_maximum = maximum;
    m_axisRect = axisRect;
    m_showMessage = showMessage;
    m_noData = false;
    m_columns.clear();

    m_labelColumnWidth = m_trace ? m_trace->impl()->labelWidth() : 0;
    m_painter->setFont(chartFont());

    if (showMessage) {
        const QRect box = m_fontMetrics.boundingRect(QRect(0, 0, m_width, m_height), Qt::AlignCenter, m_message);
        m_axisRect.setTop(m_axisRect.top() + box.height());
    }
    m_axisRect.setTop(m_axisRect.top() + m_fontMetrics.height() / 2);

    if (hasAxisHeight()) {
        m_originX = m_axisRect.left() + m_labelColumnWidth;
        m_originY = m_axisRect.bottom();
        m_valueSpan = std::fabs(m_maximum - m_minimum);
        m_pixelsPerValue = -(m_axisRect.bottom() - m_axisRect.top()) / m_valueSpan;
        if (!std::isfinite(m_pixelsPerValue))
            m_pixelsPerValue = 0.0;
        if (m_labelsDirty)
            updateLabels();
    }
    m_plotRect = QRect(QPoint(m_originX, m_axisRect.top() - 1), QPoint(m_axisRect.right(), m_axisRect.bottom()));
    m_painter->save();
    if (hasAxisHeight()) {
        drawHorizontalGrid(gridPen(false));
        drawVerticalGrid(gridPen(false));
    }
    return true;
}

void PlotAgent::end()
{
    if (!m_painter)
        return;
    drawVerticalGrid(gridPen(true));
    if (!m_noData && hasAxisHeight()) {
        drawLabels(m_painter);
        drawHorizontalGrid(gridPen(true));
    }
    if (m_showMessage)
        drawMessage();
    if (!m_title.isEmpty())
        drawTitle();
    m_painter->restore();
    m_painter = nullptr;
}

int PlotAgent::minimumLabelWidth() const
{
    return m_fontMetrics.horizontalAdvance(QStringLiteral("...")) + 5;
}

bool PlotAgent::updateLabels()
{
    m_labels.clear();
    const int span = m_axisRect.bottom() - m_axisRect.top();
    const int half = m_fontMetrics.height() / 2;
    const int wanted = span > 203 ? 40 : span > 3 ? (span + 1) / 5 : 1;
    const double valuePerPixel = m_valueSpan / (span + 1);
    int widest = 0;
    if (!(valuePerPixel > 0.0) || !std::isfinite(valuePerPixel)) {
        const QString zero = QStringLiteral("0");
        m_labels.push_back({ 0, 1 - half, zero });
        widest = m_fontMetrics.horizontalAdvance(zero);
    } else if (m_minimum < m_maximum) {
        const int spacing = std::max(1, (span + 1) / std::max(wanted, 1));
        if (m_scale->canUpdateTicks(
                m_minimum, m_maximum, m_minimum, m_maximum, valuePerPixel, noRelativeLabels, spacing)) {
            m_scale->updateTicks(m_minimum, m_maximum, m_minimum, m_maximum, valuePerPixel, noRelativeLabels, spacing);
            const double step = m_scale->tickStep();
            const double last = m_maximum - m_scale->relativeBase();
            double tick = m_scale->firstTick();
            // A step the tick's magnitude absorbs would never move on.
            for (int i = 0; i < maximumAxisTicks && tick <= last && step > 0.0; ++i) {
                const double position = (span + 1) * (tick - m_minimum) / m_valueSpan;
                const int pixel = static_cast<int>(std::clamp(position, -1e9, 1e9));
                const QString text = m_scale->formatLabel(tick);
                m_labels.push_back({ pixel, pixel - half + 1, text });
                widest = std::max(widest, m_fontMetrics.horizontalAdvance(text));
                const double next = tick + step;
                if (next == tick)
                    break;
                tick = next;
            }
        }
    }
    if (m_axisRect.bottom() + 1 < widest)
        m_labels.clear();
    m_labelsDirty = false;
    return true;
}

void PlotAgent::drawLabels(QPainter* painter)
{
    if (m_labels.isEmpty() || !painter)
        return;
    painter->save();
    painter->setFont(chartFont());
    painter->setPen(labelPen());
    painter->translate(0, m_originY);
    const int height = m_fontMetrics.height();
    const int indent = m_title.isEmpty() ? 0 : height + m_fontMetrics.descent() + 2;
    const int free = m_labelColumnWidth - indent - 6;
    if (free > 1) {
        for (const PlotLabel& label : m_labels) {
            const QString text = m_fontMetrics.elidedText(label.text, Qt::ElideMiddle, free);
            painter->drawText(QRect(m_axisRect.left() + indent + 3, -label.textY - height, free, height),
                Qt::AlignRight | Qt::AlignVCenter, text);
        }
    }
    painter->restore();
}

void PlotAgent::drawHorizontalGrid(const QPen& pen)
{
    m_painter->save();
    m_painter->setPen(pen);
    m_painter->translate(0, m_originY);
    for (const PlotLabel& label : m_labels)
        m_painter->drawLine(m_labelColumnWidth, -label.position, m_axisRect.right() + 1, -label.position);
    m_painter->restore();
}

void PlotAgent::drawVerticalGrid(const QPen& pen)
{
    m_painter->save();
    m_painter->setPen(pen);
    for (const int x : m_xGridPositions)
        m_painter->drawLine(x, 0, x, m_height);
    m_painter->restore();
}

void PlotAgent::drawMessage()
{
    const QRect box = m_fontMetrics.boundingRect(QRect(0, 0, m_width, m_height), Qt::AlignCenter, m_message);
    if (box.height() >= m_height)
        return;
    const QRect shown(0, 0, m_width, box.height());
    m_painter->save();
    m_painter->fillRect(shown, plotBackground());
    m_painter->setPen(labelPen());
    m_painter->setFont(chartFont());
    m_painter->drawText(shown, Qt::AlignCenter, m_message);
    m_painter->restore();
}

void PlotAgent::drawTitle()
{
    m_painter->save();
    m_painter->setFont(chartFont());
    m_painter->setPen(labelPen());
    m_painter->translate(0, m_axisRect.top());
    m_painter->rotate(-90);
    const int length = m_axisRect.height();
    const QString text = m_fontMetrics.elidedText(m_title, Qt::ElideMiddle, std::max(length, 0));
    m_painter->drawText(
        QRect(-length, 0, length, m_fontMetrics.height() + m_fontMetrics.descent() + 1), Qt::AlignCenter, text);
    m_painter->restore();
}

void PlotAgent::drawZeroLine()
{
    if (!m_painter || !(m_minimum <= 0.0 && 0.0 <= m_maximum))
        return;
    const int y = m_minimum == m_maximum ? 0 : valuePixel(0.0);
    m_painter->save();
    m_painter->setRenderHint(QPainter::Antialiasing, false);
    m_painter->setPen(labelPen());
    m_painter->translate(m_originX, m_originY);
    m_painter->drawLine(0, y, m_axisRect.right() - m_originX, y);
    m_painter->restore();
}

QList<double> PlotAgent::convertNaNValues(const QList<double>& values) const
{
    QList<double> converted = values;
    for (double& value : converted) {
        if (std::isnan(value))
            value = m_minimum;
    }
    return converted;
}

double PlotAgent::valueForPixel(int y) const
{
    const int top = m_axisRect.top();
    const int bottom = m_axisRect.bottom();
    if (y < top)
        return m_maximum;
    if (y > bottom + 1)
        return m_minimum;
    const double rows = bottom - top + 1;
    const auto valueAt = [&](int row) { return m_minimum + (top + rows - row) * (m_maximum - m_minimum) / rows; };
    const double lo = valueAt(y + 1);
    const double hi = valueAt(y);
    return lo == hi ? lo : niceValueWithin(std::min(lo, hi), std::max(lo, hi));
}

void PlotAgent::recordColumns(const QPolygon& polygon)
{
    for (const QPoint& point : polygon) {
        auto [it, inserted] = m_columns.try_emplace(point.x(), point.y(), point.y());
        if (!inserted) {
            it->second.first = std::min(it->second.first, point.y());
            it->second.second = std::max(it->second.second, point.y());
        }
    }
}
