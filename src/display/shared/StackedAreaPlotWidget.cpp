#include "display/shared/StackedAreaPlotWidget.h"

#include "display/shared/StackedAreaPlotAgent.h"
#include "display/shared/TraceAccessors.h"

#include "settings/ApplicationSettings.h"
#include "shared/trace/TraceDb.h"
#include "utils/Colors.h"
#include "utils/NaturalSortKey.h"

#include <QMouseEvent>
#include <QPainter>

#include <algorithm>
#include <cmath>
#include <numeric>

namespace {

int truncatedPixel(double value)
{
    if (std::isnan(value))
        return 0;
    return static_cast<int>(std::clamp(value, -2147483647.0, 2147483646.0));
}

} // namespace

StackedAreaPlotWidget::StackedAreaPlotWidget(const SummaryTimelineBaseSettings* displaySettings, QWidget* parent)
    : QWidget(parent)
    , m_displaySettings(displaySettings)
{
    qRegisterMetaType<StackedAreaPlotWidget::Item>();
    qRegisterMetaType<StackedAreaPlotWidget::CompareLess>("StackedAreaPlotWidget::CompareLess");
    qRegisterMetaType<Qt::SortOrder>();
    qRegisterMetaType<SummaryTimelineBaseSettings::SortColumn>("SummaryTimelineBaseSettings::SortColumn");
}

StackedAreaPlotWidget::~StackedAreaPlotWidget() = default;

void StackedAreaPlotWidget::setApplicationSettings(ApplicationSettings* settings)
{
    if (m_fontConnection)
        disconnect(m_fontConnection);
    m_settings = settings;
    m_agent = std::make_unique<StackedAreaPlotAgent>(settings, m_trace.data());
    if (settings)
        m_fontConnection = connect(settings, &ApplicationSettings::fontChanged, this, qOverload<>(&QWidget::update));
    update();
}

void StackedAreaPlotWidget::setTraceDb(TraceDb* trace)
{
    m_trace = trace;
    if (m_settings)
        m_agent = std::make_unique<StackedAreaPlotAgent>(m_settings, trace);
    update();
}

void StackedAreaPlotWidget::setData(double begin, double end, std::vector<StackedAreaPlotSeries> series)
{
    m_selectionActive = false;
    m_selection = {};
    m_dataBegin = begin;
    m_dataEnd = end;
    m_series = std::move(series);
    size_t longest = 0;
    for (const auto& one : m_series)
        longest = std::max(longest, one.values.size());
    for (auto& one : m_series) {
        one.values.resize(longest, 0.0);
        one.total = std::accumulate(one.values.begin(), one.values.end(), 0.0);
    }
    update();
}

void StackedAreaPlotWidget::setMaximum(double value)
{
    if (m_shownUpper == m_maximum) {
        m_maximum = value;
        m_shownUpper = value;
    } else {
        m_maximum = value;
        m_shownUpper = std::min(m_shownUpper, value);
        if (m_shownUpper <= m_shownLower) {
            m_shownLower = 0.0;
            m_shownUpper = value;
        }
    }
    update();
}

void StackedAreaPlotWidget::setShownRange(double lower, double upper)
{
    m_shownLower = lower;
    m_shownUpper = upper;
    update();
}

void StackedAreaPlotWidget::setDrawOrder(std::vector<size_t> order)
{
    m_drawOrder = std::move(order);
    update();
}

int StackedAreaPlotWidget::labelColumnWidth() const
{
    return m_trace ? m_trace->impl()->labelWidth() : 0;
}

double StackedAreaPlotWidget::columnWidth() const
{
    if (m_series.empty() || m_series.front().values.empty())
        return 0.0;
    return static_cast<double>(width() - labelColumnWidth()) / static_cast<double>(m_series.front().values.size());
}

QRect StackedAreaPlotWidget::axisRect() const
{
    const int half = (m_agent ? m_agent->fontMetrics() : fontMetrics()).height() / 2;
    return QRect(QPoint(0, half + 1), QPoint(width() - 1, height() - 1 - (half + 1)));
}

QBrush StackedAreaPlotWidget::background() const
{
    if (m_trace)
        return displayBackgroundBrush(*m_trace);
    return palette().brush(QPalette::Base);
}

std::vector<size_t> StackedAreaPlotWidget::validOrder() const
{
    std::vector<size_t> order;
    for (const size_t index : m_drawOrder) {
        if (index < m_series.size())
            order.push_back(index);
    }
    return order;
}

void StackedAreaPlotWidget::paintEvent(QPaintEvent*)
{
    if (!m_settings || !m_agent)
        return;
    QPainter painter(this);
    const QBrush backgroundBrush = background();
    painter.fillRect(rect(), backgroundBrush);
    const size_t n = m_series.empty() ? 0 : m_series.front().values.size();
    m_agent->setXGridPositions(n > 0 && m_timeGrid ? m_timeGrid() : QList<int>());

    const bool showMessage = m_displaySettings && m_displaySettings->showStatusLine.value();
    if (!m_agent->begin(&painter, width(), height(), axisRect(), showMessage, m_shownLower, m_shownUpper))
        return;
    m_agent->drawZeroLine();

    const int plotWidth = width() - labelColumnWidth();
    const TimeRange shown = m_trace ? requestTimeRange(*m_trace) : TimeRange { m_dataBegin, m_dataEnd };
    const double span = shown.end - shown.begin;
    PlotAgent::PolylineParameters params;
    params.xScale = span != 0.0 ? (m_dataEnd - m_dataBegin) * columnWidth() / span : columnWidth();
    params.xOffset = span != 0.0 ? truncatedPixel((m_dataBegin - shown.begin) / span * plotWidth) : 0;
    params.xMin = 0;
    params.xMax = width();
    params.antialiased
        = m_displaySettings && m_displaySettings->interpolation.value() && m_displaySettings->stepSize.value() > 1;
    const bool outline = m_displaySettings && m_displaySettings->drawLines.value();

    painter.setPen(Qt::NoPen);
    QList<double> lower(static_cast<qsizetype>(n), 0.0);
    QList<double> upper = lower;
    std::vector<QList<double>> tops;
    for (const size_t index : validOrder()) {
        const StackedAreaPlotSeries& one = m_series[index];
        painter.setBrush(QBrush(one.color));
        for (size_t i = 0; i < n && i < one.values.size(); ++i)
            upper[static_cast<qsizetype>(i)] += one.values[i];
        if (n > 0 && std::isfinite(params.xScale))
            m_agent->fillLineDifference(lower, upper, params, one.name);
        if (outline)
            tops.push_back(upper);
        lower = upper;
    }
    if (!tops.empty() && std::isfinite(params.xScale)) {
        painter.save();
        painter.setPen(utils::contrastColor(utils::brushColor(backgroundBrush)));
        painter.setBrush(Qt::NoBrush);
        painter.setRenderHint(QPainter::Antialiasing, params.antialiased);
        painter.setClipRect(m_agent->plotRect());
        painter.translate(m_agent->origin());
        for (const auto& top : tops)
            painter.drawPolyline(m_agent->stepPolyline(top, params));
        painter.restore();
    }
    m_agent->end();

    if (m_selectionActive) {
        const double column = columnWidth();
        const auto& columns = m_agent->columns();
        auto it = columns.lower_bound(static_cast<int>(std::ceil(column * (m_selection.column + 1))));
        if (it != columns.begin()) {
            const int x = std::prev(it)->first;
            const QRect axis = m_agent->axisRect();
            painter.save();
            painter.setPen(m_settings->chartAppearancePen().pen);
            painter.setBrush(m_settings->chartAppearancePen().fillBrush);
            painter.setClipRect(m_agent->plotRect());
            painter.translate(m_agent->origin());
            painter.drawRect(
                QRect(QPoint(x - 1, axis.top() - axis.bottom() - 1), QPoint(truncatedPixel(x + column), -1)));
            painter.restore();
        }
    }
}

std::optional<StackedAreaPlotWidget::Item> StackedAreaPlotWidget::itemAt(QPoint pos) const
{
    const int x = pos.x() - labelColumnWidth();
    if (m_series.empty() || m_series.front().values.empty() || x < 0)
        return std::nullopt;
    const double n = static_cast<double>(m_series.front().values.size());
    const double column = std::floor(x / ((width() - labelColumnWidth()) / n));
    if (!(column >= 0.0 && column < n))
        return std::nullopt;
    const int index = static_cast<int>(column);
    // The axis as the last paint laid it out, else as it will be.
    const QRect axis = m_agent && !m_agent->axisRect().isNull() ? m_agent->axisRect() : axisRect();
    const int row = axis.bottom() - pos.y();
    if (row < 0 || row >= axis.height())
        return Item { -1, index };
    const double value = m_shownLower + (m_shownUpper - m_shownLower) * row / axis.height();
    double sum = 0.0;
    for (const size_t series : validOrder()) {
        const auto& values = m_series[series].values;
        if (static_cast<size_t>(index) >= values.size())
            continue;
        sum += values[static_cast<size_t>(index)];
        if (sum > value)
            return Item { static_cast<int>(series), index };
    }
    return Item { -1, index };
}

void StackedAreaPlotWidget::mouseReleaseEvent(QMouseEvent* event)
{
    QWidget::mouseReleaseEvent(event);
    const bool wasActive = m_selectionActive;
    const Item old = m_selection;
    if (event->button() != Qt::LeftButton && event->button() != Qt::MiddleButton) {
        m_selectionActive = false;
    } else if (const std::optional<Item> hit = itemAt(event->position().toPoint())) {
        m_selectionActive = true;
        m_selection = *hit;
        emit itemSelected(*hit);
    } else {
        m_selectionActive = false;
    }
    if (wasActive != m_selectionActive || (m_selectionActive && !(old == m_selection)))
        update();
}

StackedAreaPlotWidget::CompareLess StackedAreaPlotWidget::getCompareLess(
    SummaryTimelineBaseSettings::SortColumn sortColumn, Qt::SortOrder sortOrder) const
{
    // Copies, so that the ordering stays valid while the owner sorts.
    const std::vector<StackedAreaPlotSeries>& series = m_series;
    if (sortColumn == SummaryTimelineBaseSettings::ByName) {
        auto keys = std::make_shared<std::vector<NaturalSortKey>>();
        for (size_t i = 0; i < series.size(); ++i)
            appendNaturalSortKey(*keys, static_cast<int>(i), series[i].name);
        const bool descending = sortOrder == Qt::DescendingOrder;
        return [keys, descending](size_t a, size_t b) {
            if (a >= keys->size() || b >= keys->size())
                return a < b;
            return descending ? (*keys)[a] < (*keys)[b] : (*keys)[b] < (*keys)[a];
        };
    }
    if (sortColumn == SummaryTimelineBaseSettings::ByValue) {
        auto totals = std::make_shared<std::vector<double>>();
        for (const auto& one : series)
            totals->push_back(one.total);
        const bool descending = sortOrder == Qt::DescendingOrder;
        return [totals, descending](size_t a, size_t b) {
            if (a >= totals->size() || b >= totals->size())
                return a < b;
            return descending ? (*totals)[a] < (*totals)[b] : (*totals)[a] > (*totals)[b];
        };
    }
    return [](size_t a, size_t b) { return a < b; };
}
