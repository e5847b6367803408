#include "display/ZoomDisplay/ZoomMainWidget.h"

#include "display/shared/EventModeActions.h"
#include "display/shared/MenuHelpers.h"
#include "display/shared/SetZoomDialog.h"
#include "display/shared/TraceAccessors.h"

#include "settings/ApplicationSettings.h"
#include "settings/GeneralSettings.h"
#include "settings/StateAppearanceSettings.h"
#include "shared/TraceSession.h"
#include "shared/formatting/ValueFormatting.h"
#include "shared/trace/HoverEnabledShortcut.h"
#include "shared/trace/TraceDb.h"
#include "shared/trace/TraceUndo.h"

#include <QContextMenuEvent>
#include <QFontMetrics>
#include <QKeyEvent>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QToolBar>
#include <QWheelEvent>

#include <algorithm>
#include <cmath>
#include <limits>
#include <map>
#include <vector>

namespace {

// Label and status texts. timeMode: 0 ticks, 1 seconds, 2 dates.
QString zoomTimeText(int timeMode, std::optional<double> startUnixTime, double displayedValue)
{
    DateOrigin origin;
    if (startUnixTime) {
        origin.epochSeconds = *startUnixTime;
        origin.showDate = timeMode == TimeModeDate;
    }
    const int mode = timeMode == TimeModeDate && !startUnixTime ? TimeModeSeconds : timeMode;
    return formatValue(mode, origin, true, displayedValue);
}

QString zoomSpanText(int timeMode, int durationFormat, double displayedSpan)
{
    if (timeMode == TimeModeTicks)
        return formatValue(TimeModeTicks, DateOrigin(), true, displayedSpan);
    return formatValueSpan(TimeModeSeconds, durationFormat, displayedSpan);
}

// Pixel values are computed in double and clamped before they become ints,
// so far or degenerate times never overflow a cast.
int clampedPixel(double value)
{
    if (std::isnan(value))
        return 0;
    return static_cast<int>(std::clamp(value, -1e6, 1e6));
}

bool finiteValues(const ThumbnailData& reply)
{
    for (const Ctp::Thumbnail::Summary& column : reply.timeline) {
        for (const auto& [id, value] : column.values) {
            if (!std::isfinite(value) || value < 0)
                return false;
        }
    }
    return true;
}

double columnSum(const Ctp::Thumbnail::Summary& column)
{
    double sum = 0.0;
    for (const auto& [id, value] : column.values)
        sum += value;
    return sum;
}

} // namespace

ZoomMainWidget::ZoomMainWidget(DisplaySettings& settings, bool previewMode, QWidget* parent)
    : DisplayWidget(settings, parent)
    , m_previewMode(previewMode)
    , m_showTraceTimeRange(previewMode)
    , m_shortcut(new HoverEnabledShortcut(QKeySequence(Qt::CTRL | Qt::Key_R), this))
    , m_transactionManager(
          TransactionManager::CancelAll, [this] { showStatusWidget(); }, [this] { hideStatusWidget(); })
{
    qRegisterMetaType<Qt::Orientation>();
    connect(m_shortcut, &QShortcut::activated, this, &ZoomMainWidget::resetZoom);
    installEventFilter(m_shortcut);
    m_shortcut->setEnabled(false);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
    setFocusPolicy(Qt::ClickFocus);
    setMouseTracking(true);
}

ZoomMainWidget::~ZoomMainWidget()
{
    removeEventFilter(m_shortcut);
    m_transactionManager.cancelAllTransactions();
}

void ZoomMainWidget::setTraceDb(TraceDb* traceDb)
{
    if (!traceDb || traceDb == this->traceDb())
        return;
    DisplayWidget::setTraceDb(traceDb);
    TraceDbImpl* impl = traceDb->impl();
    impl->registerTransactionManager(&m_transactionManager);
    connect(&impl->effectiveSettings().stateAppearance(), &StateAppearanceSettings::statesChanged, this,
        &ZoomMainWidget::updateScale);
    connect(traceDb, &TraceDb::processSelectionChanged, this, &ZoomMainWidget::updateScale);
    connect(&impl->applicationSettings(), &ApplicationSettings::fontChanged, this, &ZoomMainWidget::redraw);
    connect(traceDb, &TraceDb::timeOffsetChanged, this, &ZoomMainWidget::updateScale);
    connect(&impl->effectiveSettings().general(), &GeneralSettings::timeModeChanged, this, &ZoomMainWidget::redraw);
    connect(traceDb, &TraceDb::zoomChanged, this, [this] { updateRanges(); });
    recomputeTimePerPixel();
    updateRanges();
    updateScale();
}

void ZoomMainWidget::handleChange(int kind, const QVariant& data)
{
    (void)data;
    if (kind == 0 || kind == 1)
        updateRanges();
    else if (kind == 14 || kind == 15)
        updateScale();
}

void ZoomMainWidget::updateScale()
{
    if (!traceDb())
        return;
    requestUpdate();
    recomputeTimePerPixel();
    redraw();
}

void ZoomMainWidget::setOrientation(Qt::Orientation orientation)
{
    m_orientation = orientation;
    updateScale();
}

void ZoomMainWidget::setLoadingProgress(double loadedUntil)
{
    m_loadingProgress = true;
    m_showTraceTimeRange = false;
    if (std::isfinite(loadedUntil))
        m_loadedUntil = std::max(m_loadedUntil, loadedUntil);
    requestUpdateSoon();
    redraw();
    updateRanges();
}

void ZoomMainWidget::setShowTraceTimeRange(bool show)
{
    m_showTraceTimeRange = show;
    updateRanges();
}

bool ZoomMainWidget::event(QEvent* e)
{
    // A toolbar that holds the strip turns it with itself.
    if (e->type() == QEvent::ParentChange) {
        auto* toolBar = qobject_cast<QToolBar*>(parentWidget());
        if (toolBar != m_connectedToolBar.data()) {
            if (m_connectedToolBar)
                disconnect(m_connectedToolBar, nullptr, this, nullptr);
            m_connectedToolBar = toolBar;
            if (toolBar) {
                connect(toolBar, &QToolBar::orientationChanged, this, &ZoomMainWidget::setOrientation);
                setOrientation(toolBar->orientation());
            }
        }
    }
    return DisplayWidget::event(e);
}

QSize ZoomMainWidget::minimumSizeHint() const
{
    return { 20, 20 };
}

int ZoomMainWidget::penWidth() const
{
    if (!traceDb())
        return 1;
    const int width = traceDb()->impl()->applicationSettings().chartAppearancePen().outlinePen.width();
    return std::clamp(width, 0, 16);
}

int ZoomMainWidget::length() const
{
    return m_orientation == Qt::Horizontal ? width() : height();
}

int ZoomMainWidget::thickness() const
{
    return m_orientation == Qt::Horizontal ? height() : width();
}

int ZoomMainWidget::pixelExtent() const
{
    return length() - 2 * penWidth();
}

void ZoomMainWidget::recomputeTimePerPixel()
{
    const int extent = pixelExtent();
    m_timePerPixel = extent > 0 ? (m_range.end - m_range.begin) / extent : std::numeric_limits<double>::infinity();
}

TimeRange ZoomMainWidget::loadedRange() const
{
    const ContextData& context = traceDb()->context();
    return { context.startTime, context.stopTime };
}

TimeRange ZoomMainWidget::fullRange() const
{
    const ContextData& context = traceDb()->context();
    // A server that names no whole range loaded all of it.
    if (!(context.rangeStopTime > context.rangeStartTime))
        return loadedRange();
    return { context.rangeStartTime + context.timeOffset, context.rangeStopTime + context.timeOffset };
}

void ZoomMainWidget::updateRanges()
{
    if (!traceDb())
        return;
    m_zoom = traceDb()->impl()->zoom();
    const TimeRange full = m_showTraceTimeRange ? fullRange() : loadedRange();
    if (full == m_range) {
        redraw();
        return;
    }
    m_range = full;
    requestUpdate();
    recomputeTimePerPixel();
    redraw();
}

std::optional<Ctp::Thumbnail::ClientRequest> ZoomMainWidget::thumbnailRequest() const
{
    if (!traceDb() || !m_thumbnailsAvailable || !(m_showTraceTimeRange || m_loadingProgress))
        return std::nullopt;
    const int extent = pixelExtent();
    const int rows = thickness() - 6;
    if (extent <= 0 || rows <= 0)
        return std::nullopt;
    double width = extent;
    if (!(m_showTraceTimeRange && !m_loadingProgress)) {
        const ContextData& context = traceDb()->context();
        const TimeRange whole = fullRange();
        const double loaded = context.loadedStopTime - context.loadedStartTime;
        width = loaded > 0 ? (whole.end - whole.begin) * extent / loaded : extent;
    }
    // The server refuses wider timelines; a zero or non-finite span asks for one column.
    if (!std::isfinite(width))
        width = maximumThumbnailWidth;
    Ctp::Thumbnail::ClientRequest request;
    request.timelineWidth
        = static_cast<std::uint32_t>(std::clamp(std::floor(width), 1.0, double(maximumThumbnailWidth)));
    request.timelineHeight = static_cast<std::uint32_t>(rows);
    request.keepOriginal = false;
    request.type = Ctp::Thumbnail::regionActivity;
    return request;
}

std::optional<Ctp::StateTimeline::ClientRequest> ZoomMainWidget::stateTimelineRequest() const
{
    if (!traceDb() || m_previewMode)
        return std::nullopt;
    const int extent = pixelExtent();
    const int across = thickness();
    if (extent <= 0 || across - 6 <= 0)
        return std::nullopt;
    const ContextData& context = traceDb()->context();
    const QList<std::int32_t>& ids = context.processIds;
    const qsizetype n = ids.size();
    const qsizetype wanted = 2 * static_cast<qsizetype>(across);
    Ctp::StateTimeline::ClientRequest request;
    auto& groups = request.timeline.locationGroups;
    if (wanted < n) {
        // Evenly sampled rows: the strip cannot show more.
        const double step = double(n) / double(wanted);
        for (qsizetype k = 0; k < wanted; ++k) {
            const auto index = std::clamp<qsizetype>(static_cast<qsizetype>(double(k) * step), 0, n - 1);
            const std::int32_t id = ids[index];
            groups.emplace(id, CompressedSet<int>::fromValues(std::vector<int> { id }));
        }
    } else {
        for (const std::int32_t id : ids)
            groups.emplace(id, CompressedSet<int>::fromValues(std::vector<int> { id }));
    }
    // Data exists only in the loaded range: it is asked for at the scale of
    // the strip and drawn where the loaded range lies on it.
    const TimeRange loaded = loadedRange();
    const double span = m_range.end - m_range.begin;
    const double width = span > 0 ? (loaded.end - loaded.begin) / span * extent : extent;
    request.timeline.startTime = loaded.begin - context.timeOffset;
    request.timeline.stopTime = loaded.end - context.timeOffset;
    request.timeline.timelineWidth
        = static_cast<std::uint32_t>(std::clamp(std::floor(width), 1.0, double(maximumThumbnailWidth)));
    request.functionFilterId = 0;
    request.eventMode = toRequestEventMode(effectiveEventMode(0, traceDb()));
    return request;
}

void ZoomMainWidget::sendTransaction()
{
    m_transactionManager.cancelAllTransactions();
    if (!traceDb())
        return;
    m_stateTimeline.reset();
    m_thumbnail.reset();
    m_sentThumbnailRequest.reset();
    if (auto request = thumbnailRequest()) {
        m_sentThumbnailRequest = request;
        m_transactionManager.submitQuery(
            std::make_unique<ThumbnailQuery>(static_cast<ThumbnailQuery::Receiver*>(this), *request));
        return;
    }
    if (auto request = stateTimelineRequest())
        m_transactionManager.submitQuery(
            std::make_unique<StateTimelineQuery>(static_cast<StateTimelineQuery::Receiver*>(this), *request));
}

void ZoomMainWidget::receive(StateTimelineData&& data)
{
    for (const auto& [group, timeline] : data.timelines) {
        for (const auto& run : timeline.states) {
            // A run beyond any width the strip asks for is no reply to it.
            if (run.startPixel > maximumThumbnailWidth)
                return;
        }
    }
    m_stateTimeline = std::move(data);
    m_thumbnail.reset();
    paintCachedPicture();
}

void ZoomMainWidget::receive(ThumbnailData&& data)
{
    if (!data.success) {
        // No thumbnail to show: the strip falls back to the state timeline.
        m_thumbnailsAvailable = false;
        m_thumbnail = std::move(data);
        m_stateTimeline.reset();
        paintCachedPicture();
        requestUpdateSoon();
        return;
    }
    // Hostile or broken replies leave the last good picture.
    const std::size_t columns = data.timeline.size();
    if (data.request.timelineHeight == 0 || columns == 0 || columns > maximumThumbnailWidth || !finiteValues(data))
        return;
    if (std::any_of(data.timeline.cbegin(), data.timeline.cend(),
            [](const Ctp::Thumbnail::Summary& column) { return !(columnSum(column) > 0); }))
        return;
    if (m_loadingProgress && traceDb()) {
        const ContextData& context = traceDb()->context();
        const TimeRange whole = fullRange();
        const double span = whole.end - whole.begin;
        const double first = span > 0 ? double(columns) * (context.loadedStartTime - whole.begin) / span : 0.0;
        if (!(first >= 0.0) || first > double(columns))
            return;
    }
    m_thumbnail = std::move(data);
    m_stateTimeline.reset();
    paintCachedPicture();
    emit thumbnailShown();
}

void ZoomMainWidget::paintCachedPicture()
{
    const QSize size = m_orientation == Qt::Horizontal ? QSize(width(), height()) : QSize(height(), width());
    resizeImage(size, QColor(), devicePixelRatioF());
    QImage* image = cacheImage();
    if (image && traceDb()) {
        QPainter painter(image);
        if (m_thumbnail)
            drawThumbnail(painter);
        else if (m_stateTimeline)
            drawStateTimeline(painter);
    }
    update();
}

void ZoomMainWidget::clearPicture(QPainter& painter) const
{
    const QPaintDevice* device = painter.device();
    const QRect viewport(QPoint(0, 0), QSize(device->width(), device->height()) / device->devicePixelRatioF());
    painter.fillRect(viewport, displayBackgroundBrush(*traceDb()));
    painter.setPen(Qt::NoPen);
}

void ZoomMainWidget::drawStateTimeline(QPainter& painter) const
{
    clearPicture(painter);
    if (!m_stateTimeline || !m_stateTimeline->success)
        return;
    const int extent = pixelExtent();
    const double span = m_range.end - m_range.begin;
    if (extent <= 0 || !(span > 0))
        return;
    const TimeRange loaded = loadedRange();
    const double totalWidth
        = std::clamp(std::ceil((loaded.end - loaded.begin) / span * extent), 0.0, double(maximumThumbnailWidth));
    const auto wt = static_cast<std::int64_t>(totalWidth);
    const double x0 = std::clamp((loaded.begin - m_range.begin) / span * extent, -1e6, 1e6);
    const int p = penWidth();
    const int across = thickness();

    // Cells of every row: start pixel, end pixel, state.
    struct Cell {
        std::int64_t start;
        std::int64_t end;
        std::int32_t state;
    };
    std::vector<std::vector<Cell>> rows;
    for (const auto& [group, timeline] : m_stateTimeline->timelines) {
        std::vector<Cell> cells;
        for (std::size_t i = 0; i < timeline.states.size(); ++i) {
            const std::int64_t start = std::min<std::int64_t>(timeline.states[i].startPixel, wt);
            const std::int64_t end
                = i + 1 < timeline.states.size() ? std::min<std::int64_t>(timeline.states[i + 1].startPixel, wt) : wt;
            if (end > start)
                cells.push_back({ start, end, timeline.states[i].stateId });
        }
        if (!cells.empty())
            rows.push_back(std::move(cells));
    }
    if (rows.empty())
        return;

    // Steps between consecutive cell boundaries of all rows.
    std::vector<std::int64_t> bounds;
    for (const auto& cells : rows) {
        for (const Cell& cell : cells) {
            bounds.push_back(cell.start);
            bounds.push_back(cell.end);
        }
    }
    std::sort(bounds.begin(), bounds.end());
    bounds.erase(std::unique(bounds.begin(), bounds.end()), bounds.end());

    const auto busyAt = [&rows](std::int64_t pixel, std::vector<std::size_t>& cursor, std::vector<std::int32_t>& out) {
        out.clear();
        for (std::size_t r = 0; r < rows.size(); ++r) {
            const auto& cells = rows[r];
            while (cursor[r] < cells.size() && cells[cursor[r]].end <= pixel)
                ++cursor[r];
            if (cursor[r] < cells.size() && cells[cursor[r]].start <= pixel && cells[cursor[r]].state != -1)
                out.push_back(cells[cursor[r]].state);
        }
    };
    std::size_t most = 0;
    std::vector<std::int32_t> states;
    {
        std::vector<std::size_t> cursor(rows.size(), 0);
        for (std::size_t b = 0; b + 1 < bounds.size(); ++b) {
            busyAt(bounds[b], cursor, states);
            most = std::max(most, states.size());
        }
    }
    const std::size_t rowCount = most > 0 && most < rows.size() ? most : rows.size();
    const double h = double(across - 6) / double(rowCount);
    StateAppearanceSettings& appearance = traceDb()->impl()->effectiveSettings().stateAppearance();
    const ContextData& context = traceDb()->context();
    std::vector<std::size_t> cursor(rows.size(), 0);
    std::vector<QColor> colours;
    for (std::size_t b = 0; b + 1 < bounds.size(); ++b) {
        const std::int64_t v = bounds[b];
        const std::int64_t w = bounds[b + 1];
        busyAt(v, cursor, states);
        colours.clear();
        for (const std::int32_t state : states)
            colours.push_back(appearance.stateColor(context, state));
        std::sort(colours.begin(), colours.end(), [](const QColor& a, const QColor& c) { return a.rgb() > c.rgb(); });
        for (std::size_t k = 0; k < colours.size(); ++k) {
            const double top = across - 3 - h * double(k + 1);
            painter.fillRect(QRectF(x0 + double(v) + p, top, double(w - v), h + 0.5), colours[k]);
        }
    }
}

void ZoomMainWidget::drawThumbnail(QPainter& painter) const
{
    clearPicture(painter);
    if (!m_thumbnail || !m_thumbnail->success)
        return;
    const auto& columns = m_thumbnail->timeline;
    const std::size_t count = columns.size();
    const int rows = static_cast<int>(std::min<std::uint32_t>(m_thumbnail->request.timelineHeight, 65'536));
    const int pixelRows = thickness() - 6;
    if (rows <= 0 || pixelRows <= 0 || count == 0)
        return;
    // Each thumbnail row's share of the pixel rows; the rest one each to the first rows.
    std::vector<int> share(static_cast<std::size_t>(rows), pixelRows / rows);
    for (int r = 0; r < pixelRows % rows; ++r)
        ++share[static_cast<std::size_t>(r)];

    std::size_t first = 0;
    if (m_loadingProgress) {
        const ContextData& context = traceDb()->context();
        const TimeRange whole = fullRange();
        const double span = whole.end - whole.begin;
        const double c0 = span > 0 ? double(count) * (context.loadedStartTime - whole.begin) / span : 0.0;
        first = static_cast<std::size_t>(std::clamp(c0, 0.0, double(count)));
    }
    const std::size_t drawn = std::min(count - first, static_cast<std::size_t>(std::max(length(), 0)));
    StateAppearanceSettings& appearance = traceDb()->impl()->effectiveSettings().stateAppearance();
    const ContextData& context = traceDb()->context();
    std::vector<std::pair<std::int32_t, double>> entries;
    std::vector<QColor> rowColours;
    for (std::size_t i = 0; i < drawn; ++i) {
        const Ctp::Thumbnail::Summary& column = columns[first + i];
        entries.assign(column.values.cbegin(), column.values.cend());
        // Time without a function goes last, so that its share stays blank
        // on top instead of pushing the functions up.
        std::sort(entries.begin(), entries.end(), [](const auto& a, const auto& c) {
            return std::make_pair(a.first == -1, a.first) < std::make_pair(c.first == -1, c.first);
        });
        const double sum = columnSum(column);
        if (!(sum > 0))
            continue;
        rowColours.clear();
        double running = 0.0;
        for (const auto& [id, value] : entries) {
            running += value;
            if (id == -1)
                continue;
            const auto upTo = static_cast<std::size_t>(std::clamp(std::round(running / sum * rows), 0.0, double(rows)));
            const QColor colour = appearance.stateColor(context, id);
            while (rowColours.size() < upTo)
                rowColours.push_back(colour);
        }
        std::stable_sort(
            rowColours.begin(), rowColours.end(), [](const QColor& a, const QColor& c) { return a.rgb() > c.rgb(); });
        int bottom = thickness() - 3;
        for (std::size_t k = 0; k < rowColours.size(); ++k) {
            const int pixels = share[k];
            if (pixels > 0)
                painter.fillRect(QRect(3 + static_cast<int>(i), bottom - pixels, 1, pixels), rowColours[k]);
            bottom -= pixels;
        }
    }
}

QRect ZoomMainWidget::beginHandleRect() const
{
    const int p = penWidth();
    const double s = m_timePerPixel;
    const int b = s > 0 && std::isfinite(s) ? clampedPixel((m_zoom.begin - m_range.begin) / s) : 0;
    return QRect(QPoint(b, 0), QPoint(b + p - 1, thickness()));
}

QRect ZoomMainWidget::endHandleRect() const
{
    const int p = penWidth();
    const double s = m_timePerPixel;
    const int e = s > 0 && std::isfinite(s) ? clampedPixel((m_zoom.end - m_range.begin) / s) : 0;
    return QRect(QPoint(p + e, 0), QPoint(2 * p + e - 1, thickness()));
}

QRect ZoomMainWidget::windowRect() const
{
    return QRect(QPoint(beginHandleRect().right() + 1, 3), QPoint(endHandleRect().left() - 1, thickness() - 4));
}

QPoint ZoomMainWidget::toStrip(const QPointF& pos) const
{
    const QPoint point = pos.toPoint();
    if (m_orientation == Qt::Horizontal)
        return point;
    return { height() - point.y(), point.x() };
}

double ZoomMainWidget::toDisplayTime(double t) const
{
    return t * timeDisplayFactor(traceDb());
}

double ZoomMainWidget::pixelToTime(int pixel) const
{
    const int extent = pixelExtent();
    if (extent <= 0)
        return m_range.begin;
    const double span = m_range.end - m_range.begin;
    const int p = penWidth();
    const double low = m_range.begin + double(pixel - p) / extent * span;
    const double high = m_range.begin + double(pixel - p + 1) / extent * span;
    const double factor = timeDisplayFactor(traceDb());
    if (!(factor > 0))
        return low;
    // A round time inside the pixel reads better in the status bar.
    const double nice = niceValueInRange(false, toDisplayTime(low), toDisplayTime(high));
    const double ticks = nice / factor;
    return std::isfinite(ticks) && ticks >= std::min(low, high) && ticks <= std::max(low, high) ? ticks : low;
}

QString ZoomMainWidget::timeText(double t) const
{
    if (!traceDb())
        return {};
    const auto mode = static_cast<int>(traceDb()->impl()->effectiveSettings().general().timeMode());
    return zoomTimeText(mode, traceDb()->context().startUnixTime, toDisplayTime(t));
}

bool ZoomMainWidget::acceptsTimeOffset() const
{
    return traceDb() && traceDb()->impl()->isComparison();
}

void ZoomMainWidget::setZoomRange(double begin, double end)
{
    TraceDb* trace = traceDb();
    if (!trace)
        return;
    const TimeRange current = trace->impl()->zoom();
    if (current.begin == begin && current.end == end)
        return;
    if (!m_previewMode) {
        applyHorizontalZoom(trace, true, begin, end);
        return;
    }
    trace->impl()->setZoom(begin, end);
    m_zoom = trace->impl()->zoom();
    redraw();
    emit zoomChanged(m_zoom);
}

void ZoomMainWidget::zoomDialogSlot()
{
    TraceDb* trace = traceDb();
    if (!trace || m_previewMode)
        return;
    SetZoomDialog::run(
        trace, this, acceptsTimeOffset(),
        [this](double begin, double end) {
            TraceDb* trace = traceDb();
            if (!trace || !(end - begin > SetZoomDialog::smallestZoom))
                return;
            const TimeRange zoom = trace->impl()->zoom();
            if (begin != zoom.begin || end != zoom.end)
                applyHorizontalZoom(trace, false, begin, end);
        },
        m_dialogRunner);
}

void ZoomMainWidget::resetZoom()
{
    TraceDb* trace = traceDb();
    if (!trace)
        return;
    if (!m_previewMode) {
        const TimeRange loaded = loadedRange();
        applyHorizontalZoom(trace, false, loaded.begin, loaded.end);
        return;
    }
    m_zoom = trace->impl()->zoom();
    redraw();
}

void ZoomMainWidget::redraw()
{
    m_outsideLabels = QPainterPath();
    m_insideLabels = QPainterPath();
    if (!traceDb() || m_loadingProgress) {
        update();
        return;
    }
    const int across = thickness();
    const int along = length();
    QFont font = traceDb()->impl()->applicationSettings().chartAppearanceFont().font;
    const int fitted = std::max(across / 2, 1);
    if (QFontMetrics(font).height() > fitted)
        font.setPixelSize(std::max(fitted - 2, 1));
    const QFontMetrics metrics(font);
    const int fontHeight = metrics.height();
    if (across < fontHeight) {
        update();
        return;
    }
    if (m_offsetDragging) {
        const double d = (m_offsetDragCurrent - m_offsetDragStart) * m_timePerPixel;
        const double offset = traceDb()->context().timeOffset;
        QString text = (d > 0 ? QStringLiteral("+") : QString()) + timeText(d);
        const QString shifted = timeText(d + offset);
        if (shifted != text)
            text += QStringLiteral("  /  %1").arg(shifted);
        m_outsideLabels.addText(
            along / 2.0 - metrics.horizontalAdvance(text) / 2.0, across / 2.0 + fontHeight / 2.0, font, text);
        update();
        return;
    }
    const QString beginText = timeText(m_zoom.begin);
    const QString endText = timeText(m_zoom.end);
    const int timeMode = static_cast<int>(traceDb()->impl()->effectiveSettings().general().timeMode());
    const QString spanText = zoomSpanText(timeMode, traceDb()->impl()->effectiveSettings().general().durationFormat(),
        toDisplayTime(m_zoom.end - m_zoom.begin));
    const int wB = metrics.horizontalAdvance(beginText);
    const int wE = metrics.horizontalAdvance(endText);
    const int wD = metrics.horizontalAdvance(spanText);
    const int bx1 = beginHandleRect().left();
    const int bx2 = beginHandleRect().right();
    const int ex1 = endHandleRect().left();
    const int ex2 = endHandleRect().right();

    struct Label {
        QString text;
        int x = -1;
        bool shown = false;
    };
    Label begin { beginText };
    Label end { endText };
    if (bx1 - wB >= 4)
        begin = { beginText, bx1 - wB - 3, true };
    else if (bx2 + wB + 3 < ex1)
        begin = { beginText, bx2 + 3, true };
    else if (ex2 + wB + 3 < along)
        begin = { beginText, ex2 + 3, true };
    if (ex2 + wE + 3 < along) {
        end = { endText, ex2 + 3, true };
        if (begin.shown && begin.x + wB >= end.x) {
            const QString joined = beginText + QStringLiteral(" - ") + endText;
            begin.shown = false;
            end = { joined, end.x, end.x + metrics.horizontalAdvance(joined) < along };
        }
    } else {
        int x = ex1 - wE - 3;
        if (x <= bx2)
            x = bx1 - wE - 3;
        end = { endText, x, bx1 - wE >= 4 || x > bx2 };
        if (end.shown && begin.shown && begin.x + wB >= end.x) {
            if (begin.x < bx1) {
                const QString joined = beginText + QStringLiteral(" - ") + endText;
                begin = { joined, bx1 - metrics.horizontalAdvance(joined) - 3, true };
                end.shown = false;
            } else {
                begin.shown = end.shown = false;
            }
        }
    }
    Label span { spanText, std::clamp(bx2 + (ex1 - bx2) / 2 - wD / 2, 3, std::max(along - wD - 3, 3)), true };

    const bool twoLines = across >= 2 * fontHeight;
    const auto place = [&](const Label& label, int baseline, bool durationLabel) {
        if (!label.shown || label.x < 1)
            return;
        const int width = metrics.horizontalAdvance(label.text);
        const bool inside = durationLabel ? (label.x > bx2 && label.x + width < ex1) : (label.x > bx2 && label.x < ex1);
        (inside ? m_insideLabels : m_outsideLabels).addText(label.x, baseline, font, label.text);
    };
    const int middle = across / 2 + fontHeight / 2;
    if (twoLines) {
        place(begin, fontHeight, false);
        place(end, fontHeight, false);
        place(span, begin.shown || end.shown ? across - 5 : middle, true);
    } else {
        place(span, middle, true);
    }
    update();
}

void ZoomMainWidget::paintEvent(QPaintEvent* event)
{
    (void)event;
    TraceDb* trace = traceDb();
    if (!trace)
        return;
    QPainter painter(this);
    painter.save();
    if (m_orientation == Qt::Vertical) {
        painter.translate(0, height());
        painter.rotate(-90);
    }
    if (isCacheEnabled() && cacheImage()) {
        const int shift = m_offsetDragging ? m_offsetDragCurrent - m_offsetDragStart : 0;
        painter.drawImage(QPoint(shift, 0), *cacheImage());
    } else if (m_thumbnail) {
        drawThumbnail(painter);
    } else if (m_stateTimeline) {
        drawStateTimeline(painter);
    }
    painter.restore();
    painter.setRenderHint(QPainter::Antialiasing);
    const ApplicationSettings& application = trace->impl()->applicationSettings();
    const QPen textPen = application.chartAppearanceFont().axisPen;
    QPen halo = textPen;
    halo.setWidthF(textPen.widthF() + 3);
    halo.setColor(QColor(255, 255, 255, 180));
    halo.setJoinStyle(Qt::RoundJoin);
    if (m_offsetDragging) {
        painter.strokePath(m_outsideLabels, halo);
        painter.fillPath(m_outsideLabels, textPen.color());
        return;
    }
    if (m_orientation == Qt::Vertical) {
        painter.translate(0, height());
        painter.rotate(-90);
    }
    const QBrush fill = application.chartAppearancePen().fillBrush;
    if (!m_loadingProgress) {
        painter.setPen(Qt::NoPen);
        const QColor outline = application.chartAppearancePen().outlinePen.color();
        painter.fillRect(beginHandleRect(), outline);
        painter.fillRect(endHandleRect(), outline);
        painter.fillRect(windowRect(), fill);
    }
    // Time without data, in the trace's background.
    QColor shade = displayBackgroundBrush(*trace).color();
    shade.setAlpha(150);
    const double s = m_timePerPixel;
    const int along = length();
    const int across = thickness();
    const auto shadeFrom = [&](double x1, double x2) {
        const double from = std::clamp(x1, -1.0, double(along));
        const double to = std::clamp(x2, -1.0, double(along));
        if (from < along && to > from)
            painter.fillRect(QRectF(from, 0, to - from, across), shade);
    };
    if (s > 0 && std::isfinite(s)) {
        if (m_loadingProgress) {
            shadeFrom((m_loadedUntil - m_range.begin) / s, along);
        } else if (m_showTraceTimeRange) {
            const TimeRange loaded = loadedRange();
            shadeFrom(0, (loaded.begin - m_range.begin) / s - 1);
            shadeFrom(2 * penWidth() + (loaded.end - m_range.begin) / s, along);
        }
    }
    if (m_loadingProgress)
        return;
    if (!m_outsideLabels.isEmpty())
        painter.strokePath(m_outsideLabels, halo);
    if (!m_insideLabels.isEmpty()) {
        QPen insideHalo = halo;
        QColor colour = fill.color();
        colour.setAlpha(std::abs(180 - colour.alpha()));
        insideHalo.setColor(colour);
        painter.strokePath(m_insideLabels, insideHalo);
    }
    painter.fillPath(m_outsideLabels, textPen.color());
    painter.fillPath(m_insideLabels, textPen.color());
}

void ZoomMainWidget::resizeEvent(QResizeEvent* event)
{
    DisplayWidget::resizeEvent(event);
    updateScale();
}

void ZoomMainWidget::mousePressEvent(QMouseEvent* event)
{
    if (event->button() != Qt::LeftButton || !traceDb())
        return;
    const QPoint strip = toStrip(event->position());
    if ((event->modifiers() & Qt::ControlModifier) && acceptsTimeOffset()) {
        if (!m_offsetDragging) {
            m_offsetDragStart = m_offsetDragCurrent = strip.x();
            m_offsetDragging = true;
        }
        setCursor(Qt::ClosedHandCursor);
        return;
    }
    const double t = pixelToTime(std::clamp(strip.x(), 0, length()));
    const bool inWindow = windowRect().contains(strip);
    if (beginHandleRect().contains(strip) || inWindow) {
        m_grabbingBegin = true;
        m_grabBeginOffset = t - m_zoom.begin;
    }
    if (endHandleRect().contains(strip) || inWindow) {
        m_grabbingEnd = true;
        m_grabEndOffset = m_zoom.end - t;
    }
    if (inWindow)
        setCursor(Qt::ClosedHandCursor);
}

void ZoomMainWidget::mouseMoveEvent(QMouseEvent* event)
{
    if (!traceDb())
        return;
    const QPoint strip = toStrip(event->position());
    if (m_offsetDragging) {
        m_offsetDragCurrent = strip.x();
        redraw();
        return;
    }
    if ((event->modifiers() & Qt::ControlModifier) && acceptsTimeOffset()) {
        setCursor(Qt::OpenHandCursor);
        return;
    }
    updateHover(strip);
}

void ZoomMainWidget::updateHover(const QPoint& strip)
{
    const Qt::CursorShape sizeCursor = m_orientation == Qt::Horizontal ? Qt::SizeHorCursor : Qt::SizeVerCursor;
    const bool onBegin = beginHandleRect().contains(strip);
    const bool onEnd = endHandleRect().contains(strip);
    if (m_grabbingBegin && m_grabbingEnd)
        setCursor(Qt::ClosedHandCursor);
    else if (m_grabbingBegin || m_grabbingEnd || onBegin || onEnd)
        setCursor(sizeCursor);
    else if (windowRect().contains(strip))
        setCursor(Qt::OpenHandCursor);
    else
        setCursor(Qt::ArrowCursor);

    const double t = pixelToTime(std::clamp(strip.x(), 0, length()));
    const double s = m_timePerPixel;
    if (isDragging() && std::isfinite(s)) {
        const TimeRange bounds = loadedRange();
        if (m_grabbingBegin && m_grabbingEnd) {
            TimeRange moved { t - m_grabBeginOffset, t + m_grabEndOffset };
            m_zoom = clampTimeRange(moved, bounds);
        } else if (m_grabbingBegin) {
            double begin = std::clamp(t - m_grabBeginOffset, bounds.begin, std::max(bounds.begin, bounds.end));
            if (m_zoom.end - begin < s)
                begin = m_zoom.end - s;
            m_zoom.begin = begin;
        } else {
            double end = std::clamp(t + m_grabEndOffset, bounds.begin, std::max(bounds.begin, bounds.end));
            if (end - m_zoom.begin < s)
                end = m_zoom.begin + s;
            m_zoom.end = end;
        }
        redraw();
        emit zoomChanged(m_zoom);
        // A preview follows at once; the display applies the whole drag as
        // one undo step when the button is released.
        if (m_previewMode)
            setZoomRange(m_zoom.begin, m_zoom.end);
    }
    if (m_grabbingBegin && m_grabbingEnd) {
        showStatusMessage(QStringLiteral("%1 - %2").arg(timeText(m_zoom.begin), timeText(m_zoom.end)));
        return;
    }
    double shown = t;
    if (onBegin || m_grabbingBegin)
        shown = m_zoom.begin;
    else if (onEnd || m_grabbingEnd)
        shown = m_zoom.end;
    showStatusMessage(timeText(shown));
}

void ZoomMainWidget::mouseReleaseEvent(QMouseEvent* event)
{
    if ((event->buttons() & Qt::LeftButton) || !traceDb())
        return;
    if (m_offsetDragging) {
        m_offsetDragging = false;
        const int moved = m_offsetDragCurrent - m_offsetDragStart;
        if (moved > 0) {
            const double offset = moved * m_timePerPixel + traceDb()->context().timeOffset;
            if (std::isfinite(offset))
                traceDb()->setTimeOffset(offset);
            setCursor(Qt::ArrowCursor);
            redraw();
            return;
        }
        redraw();
    }
    const bool dragged = isDragging();
    m_grabbingBegin = m_grabbingEnd = false;
    updateHover(toStrip(event->position()));
    if (dragged)
        setZoomRange(m_zoom.begin, m_zoom.end);
}

void ZoomMainWidget::mouseDoubleClickEvent(QMouseEvent* event)
{
    (void)event;
    resetZoom();
}

void ZoomMainWidget::keyPressEvent(QKeyEvent* event)
{
    if (traceDb() && (event->key() == Qt::Key_Left || event->key() == Qt::Key_Right)) {
        const TimeRange zoom = traceDb()->impl()->zoom();
        const double step = (zoom.end - zoom.begin) * (event->key() == Qt::Key_Left ? -1.0 : 1.0);
        TimeRange moved { zoom.begin + step, zoom.end + step };
        clampTimeRange(moved, loadedRange());
        setZoomRange(moved.begin, moved.end);
    }
    QWidget::keyPressEvent(event);
}

void ZoomMainWidget::wheelEvent(QWheelEvent* event)
{
    // A strip of no length has no scale to wheel on.
    if (!traceDb() || event->buttons() != Qt::NoButton || pixelExtent() <= 0)
        return;
    const TimeRange zoom = traceDb()->impl()->zoom();
    const double span = zoom.end - zoom.begin;
    const QPoint delta = event->angleDelta();
    TimeRange wanted;
    if (std::abs(delta.y()) < std::abs(delta.x())) {
        const double g = delta.x() / 120.0 * 0.3 * span;
        wanted = { zoom.begin - g, zoom.end - g };
        clampTimeRange(wanted, loadedRange());
    } else {
        const double g = delta.y() / 120.0 * -0.2 * span;
        wanted = { zoom.begin - g / 2, zoom.end + g / 2 };
        clampTimeRange(wanted, loadedRange());
        if (!(wanted.end - wanted.begin > 1))
            return;
    }
    if (!std::isfinite(wanted.begin) || !std::isfinite(wanted.end))
        return;
    setZoomRange(wanted.begin, wanted.end);
    event->accept();
}

QMenu* ZoomMainWidget::createContextMenu()
{
    TraceDb* trace = traceDb();
    if (!trace || m_previewMode)
        return nullptr;
    auto* menu = new QMenu(this);
    GeneralSettings& general = trace->impl()->effectiveSettings().general();
    const QPointer<QUndoStack> undoStack = trace->undoStack();
    QMenu* timeModes = menu->addMenu(tr("Set Time Mode"));
    const QPointer<GeneralSettings> generalGuard(&general);
    addUndoableExclusiveActions<int, int>(
        timeModes, { 0, 1, 2 },
        [generalGuard] { return generalGuard ? static_cast<int>(generalGuard->timeMode()) : 0; },
        [generalGuard](int mode) {
            if (generalGuard)
                generalGuard->setTimeMode(static_cast<TimeMode>(mode));
        },
        true, [](int mode) { return tr(TraceSession::timeModeName(mode)); }, undoStack);
    addEventModeActions(
        menu, [generalGuard] { return generalGuard ? generalGuard->eventMode() : GeneralSettings::Both; },
        &trace->impl()->openReply(), undoStack,
        [generalGuard](GeneralSettings::EventMode mode) {
            if (generalGuard)
                generalGuard->setEventMode(mode);
        },
        false);
    menu->addAction(tr("Set Zoom..."), this, &ZoomMainWidget::zoomDialogSlot);
    menu->addSeparator();
    QAction* reset = menu->addAction(tr("Reset Zoom"), this, &ZoomMainWidget::resetZoom);
    reset->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_R));
    const ContextData& context = trace->context();
    if (acceptsTimeOffset()) {
        menu->addAction(tr("Reset Time Offset"), this, [this] {
            if (traceDb())
                traceDb()->setTimeOffset(-traceDb()->context().loadedStartTime);
        });
    } else if (!(fullRange() == loadedRange()) && context.rangeStopTime > context.rangeStartTime) {
        menu->addSeparator();
        QMenu* options = menu->addMenu(tr("Options"));
        addUndoableFlagAction(
            options, tr("Show Trace Time Range"), m_showTraceTimeRange,
            [self = QPointer<ZoomMainWidget>(this)](bool show) {
                if (self)
                    self->setShowTraceTimeRange(show);
            },
            undoStack);
    }
    return menu;
}

void ZoomMainWidget::contextMenuEvent(QContextMenuEvent* event)
{
    QMenu* menu = createContextMenu();
    if (!menu)
        return;
    menu->exec(event->globalPos());
    delete menu;
}
