#include "display/shared/ColorScale.h"

#include "display/shared/DarkTheme.h"
#include "display/shared/InfoCustomEvent.h"
#include "display/shared/InfoText.h"
#include "display/shared/InfoValue.h"
#include "settings/ApplicationSettings.h"
#include "settings/ColorScaleSettings.h"
#include "shared/formatting/ValueFormatting.h"
#include "shared/scales/LinearBiScale.h"
#include "shared/scales/LinearSiScale.h"
#include "shared/scales/LinearTimeScale.h"
#include "shared/trace/TraceDb.h"
#include "shared/trace/TraceDbImpl.h"
#include "utils/Colors.h"

#include <QApplication>
#include <QDebug>
#include <QLinearGradient>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QTimer>

#include <algorithm>
#include <cmath>
#include <limits>

namespace {

// The text of a colour scale marker's value.
QString colorScaleMarkerText(double value)
{
    return formatWithUnitPrefixInRange(QString(), false, 2, true, false, std::numeric_limits<int>::min(),
        std::numeric_limits<int>::max(), true, value);
}

constexpr double largestDouble = std::numeric_limits<double>::max();
// Tick loops end here even when a step is lost in the values' precision.
constexpr int maximumTickCandidates = 1000;
constexpr int labelMargin = 30;
constexpr int gradientImageLength = 512;
// The distribution area with its gap to the strip.
constexpr int distributionArea = 40;
constexpr int markerReach = 3;
constexpr int selectionThreshold = 3;

// Context item kinds of a distribution bar's numbers.
constexpr int intervalBeginKind = 22;
constexpr int intervalEndKind = 47;
constexpr int measurementsKind = 104;
constexpr int percentileKind = 118;
constexpr int colorScaleKind = 33;

// Rounds a pixel computed in double into the int range before the cast.
int toPixel(double value)
{
    if (std::isnan(value))
        return 0;
    return int(std::clamp(value, -1.0e9, 1.0e9));
}

double clampInto(double value, const ColorScale::Range& range)
{
    return std::min(std::max(value, range.first), range.second);
}

QBrush checkerboardBrush()
{
    return QBrush(QImage(QStringLiteral(":/icons/misc-gui/no_background.png")));
}

} // namespace

ColorScale::ColorScale(Qt::Orientation orientation, QPointer<ColorScaleSettings> settings, QWidget* parent)
    : QWidget(parent)
    , m_settings(std::move(settings))
    , m_fontMetrics(font())
    , m_orientation(orientation)
{
    setMouseTracking(true);
    m_gradientImage = isHorizontal() ? QImage(gradientImageLength, 1, QImage::Format_ARGB32)
                                     : QImage(1, gradientImageLength, QImage::Format_ARGB32);
    updateFont();
    m_updateTimer = new QTimer(this);
    m_updateTimer->setInterval(updateDelay);
    m_updateTimer->setSingleShot(true);
    connect(m_updateTimer, &QTimer::timeout, this, &ColorScale::updateTimerSlot);
    if (m_settings) {
        m_valueRange = m_settings->range();
        connect(m_settings.data(), &ColorScaleSettings::dataChanged, this, &ColorScale::dataChanged);
        updateVisibleRange();
    }
    connect(this, &ColorScale::visibleRangeChanged, this, &ColorScale::updateValueDistribution);
    rebuildScale({}, 0.0);
    updateGradientImage();
    updateRange();
}

ColorScale::~ColorScale() = default;

void ColorScale::setTraceDb(TraceDb* traceDb)
{
    // Connected once per trace: a second connection would deliver every
    // change (and every context list) twice.
    if (traceDb == m_traceDb)
        return;
    for (const auto& connection : std::as_const(m_traceConnections))
        disconnect(connection);
    m_traceConnections.clear();
    m_traceDb = traceDb;
    if (!traceDb)
        return;
    TraceSettings& settings = traceDb->impl()->effectiveSettings();
    if (m_settings)
        m_settings->setAppearanceSettings(&settings.colorScaleAppearance());
    m_traceConnections.append(
        connect(&settings.general(), &GeneralSettings::timeModeChanged, this, &ColorScale::timeModeChanged));
    m_traceConnections.append(connect(
        &traceDb->impl()->applicationSettings(), &ApplicationSettings::fontChanged, this, &ColorScale::updateFont));
    updateFont();
}

void ColorScale::setTitle(const QString& title)
{
    m_title = title;
    update();
}

QColor ColorScale::colorAt(double value) const
{
    return ColorScaleMapping(colorGradient(), m_visibleRange.first, m_visibleRange.second,
        ColorScaleMapping::specialColors(m_settings.data(), isDarkTheme()))
        .colorAt(value);
}

ColorGradient ColorScale::colorGradient() const
{
    if (m_settings)
        return m_settings->colorGradient();
    if (m_traceDb)
        return m_traceDb->impl()->effectiveSettings().colorScaleAppearance().defaultColorGradient();
    return {};
}

std::function<QColor(double)> ColorScale::getColorizer() const
{
    const ColorScaleMapping mapping(colorGradient(), m_visibleRange.first, m_visibleRange.second,
        ColorScaleMapping::specialColors(m_settings.data(), isDarkTheme()));
    return [mapping](double value) { return mapping.colorAt(value); };
}

bool ColorScale::showsValueDistribution() const
{
    return m_settings && m_settings->rowValue(ColorScaleSettings::ShowHistogram).toBool() && !m_bars.empty();
}

bool ColorScale::usesCustomRange() const
{
    return m_settings && m_settings->rowValue(ColorScaleSettings::UseCustomRange).toBool();
}

QSize ColorScale::minimumSizeHint() const
{
    return QSize(60, 50);
}

void ColorScale::updateGradientImage()
{
    m_gradientImage.fill(Qt::transparent);
    const QRectF whole = m_gradientImage.rect();
    QLinearGradient gradient = isHorizontal() ? QLinearGradient(whole.topLeft(), whole.topRight())
                                              : QLinearGradient(whole.bottomLeft(), whole.topLeft());
    for (const auto& [position, color] : colorGradient())
        gradient.setColorAt(std::clamp(position / 100.0, 0.0, 1.0), color);
    QPainter painter(&m_gradientImage);
    painter.fillRect(whole, gradient);
}

QFont ColorScale::chartFont() const
{
    if (m_traceDb)
        return m_traceDb->impl()->applicationSettings().chartAppearanceFont().font;
    return font();
}

void ColorScale::updateFont()
{
    m_fontMetrics = QFontMetrics(chartFont());
    const int height = m_fontMetrics.height();
    m_labelHeight = height + height % 2;
    m_barThickness = m_labelHeight + 5;
    if (m_scale)
        m_scale->setFontMetrics(m_fontMetrics);
    updateRange();
    update();
}

void ColorScale::rebuildScale(const QString& unit, double step)
{
    const bool timesAsTicks
        = !m_traceDb || m_traceDb->impl()->effectiveSettings().general().timeMode() == TimeMode::Ticks;
    switch (m_valueKind) {
    case PlainValues:
        m_scale = std::make_unique<LinearSiScale>(m_fontMetrics, m_orientation, unit, step, -24, 24);
        break;
    case BinaryValues:
        m_scale = std::make_unique<LinearBiScale>(m_fontMetrics, m_orientation, unit, step, -80, 80);
        break;
    case TimeValues:
        if (timesAsTicks)
            m_scale = std::make_unique<LinearSiScale>(m_fontMetrics, m_orientation, unit, 1.0, -24, 24);
        else
            m_scale = std::make_unique<LinearTimeScale>(m_fontMetrics, m_orientation);
        break;
    default:
        break;
    }
    updateFont();
    updateRange();
}

void ColorScale::timeModeChanged()
{
    if (m_valueKind != TimeValues)
        return;
    rebuildScale({}, 0.0);
    update();
}

void ColorScale::updateLayout()
{
    const int distribution = showsValueDistribution() ? distributionArea : 0;
    int minimumWidth = 0;
    int minimumHeight = 0;
    if (isHorizontal()) {
        minimumWidth = 90;
        minimumHeight = (m_barThickness + 2) * 2 + distribution;
        setMinimumSize(minimumWidth, minimumHeight);
        setMaximumHeight(minimumHeight);
    } else {
        minimumWidth = m_maxLabelWidth + m_barThickness + 14 + distribution;
        setMinimumSize(minimumWidth, minimumHeight);
    }
    updateStrip();
    emit minimumSizeChanged(QSize(minimumWidth, minimumHeight));
}

bool ColorScale::updateStrip()
{
    const QRect strip = isHorizontal() ? QRect(QPoint(labelMargin, 0), QPoint(width() - labelMargin - 1, height() - 1))
                                       : QRect(0, 0, width(), height());
    if (strip == m_barRect && size() == m_lastSize)
        return false;
    m_barRect = strip;
    m_lastSize = size();
    updateRange();
    updateValueDistribution();
    update();
    return true;
}

void ColorScale::resizeEvent(QResizeEvent* event)
{
    updateStrip();
    QWidget::resizeEvent(event);
}

void ColorScale::updateRange()
{
    const Range old = m_valueRange;
    if (m_settings)
        m_valueRange = m_settings->range();
    if (!m_scale)
        rebuildScale({}, 0.0);
    updateScale(false);
    if (m_settings && !m_selectingBars && !m_dragging)
        updateVisibleRange();
    if (m_valueRange != old)
        emit visibleRangeChanged(m_valueRange);
}

void ColorScale::updateVisibleRange()
{
    const auto [lower, upper] = m_settings->gradientRange();
    const double visibleMinimum = clampInto(lower, m_valueRange);
    const double visibleMaximum = clampInto(upper, m_valueRange);
    if (visibleMinimum == visibleMaximum)
        m_visibleRange = m_valueRange;
    else
        m_visibleRange = { visibleMinimum, visibleMaximum };
}

int ColorScale::stripLength() const
{
    return isHorizontal() ? m_barRect.width() : m_barRect.height() - m_labelHeight;
}

void ColorScale::updateScale(bool again)
{
    double& minimum = m_valueRange.first;
    double& maximum = m_valueRange.second;
    if (!(minimum < maximum) || !m_scale) {
        qWarning() << "Won't recalculate color scale ticks because range"
                   << "[" << minimum << "," << maximum << "] has zero-length or because tick label object"
                   << m_scale.get() << "is null.";
        return;
    }
    m_maxLabelWidth = 0;
    m_ticks.clear();
    const int length = stripLength();
    if (length <= 0)
        return;
    const bool rounding = m_settings && !usesCustomRange();
    double first = minimum;
    if (!again) {
        int spacing = 20;
        if (!isHorizontal()) {
            const int quotient = length / (m_labelHeight + 5);
            spacing = quotient >= 0 ? m_labelHeight + std::min(quotient, 20) : m_labelHeight;
        }
        const double valuePerPixel = (maximum - minimum) / length;
        if (!m_scale->canUpdateTicks(minimum, maximum, minimum, maximum, valuePerPixel, largestDouble, spacing))
            return;
        m_scale->updateTicks(minimum, maximum, minimum, maximum, valuePerPixel, largestDouble, spacing);
        first = m_scale->firstTick();
    }
    const double step = m_scale->tickStep();
    if (!(step > 0.0) || !std::isfinite(step))
        return;
    const double tolerance = step * 1e-9;
    if (!again && rounding) {
        for (int i = 0; i < maximumTickCandidates && first > minimum - tolerance; ++i)
            first -= step;
        if (first < minimum) {
            const double dataMinimum = m_settings->rowValue(ColorScaleSettings::DefaultMinimum).toDouble();
            if (dataMinimum >= 0.0 && first < 0.0)
                minimum = first = 0.0;
            else
                minimum = first;
        }
    }

    const double span = maximum - minimum;
    const int stripLeft = m_barRect.left();
    const QRect widgetBand(-stripLeft, 0, width(), m_labelHeight);
    const bool custom = usesCustomRange();
    double last = first;
    double value = first;
    for (int i = 0; i < maximumTickCandidates && value <= maximum - tolerance; ++i, value += step) {
        last = value;
        if (custom && (value < minimum || value > maximum))
            continue;
        const QString text = m_scale->formatLabel(value);
        const int pixel = toPixel(std::round((value - minimum) * length / span));
        if (pixel == length)
            value = maximum;
        const int textWidth = m_fontMetrics.boundingRect(text).width();
        m_maxLabelWidth = std::max(m_maxLabelWidth, textWidth);
        if (!isHorizontal()) {
            const int height = m_barRect.height();
            m_ticks.append({ height - pixel, m_labelHeight, height - m_labelHeight / 2 - pixel, text });
            continue;
        }
        int x = std::max(pixel - textWidth / 2, -stripLeft);
        x = std::min(x, width() - 1 - stripLeft - textWidth);
        const QRect label(x, 0, textWidth, m_labelHeight);
        const bool overlaps = std::any_of(m_ticks.cbegin(), m_ticks.cend(), [&](const ColorScaleTick& tick) {
            return QRect(tick.position, 0, tick.extent, m_labelHeight).intersects(label);
        });
        if (widgetBand.contains(label) && !overlaps)
            m_ticks.append({ x, textWidth, pixel, text });
        // A step lost in the values' precision would repeat this value.
        if (value + step == value)
            break;
    }

    if (!again && rounding) {
        if (maximum > last && last + step <= largestDouble) {
            maximum = last + step;
            updateScale(true);
        }
        if (isHorizontal() && (m_ticks.size() == 2 || m_ticks.size() == 3)) {
            for (int i = 1; i < m_ticks.size();) {
                const ColorScaleTick& previous = m_ticks.at(i - 1);
                if (previous.position + previous.extent >= m_ticks.at(i).position) {
                    m_ticks.removeAt(i - 1);
                    i = std::max(1, i - 1);
                } else {
                    ++i;
                }
            }
        }
    }
    updateLayout();
}

void ColorScale::setValueDistribution(Range range, std::vector<double> histogram)
{
    for (double& count : histogram) {
        if (!(std::isfinite(count) && count > 0.0))
            count = 0.0;
    }
    m_histogramRange = range;
    m_histogram = std::move(histogram);
    updateValueDistribution();
}

void ColorScale::updateValueDistribution()
{
    const bool wasEmpty = m_bars.empty();
    m_bars.clear();
    const auto [a, b] = m_histogramRange;
    const std::size_t bins = m_histogram.size();
    std::vector<DistributionBar> kept;
    const auto inside = [&](double value) { return value >= m_valueRange.first && value <= m_valueRange.second; };
    for (std::size_t j = 0; j < bins; ++j) {
        const double lower = a + double(j) / double(bins) * (b - a);
        const double upper = j + 1 == bins ? b : a + double(j + 1) / double(bins) * (b - a);
        if (inside(lower) || inside(upper))
            kept.push_back({ lower, upper, m_histogram[j], {} });
    }

    const std::size_t count = kept.size();
    const double stripWidth = m_barRect.width();
    std::size_t group = count <= 1 ? 1 : count;
    for (std::size_t size = 1; count > 1 && size <= count; ++size) {
        if (stripWidth / std::ceil(double(count) / double(size)) - 1.0 >= 5.0) {
            group = size;
            break;
        }
    }
    std::vector<DistributionBar> merged;
    for (std::size_t start = 0; start < count; start += group) {
        DistributionBar bar = kept[start];
        for (std::size_t k = start + 1; k < std::min(count, start + group); ++k) {
            bar.lower = std::min(bar.lower, kept[k].lower);
            bar.upper = std::max(bar.upper, kept[k].upper);
            bar.value += kept[k].value;
        }
        merged.push_back(bar);
    }

    const double span = m_valueRange.second - m_valueRange.first;
    if (merged.size() >= 2 && span > 0.0) {
        const double largest = std::max_element(merged.cbegin(), merged.cend(), [](const auto& x, const auto& y) {
            return x.value < y.value;
        })->value;
        const auto pixel = [&](double value) {
            return toPixel(std::clamp(std::round((value - m_valueRange.first) * stripWidth / span), 0.0, stripWidth));
        };
        for (DistributionBar& bar : merged) {
            const int x1 = pixel(bar.lower);
            const int x2 = pixel(bar.upper);
            if (x1 == x2)
                continue;
            // An all-zero histogram gives bars without height.
            const double height = largest > 0.0 ? std::ceil(bar.value * distributionHeight / largest) : 0.0;
            const int top = distributionHeight - toPixel(std::clamp(height, 0.0, double(distributionHeight)));
            bar.rect = QRect(QPoint(x1, top), QPoint(x1 + std::max(x2 - x1, 1) - 1, distributionHeight - 1));
        }
        m_bars = std::move(merged);
    }
    if (wasEmpty != m_bars.empty())
        updateLayout();
    update();
}

void ColorScale::dataChanged(const QModelIndex& topLeft, const QModelIndex& bottomRight, const QList<int>& roles)
{
    if (!m_settings || !topLeft.isValid() || !bottomRight.isValid() || !roles.contains(Qt::DisplayRole))
        return;
    const bool custom = usesCustomRange();
    bool rangeChanged = false;
    for (int row = topLeft.row(); row <= bottomRight.row(); ++row) {
        switch (row) {
        case ColorScaleSettings::DefaultMinimum:
        case ColorScaleSettings::DefaultMaximum:
            rangeChanged = rangeChanged || !custom;
            break;
        case ColorScaleSettings::Minimum:
        case ColorScaleSettings::Maximum:
            rangeChanged = rangeChanged || custom;
            break;
        case ColorScaleSettings::UseCustomRange:
            rangeChanged = true;
            break;
        case ColorScaleSettings::ColorGradientRow:
        case ColorScaleSettings::LessThanMinColor:
        case ColorScaleSettings::GreaterThanMaxColor:
        case ColorScaleSettings::InvalidValueColor:
            updateGradientImage();
            break;
        case ColorScaleSettings::ShowHistogram:
            emit visibleRangeChanged(m_valueRange);
            updateLayout();
            break;
        default:
            break;
        }
    }
    if (rangeChanged)
        updateRange();
    if (!m_selectingBars && !m_dragging)
        updateVisibleRange();
    update();
}

void ColorScale::updateTimerSlot()
{
    if (!m_settings)
        return;
    if (m_visibleRange != m_valueRange)
        m_settings->setCustomRange(m_visibleRange.first, m_visibleRange.second);
    else
        m_settings->resetCustomRange();
}

void ColorScale::applyHistogramRangeClicked()
{
    const auto* item = qobject_cast<InfoCustomEvent*>(sender());
    if (!item || !m_settings)
        return;
    const QVariantList bounds = item->data().toList();
    if (bounds.size() == 2)
        m_settings->setCustomRange(bounds.at(0).toDouble(), bounds.at(1).toDouble());
}

int ColorScale::pixelOf(double value) const
{
    const double span = m_valueRange.second - m_valueRange.first;
    if (!(span > 0.0))
        return 0;
    return toPixel(std::ceil((value - m_valueRange.first) * stripLength() / span));
}

double ColorScale::valueAtPixel(double pixel) const
{
    const int length = stripLength();
    if (length <= 0)
        return m_valueRange.first;
    return clampInto(m_valueRange.first + (m_valueRange.second - m_valueRange.first) * pixel / length, m_valueRange);
}

double ColorScale::axisCoordinate(const QPointF& position) const
{
    if (isHorizontal())
        return position.x() - m_barRect.left();
    return m_barRect.height() - m_labelHeight / 2 - (position.y() - m_barRect.top());
}

QRect ColorScale::markerZone() const
{
    QRect zone = m_barRect;
    if (isHorizontal() && showsValueDistribution())
        zone.setBottom(zone.bottom() + m_barThickness);
    if (!isHorizontal())
        zone.setLeft(m_barRect.right() - m_barThickness - 1);
    return zone.adjusted(-6, -3, 6, 3);
}

bool ColorScale::inDistributionArea(const QPointF& position) const
{
    if (!isHorizontal() || !showsValueDistribution())
        return false;
    const QRect area(QPoint(m_barRect.left(), m_barRect.top()), QPoint(m_barRect.right(), m_barRect.top() + 39));
    return area.contains(position.toPoint());
}

void ColorScale::mousePressEvent(QMouseEvent* event)
{
    const QPoint position = event->position().toPoint();
    m_dragPos = position;
    m_pressButton = event->button();
    if (event->button() == Qt::LeftButton || event->button() == Qt::MiddleButton) {
        m_pressedBar = m_hoveredBar;
        m_pressPos = position;
    }
    if (event->button() != Qt::LeftButton)
        return;
    if (m_hoverLower) {
        m_dragging = true;
        if (m_hoverUpper)
            setCursor(Qt::ClosedHandCursor);
    } else if (m_hoverUpper) {
        m_dragging = true;
    }
}

void ColorScale::dragTo(const QPointF& position)
{
    const double span = m_valueRange.second - m_valueRange.first;
    const int length = stripLength();
    if (!(span > 0.0) || length <= 0)
        return;
    if (m_hoverLower && m_hoverUpper) {
        const double delta = isHorizontal() ? position.x() - m_dragPos.x() : m_dragPos.y() - position.y();
        const double width = m_visibleRange.second - m_visibleRange.first;
        double lower = std::max(m_visibleRange.first + delta / length * span, m_valueRange.first);
        lower = std::min(lower, m_valueRange.second - width);
        if (lower == m_visibleRange.first)
            return;
        m_visibleRange = { lower, lower + width };
        m_dragPos = position.toPoint();
    } else {
        const double pixel = axisCoordinate(position);
        const int lowerPixel = pixelOf(m_visibleRange.first);
        const int upperPixel = pixelOf(m_visibleRange.second);
        if (m_hoverLower)
            m_visibleRange.first = valueAtPixel(std::clamp(pixel, 0.0, double(upperPixel - markerReach)));
        else
            m_visibleRange.second = valueAtPixel(std::clamp(pixel, double(lowerPixel + markerReach), double(length)));
    }
    update();
    m_updateTimer->start();
}

void ColorScale::hoverAt(const QPointF& position)
{
    m_hoveredBar = -1;
    const double coordinate = axisCoordinate(position);
    if (isHorizontal() && showsValueDistribution()) {
        if (m_pressedBar >= 0 && m_pressButton == Qt::LeftButton && !m_selectingBars
            && std::abs(position.x() - m_pressPos.x()) > selectionThreshold)
            m_selectingBars = true;
        if (inDistributionArea(position) || m_selectingBars) {
            double nearest = std::numeric_limits<double>::infinity();
            for (std::size_t i = 0; i < m_bars.size(); ++i) {
                const QRect& rect = m_bars[i].rect;
                const double distance = std::abs((rect.left() + rect.right()) / 2.0 - coordinate);
                if (distance < nearest) {
                    nearest = distance;
                    m_hoveredBar = int(i);
                }
            }
        }
        if (m_selectingBars && m_pressedBar >= 0 && m_hoveredBar >= 0 && m_pressedBar < int(m_bars.size())) {
            const DistributionBar& low = m_bars[std::min(m_pressedBar, m_hoveredBar)];
            const DistributionBar& high = m_bars[std::max(m_pressedBar, m_hoveredBar)];
            const Range selected { clampInto(low.lower, m_valueRange), clampInto(high.upper, m_valueRange) };
            if (selected != m_visibleRange) {
                m_visibleRange = selected;
                m_updateTimer->start();
                update();
            }
        }
    }

    const bool barPressed = m_pressedBar >= 0 && m_pressButton == Qt::LeftButton;
    if (!markerZone().contains(position.toPoint()) || inDistributionArea(position) || m_selectingBars || barPressed) {
        m_overBar = false;
        if (m_hoverLower || m_hoverUpper)
            clearHover();
        return;
    }
    m_overBar = true;
    const bool wasLower = m_hoverLower;
    const bool wasUpper = m_hoverUpper;
    const int lower = pixelOf(m_visibleRange.first);
    const int upper = pixelOf(m_visibleRange.second);
    const Qt::CursorShape resize = isHorizontal() ? Qt::SizeHorCursor : Qt::SizeVerCursor;
    if (std::abs(coordinate - lower) <= markerReach) {
        m_hoverLower = true;
        m_hoverUpper = false;
        setCursor(resize);
    } else if (std::abs(coordinate - upper) <= markerReach) {
        m_hoverLower = false;
        m_hoverUpper = true;
        setCursor(resize);
    } else if (coordinate >= lower - 2 && coordinate <= upper + 2) {
        m_hoverLower = m_hoverUpper = true;
        setCursor(Qt::OpenHandCursor);
    } else {
        m_hoverLower = m_hoverUpper = false;
        setCursor(Qt::ArrowCursor);
    }
    if (wasLower != m_hoverLower || wasUpper != m_hoverUpper)
        update();
}

void ColorScale::clearHover()
{
    m_hoverLower = m_hoverUpper = false;
    update();
    setCursor(Qt::ArrowCursor);
}

void ColorScale::mouseMoveEvent(QMouseEvent* event)
{
    if (m_dragging)
        dragTo(event->position());
    else
        hoverAt(event->position());
}

void ColorScale::mouseReleaseEvent(QMouseEvent*)
{
    if (m_hoverLower && m_hoverUpper)
        setCursor(Qt::OpenHandCursor);
    if (!m_selectingBars && m_hoveredBar == m_pressedBar) {
        m_selectedBar = m_hoveredBar;
        emitBarContext(m_selectedBar);
    }
    m_dragging = false;
    m_selectingBars = false;
    m_pressedBar = -1;
    m_updateTimer->stop();
    updateTimerSlot();
    update();
}

void ColorScale::emitBarContext(int index)
{
    if (index < 0 || index >= int(m_bars.size()))
        return;
    const DistributionBar& bar = m_bars[std::size_t(index)];
    auto* apply = new InfoCustomEvent(colorScaleKind, tr("Apply Range"));
    apply->setData(QVariantList { bar.lower, bar.upper });
    connect(apply, &InfoCustomEvent::itemClicked, this, &ColorScale::applyHistogramRangeClicked);
    emit updateContext({ new InfoValue(intervalBeginKind, bar.lower, 0, 0),
        new InfoValue(intervalEndKind, bar.upper, 0, 1), new InfoValue(measurementsKind, bar.value, 0, 2),
        new InfoText(percentileKind, QStringLiteral("%1 / %2").arg(index + 1).arg(m_bars.size())), apply });
}

void ColorScale::mouseDoubleClickEvent(QMouseEvent* event)
{
    if (event->button() != Qt::LeftButton || !m_settings)
        return;
    if (m_overBar) {
        m_settings->resetCustomRange();
    } else if (m_hoveredBar >= 0 && m_hoveredBar < int(m_bars.size())) {
        m_selectedBar = m_hoveredBar;
        const DistributionBar& bar = m_bars[std::size_t(m_hoveredBar)];
        m_settings->setCustomRange(clampInto(bar.lower, m_valueRange), clampInto(bar.upper, m_valueRange));
    }
}

void ColorScale::leaveEvent(QEvent* event)
{
    m_overBar = false;
    if (m_hoverLower || m_hoverUpper)
        clearHover();
    QWidget::leaveEvent(event);
}

QBrush ColorScale::backgroundBrush() const
{
    for (const QWidget* widget = this; widget; widget = widget->parentWidget()) {
        if (widget->autoFillBackground())
            return widget->palette().brush(widget->backgroundRole());
    }
    return QPalette().window();
}

void ColorScale::paintEvent(QPaintEvent*)
{
    if (!m_traceDb)
        return;
    QPainter painter(this);
    if (isHorizontal())
        drawHorizontal(&painter);
    else
        drawVertical(&painter);
}

namespace {

// Labels drawn on the strip: a text path with a halo, placed at the first
// candidate x at which it stays inside the band and clear of the others.
class HaloLabels {
public:
    HaloLabels(const QFont& font, int baseline, int bandWidth)
        : m_font(font)
        , m_metrics(font)
        , m_baseline(baseline)
        , m_bandWidth(bandWidth)
    {
    }

    std::optional<QRect> place(const QString& text, std::initializer_list<int> candidates) const
    {
        const int textWidth = m_metrics.horizontalAdvance(text);
        for (const int x : candidates) {
            const QRect rect(x, m_baseline - m_metrics.ascent(), textWidth, m_metrics.height());
            const bool inside = rect.left() >= 0 && rect.right() <= m_bandWidth - 1;
            const bool clear = std::none_of(
                m_placed.cbegin(), m_placed.cend(), [&](const auto& label) { return label.first.intersects(rect); });
            if (inside && clear)
                return rect;
        }
        return std::nullopt;
    }
    void add(const QString& text, const QRect& rect) { m_placed.emplace_back(rect, text); }
    bool intersectsAny(const QRect& rect) const
    {
        return std::any_of(
            m_placed.cbegin(), m_placed.cend(), [&](const auto& label) { return label.first.intersects(rect); });
    }

    void draw(QPainter* painter, const QPen& textPen) const
    {
        QPen halo = textPen;
        halo.setWidthF(textPen.widthF() + 3.0);
        QColor haloColor = utils::contrastColor(textPen.color());
        haloColor.setAlpha(180);
        halo.setColor(haloColor);
        halo.setJoinStyle(Qt::RoundJoin);
        painter->save();
        painter->setRenderHint(QPainter::Antialiasing, true);
        for (const auto& [rect, text] : m_placed) {
            QPainterPath path;
            path.addText(QPointF(rect.left(), m_baseline), m_font, text);
            painter->strokePath(path, halo);
            painter->fillPath(path, textPen.color());
        }
        painter->restore();
    }

private:
    QFont m_font;
    QFontMetrics m_metrics;
    int m_baseline;
    int m_bandWidth;
    std::vector<std::pair<QRect, QString>> m_placed;
};

} // namespace

void ColorScale::drawHorizontal(QPainter* painter) const
{
    const double minimum = m_valueRange.first;
    const double maximum = m_valueRange.second;
    if (minimum == maximum) {
        qWarning() << "Can't draw color scale for zero-length range"
                   << "[" << minimum << "," << maximum << "]";
        return;
    }
    const ApplicationSettings& application = m_traceDb->impl()->applicationSettings();
    const QBrush background = backgroundBrush();
    const QPen contrast = utils::contrastPen(application.chartAppearancePen().pen, background);
    const QColor contrastColor = utils::contrastColor(utils::brushColor(background));
    const QFont font = chartFont();
    const int stripWidth = m_barRect.width();
    const int lowerPixel = pixelOf(m_visibleRange.first);
    const int upperPixel = pixelOf(m_visibleRange.second);
    const int thickness = m_barThickness;

    painter->save();
    painter->translate(m_barRect.left(), m_barRect.top() + 2);
    if (showsValueDistribution()) {
        const QColor below = colorAt(minimum);
        const QColor above = colorAt(maximum);
        for (std::size_t i = 0; i < m_bars.size(); ++i) {
            const QRect& rect = m_bars[i].rect;
            if (!(rect.left() < rect.right()))
                continue;
            QColor color(15, 82, 186);
            if (rect.right() < lowerPixel)
                color = below;
            else if (rect.left() >= upperPixel - 1)
                color = above;
            if (int(i) == m_selectedBar) {
                painter->fillRect(
                    QRect(QPoint(rect.left(), 0), QPoint(rect.right(), distributionHeight - 1)), QColor(Qt::lightGray));
                painter->fillRect(rect, QColor(Qt::red));
            } else if (rect.bottom() >= rect.top()) {
                painter->fillRect(rect, color);
            }
        }
        painter->translate(0, distributionHeight + 2);
    }
    painter->fillRect(QRect(QPoint(0, 0), QPoint(stripWidth - 1, thickness - 1)), checkerboardBrush());
    if (m_visibleRange.first != minimum)
        painter->fillRect(QRect(QPoint(0, 0), QPoint(lowerPixel, thickness - 1)), colorAt(minimum));
    if (m_visibleRange.second != maximum)
        painter->fillRect(QRect(QPoint(upperPixel, 0), QPoint(stripWidth - 1, thickness - 1)), colorAt(maximum));
    if (lowerPixel != upperPixel)
        painter->drawImage(QRect(lowerPixel, 0, upperPixel - lowerPixel, thickness), m_gradientImage);

    painter->setPen(contrast);
    if (m_hoverLower && !m_hoverUpper)
        painter->drawLine(lowerPixel, 0, lowerPixel, thickness);
    if (m_hoverUpper && !m_hoverLower)
        painter->drawLine(upperPixel, 0, upperPixel, thickness);
    if (m_selectingBars && showsValueDistribution()) {
        painter->setPen(Qt::NoPen);
        painter->setBrush(application.chartAppearancePen().fillBrush);
        painter->drawRect(QRect(QPoint(lowerPixel - 1, -39), QPoint(upperPixel, -4)));
        painter->setPen(contrast);
        painter->drawLine(lowerPixel, -38, lowerPixel, -4);
        painter->drawLine(upperPixel, -38, upperPixel, -4);
    }

    painter->setPen(Qt::NoPen);
    painter->setBrush(contrastColor);
    for (const int x : { lowerPixel, upperPixel }) {
        const QPoint tip(x, thickness);
        painter->drawPolygon(QPolygon({ tip + QPoint(-5, 5), tip, tip + QPoint(5, 5) }));
    }

    painter->setFont(font);
    painter->setPen(contrastColor);
    const QFontMetrics metrics(font);
    for (const ColorScaleTick& tick : m_ticks) {
        painter->drawText(QPoint(tick.position, thickness + metrics.ascent() + 5), tick.text);
        painter->drawLine(tick.tick, thickness - 3, tick.tick, thickness + 3);
    }
    painter->setBrush(Qt::NoBrush);
    painter->drawRect(QRect(QPoint(0, 0), QPoint(stripWidth - 1, thickness - 1)));

    HaloLabels labels(font, (thickness - metrics.height()) / 2 + metrics.ascent(), stripWidth);
    if (m_hoverLower || m_hoverUpper) {
        const auto format = colorScaleMarkerText;
        const QString lowerText = format(m_visibleRange.first);
        const QString upperText = format(m_visibleRange.second);
        const int lowerWidth = metrics.horizontalAdvance(lowerText);
        if (m_hoverLower && m_hoverUpper) {
            const auto lowerRect = labels.place(lowerText, { lowerPixel - lowerWidth - 4, lowerPixel + 4 });
            const auto upperRect = lowerRect
                ? labels.place(upperText, { upperPixel + 4, upperPixel - metrics.horizontalAdvance(upperText) - 4 })
                : std::nullopt;
            if (lowerRect && upperRect && !lowerRect->intersects(*upperRect)) {
                labels.add(lowerText, *lowerRect);
                labels.add(upperText, *upperRect);
            } else {
                const QString both = lowerText + QStringLiteral(" - ") + upperText;
                const int bothWidth = metrics.horizontalAdvance(both);
                if (const auto rect = labels.place(both, { upperPixel + 4, lowerPixel - bothWidth - 4 }))
                    labels.add(both, *rect);
            }
        } else if (m_hoverLower) {
            if (const auto rect = labels.place(lowerText, { lowerPixel - lowerWidth - 4, lowerPixel + 4 }))
                labels.add(lowerText, *rect);
        } else {
            const int upperWidth = metrics.horizontalAdvance(upperText);
            if (const auto rect = labels.place(upperText, { upperPixel + 4, upperPixel - upperWidth - 4 }))
                labels.add(upperText, *rect);
        }
    }
    if (!m_title.isEmpty()) {
        const int titleWidth = metrics.horizontalAdvance(m_title);
        const int baseline = (thickness - metrics.height()) / 2 + metrics.ascent();
        const QRect rect((stripWidth - titleWidth) / 2, baseline - metrics.ascent(), titleWidth, metrics.height());
        if (!labels.intersectsAny(rect))
            labels.add(m_title, rect);
    }
    labels.draw(painter, application.chartAppearanceFont().axisPen);
    painter->restore();
}

void ColorScale::drawVertical(QPainter* painter) const
{
    const double minimum = m_valueRange.first;
    const double maximum = m_valueRange.second;
    const int height = m_barRect.height();
    const int halfLabel = m_labelHeight / 2;
    const int length = height - m_labelHeight;
    const double span = maximum - minimum;
    if (!(span > 0.0) || length <= 0)
        return;
    const auto y
        = [&](double value) { return height - halfLabel - toPixel(std::ceil((value - minimum) * length / span)); };
    const ApplicationSettings& application = m_traceDb->impl()->applicationSettings();
    const QBrush background = backgroundBrush();
    const QColor contrastColor = utils::contrastColor(utils::brushColor(background));
    const int x = m_barRect.width() - 1 - m_barThickness - 1;
    const int yUpper = y(m_visibleRange.second);
    const int yLower = y(m_visibleRange.first);

    painter->save();
    painter->translate(m_barRect.topLeft());
    painter->setFont(chartFont());
    if (m_visibleRange.second != maximum)
        painter->fillRect(QRect(x, halfLabel, m_barThickness, yUpper - halfLabel), colorAt(maximum));
    if (m_visibleRange.first != minimum)
        painter->fillRect(QRect(x, yLower, m_barThickness, height - halfLabel - yLower), colorAt(minimum));
    if (yUpper != yLower)
        painter->drawImage(QRect(x, yUpper, m_barThickness, yLower - yUpper), m_gradientImage);

    painter->setPen(Qt::NoPen);
    painter->setBrush(contrastColor);
    for (const int markerY : { yUpper, yLower }) {
        const QPoint tip(x, markerY);
        painter->drawPolygon(QPolygon({ tip + QPoint(-5, -5), tip, tip + QPoint(-5, 5) }));
    }
    painter->setPen(utils::contrastPen(application.chartAppearancePen().pen, background));
    if (m_hoverLower && !m_hoverUpper)
        painter->drawLine(x, yLower, x + m_barThickness - 1, yLower);
    if (m_hoverUpper && !m_hoverLower)
        painter->drawLine(x, yUpper, x + m_barThickness - 1, yUpper);

    painter->setPen(utils::contrastPen(application.axisPen(), background));
    for (const ColorScaleTick& tick : m_ticks) {
        const int textWidth = m_fontMetrics.boundingRect(tick.text).width();
        painter->drawText(QPoint(x - textWidth - 10, tick.position - 1), tick.text);
        painter->drawLine(x - 3, tick.tick, x + 3, tick.tick);
    }
    painter->setBrush(Qt::NoBrush);
    painter->drawRect(QRectF(x, m_labelHeight * 0.5, m_barThickness, length));
    painter->restore();
}
