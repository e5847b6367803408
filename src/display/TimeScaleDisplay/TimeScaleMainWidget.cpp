#include "display/TimeScaleDisplay/TimeScaleMainWidget.h"

#include "display/TimeScaleDisplay/TimeScaleDisplaySettings.h"
#include "display/shared/MenuHelpers.h"
#include "display/shared/SetZoomDialog.h"
#include "display/shared/SetZoomWidget.h"
#include "display/shared/TimeAxisLookup.h"
#include "display/shared/TimelineOverlay.h"
#include "display/shared/TraceAccessors.h"

#include "settings/ApplicationSettings.h"
#include "settings/GeneralSettings.h"
#include "shared/scales/DateTimeScale.h"
#include "shared/scales/LinearSiScale.h"
#include "shared/scales/LinearTimeScale.h"
#include "shared/trace/BaseViewInterface.h"
#include "shared/trace/HoverEnabledShortcut.h"
#include "shared/trace/TraceDb.h"
#include "shared/trace/TraceDisplayInterface.h"
#include "shared/trace/TraceUndo.h"

#include <QAction>
#include <QApplication>
#include <QContextMenuEvent>
#include <QMenu>
#include <QPainter>
#include <QTimer>

#include <algorithm>
#include <cmath>

namespace {

// Pixels between ticks the scales keep at least.
constexpr int minimumTickSpacing = 10;
// Typed ranges this short (in ticks) are no zoom.
// Change code of the ticks, sent to the displays of the axis's view.
constexpr int ticksChangedCode = 8;
constexpr int labelRequestDelayMs = 100;
// Far off-chart positions stay well inside int after the cast.
constexpr double farPixel = 1.0e9;

} // namespace

TimeScaleMainWidget::TimeScaleMainWidget(TimeScaleDisplaySettings& settings, QWidget* parent)
    : DisplayWidget(settings, parent)
    , m_settings(&settings)
    , m_resetShortcut(new HoverEnabledShortcut(QKeySequence(Qt::CTRL | Qt::Key_R), this))
{
    connect(m_resetShortcut, &QShortcut::activated, this, &TimeScaleMainWidget::resetSlot);
    installEventFilter(m_resetShortcut);
    m_resetShortcut->setEnabled(false);

    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
    setFocusPolicy(Qt::ClickFocus);

    m_resetAction = new QAction(tr("Reset Zoom"), this);
    m_resetAction->setShortcut(m_resetShortcut->key());
    connect(m_resetAction, &QAction::triggered, this, &TimeScaleMainWidget::resetSlot);
    m_setZoomAction = new QAction(tr("Set Zoom..."), this);
    connect(m_setZoomAction, &QAction::triggered, this, &TimeScaleMainWidget::zoomDialogSlot);

    // Dragging on the axis selects a time range to zoom to, horizontally only.
    m_overlay = new TimelineOverlay(this);
    m_overlay->zoomingAgent().setZoomMode(ZoomingAgent::HorizontalZoom);
    m_overlay->setTickSource([this] { return timeScaleTicks(); });
    connect(m_overlay, &TimelineOverlay::showStatusMessage, this, &DisplayWidget::showStatusMessage);
    connect(m_overlay, &TimelineOverlay::changeCursor, this, [this](Qt::CursorShape shape) { setCursor(shape); });
}

TimeScaleMainWidget::~TimeScaleMainWidget()
{
    removeEventFilter(m_resetShortcut);
    delete m_resetShortcut;
}

QFont TimeScaleMainWidget::chartFont() const
{
    const TraceDb* trace = traceDb();
    return trace ? trace->impl()->applicationSettings().chartAppearanceFont().font : font();
}

void TimeScaleMainWidget::setTraceDb(TraceDb* db)
{
    if (!db || traceDb())
        return;
    DisplayWidget::setTraceDb(db);
    if (m_overlay->traceDb() != db)
        m_overlay->setTraceDb(db);
    // The axis draws its own marks.
    m_overlay->setDrawBackground(false);
    m_overlay->update();
    // Zooms that no display hears of (a drag on an overlay, the wheel) still move the ticks.
    connect(db->impl(), &TraceDbImpl::zoomChanged, this, &TimeScaleMainWidget::updateTimeScale);
    connect(&db->impl()->effectiveSettings().general(), &GeneralSettings::timeModeChanged, this,
        &TimeScaleMainWidget::rebuildScale);
    connect(&db->impl()->applicationSettings(), &ApplicationSettings::fontChanged, this,
        &TimeScaleMainWidget::fontChangedSlot);
    const QFontMetrics metrics(chartFont());
    setMinimumHeight(metrics.height() + 1);
    rebuildScale();
    m_requestedLabelWidth = metrics.horizontalAdvance(QStringLiteral("0.000 ms")) / 2;
}

void TimeScaleMainWidget::rebuildScale()
{
    const TraceDb* trace = traceDb();
    if (!trace)
        return;
    const QFontMetrics metrics(chartFont());
    const GeneralSettings& general = trace->impl()->effectiveSettings().general();
    const std::optional<double>& start = trace->context().startUnixTime;
    m_scale.reset();
    switch (general.timeMode()) {
    case TimeMode::Ticks:
        m_scale = std::make_unique<LinearSiScale>(metrics, Qt::Horizontal, QString(), 1.0, -12, 24);
        break;
    case TimeMode::Date:
        if (start && std::isfinite(*start)) {
            m_scale = std::make_unique<DateTimeScale>(
                metrics, Qt::Horizontal, general.durationFormat(), DateOrigin { *start, true });
            break;
        }
        [[fallthrough]];
    case TimeMode::Seconds:
        m_scale = std::make_unique<LinearTimeScale>(metrics, Qt::Horizontal);
        break;
    }
    updateTimeScale();
}

void TimeScaleMainWidget::updateTimeScale()
{
    if (!m_scale || !traceDb())
        return;
    const std::vector<PlacedTick> previous = std::move(m_ticks);
    m_ticks.clear();
    computeTicks();
    if (m_ticks != previous) {
        update();
        announceTicks();
    }
}

void TimeScaleMainWidget::computeTicks()
{
    const TraceDb* trace = traceDb();
    const TraceDbImpl* impl = trace->impl();
    const int width = this->width();
    const int left = impl->labelWidth();
    const int right = impl->labelMargin();
    const int available = width - left - right;
    m_pixelsPerUnit = 0.0;
    if (available <= 0)
        return;
    const double factor = timeDisplayFactor(trace);
    const double begin = impl->zoom().begin * factor;
    const double end = impl->zoom().end * factor;
    const double traceBegin = trace->context().startTime * factor;
    const double traceEnd = trace->context().stopTime * factor;
    const double pixelTime = (end - begin) / available;
    const double threshold
        = m_settings->useOffsetMode.value() ? 0.0 : impl->applicationSettings().chartAppearanceFont().tickParameter;
    if (!(end > begin)
        || !m_scale->canUpdateTicks(begin, end, traceBegin, traceEnd, pixelTime, threshold, minimumTickSpacing))
        return;
    m_scale->updateTicks(begin, end, traceBegin, traceEnd, pixelTime, threshold, minimumTickSpacing);

    m_begin = begin;
    m_pixelsPerUnit = available / (end - begin);
    m_left = left;
    const QFontMetrics metrics(chartFont());
    if (m_scale->isRelative())
        placeOffsetLabels(metrics, left, right, end);
    else
        placePlainLabels(metrics, left, right, end);
    if (!m_ticks.empty() && m_ticks.front().labelLeft < 0) {
        m_requestedLabelWidth = left - m_ticks.front().labelLeft;
        requestWiderLabelColumn();
    }
}

int TimeScaleMainWidget::positionOf(double time) const
{
    const double x = (time * timeDisplayFactor(traceDb()) - m_begin) * m_pixelsPerUnit + m_left;
    // Clamped in double before the cast: a far or non-finite time stays defined.
    return static_cast<int>(std::isnan(x) ? 0.0 : std::clamp(x, -farPixel, farPixel));
}

double TimeScaleMainWidget::timeAt(double x) const
{
    if (!(m_pixelsPerUnit > 0.0))
        return 0.0;
    return ((x - m_left) / m_pixelsPerUnit + m_begin) / timeDisplayFactor(traceDb());
}

void TimeScaleMainWidget::placePlainLabels(const QFontMetrics& metrics, int left, int right, double end)
{
    const int width = this->width();
    const double factor = timeDisplayFactor(traceDb());
    for (int i = 0; i < maxTicks; ++i) {
        const double value = m_scale->firstTick() + i * m_scale->tickStep();
        if (!(value < end - m_scale->relativeBase()))
            break;
        const QString label = m_scale->formatLabel(value);
        const int half = metrics.boundingRect(label).width() / 2;
        const int x = positionOf(value / factor);
        const int labelLeft = x - half;
        if (labelLeft > 0 && x + half < width && x >= left && x <= width - right)
            m_ticks.push_back({ labelLeft, { x, value / factor, true, label } });
    }
}

void TimeScaleMainWidget::placeOffsetLabels(const QFontMetrics& metrics, int left, int right, double end)
{
    const int width = this->width();
    const double factor = timeDisplayFactor(traceDb());
    const double base = m_scale->relativeBase();
    const QString baseLabel = m_scale->relativeBaseLabel();
    const int basePosition = positionOf(base / factor);
    const int baseWidth = metrics.boundingRect(baseLabel).width();
    // The base label ends at its position.
    m_ticks.push_back({ std::max(0, basePosition - baseWidth), { basePosition, base / factor, true, baseLabel } });
    for (int i = 1; i < maxTicks; ++i) {
        const double value = m_scale->firstTick() + i * m_scale->tickStep();
        if (!(value < end - base))
            break;
        const QString label = QLatin1Char('+') + m_scale->formatLabel(value);
        const int half = metrics.boundingRect(label).width() / 2;
        const int x = positionOf((value + base) / factor);
        const int labelLeft = x - half;
        if (!(labelLeft > 0 && x + half < width && x >= left && x <= width - right))
            continue;
        if (m_ticks.size() == 1) {
            const int gap = labelLeft - (m_ticks.front().labelLeft + baseWidth);
            if (gap < baseLabelGap)
                m_ticks.front().labelLeft -= baseLabelGap - gap;
        }
        m_ticks.push_back({ labelLeft, { x, (value + base) / factor, true, label } });
    }
}

void TimeScaleMainWidget::requestWiderLabelColumn()
{
    // After the current computation and paint: the layout change re-lays out every timeline.
    QTimer::singleShot(labelRequestDelayMs, this, [this] {
        if (TraceDb* trace = traceDb())
            trace->impl()->notifyDisplays(TraceDbImpl::LabelLayoutChanged, QVariant(), true);
    });
}

void TimeScaleMainWidget::announceTicks()
{
    const TraceDb* trace = traceDb();
    BaseViewInterface* view = viewHolding(trace, this);
    if (!view)
        return;
    for (TraceDisplayInterface* display : view->displays()) {
        if (display)
            display->notifyChange(ticksChangedCode, QVariant());
    }
}

TimeScaleTicks TimeScaleMainWidget::timeScaleTicks() const
{
    TimeScaleTicks ticks;
    ticks.reserve(m_ticks.size());
    for (const PlacedTick& placed : m_ticks)
        ticks.push_back(placed.tick);
    return ticks;
}

void TimeScaleMainWidget::handleChange(int kind, const QVariant& data)
{
    switch (kind) {
    case TraceDbImpl::ZoomSettled:
    case TraceDbImpl::ZoomInProgress:
    case TraceDbImpl::LabelLayoutChanged:
        // The overlay takes the zoom (0, 1) or the label column (2) first.
        if (m_overlay->traceDb())
            m_overlay->displayNotificationSlot(kind, data);
        if (traceDb()) {
            updateChartArea();
            updateTimeScale();
        }
        break;
    case ticksChangedCode:
        m_overlay->update();
        break;
    default:
        break;
    }
}

void TimeScaleMainWidget::resizeEvent(QResizeEvent* event)
{
    if (TraceDb* trace = traceDb()) {
        if (m_firstResize) {
            m_firstResize = false;
            if (isUndocked())
                setMaximumHeight(minimumHeight());
            else
                trace->impl()->notifyDisplays(TraceDbImpl::LabelLayoutChanged, QVariant(), true);
        }
        updateChartArea();
        if (event->size().width() != event->oldSize().width())
            updateTimeScale();
    }
    DisplayWidget::resizeEvent(event);
}

void TimeScaleMainWidget::updateChartArea()
{
    const TraceDbImpl* impl = traceDb()->impl();
    const int left = impl->labelWidth();
    const int right = width() - impl->labelMargin();
    if (right > left)
        m_overlay->setChartArea(QRect(left, 0, right - left, height()));
}

void TimeScaleMainWidget::fontChangedSlot()
{
    const QFont font = chartFont();
    const int height = QFontMetrics(font).height() + 1;
    if (isUndocked()) {
        setMaximumHeight(height);
        setMinimumHeight(maximumHeight());
    } else {
        setMinimumHeight(height);
    }
    if (m_scale)
        m_scale->setFontMetrics(QFontMetrics(font));
    updateTimeScale();
}

void TimeScaleMainWidget::paintEvent(QPaintEvent* event)
{
    const TraceDb* trace = traceDb();
    if (!trace)
        return;
    QPainter painter(this);
    painter.fillRect(event->rect(), QApplication::palette().color(QPalette::Base));
    const QFont font = chartFont();
    const QFontMetrics metrics(font);
    const ApplicationSettings& application = trace->impl()->applicationSettings();
    painter.setFont(font);
    painter.setPen(application.axisPen());
    for (const PlacedTick& placed : m_ticks)
        painter.drawText(placed.labelLeft, metrics.ascent(), placed.tick.label);
    painter.setPen(application.gridPen());
    for (const PlacedTick& placed : m_ticks)
        painter.drawLine(placed.tick.position, metrics.ascent() + 1, placed.tick.position, height());
}

QMenu* TimeScaleMainWidget::createContextMenu()
{
    auto* menu = new QMenu(this);
    menu->addAction(m_setZoomAction);
    menu->addSeparator();
    menu->addAction(m_resetAction);
    menu->addSeparator();
    QMenu* options = menu->addMenu(tr("Options"));
    addUndoableFlagAction(options, tr("Force Offset Mode"), m_settings->useOffsetMode.value(),
        [self = QPointer<TimeScaleMainWidget>(this)](bool on) {
            if (self)
                self->setOffsetMode(on);
        });
    return menu;
}

void TimeScaleMainWidget::setOffsetMode(bool on)
{
    m_settings->useOffsetMode.setValue(on);
    updateTimeScale();
}

void TimeScaleMainWidget::contextMenuEvent(QContextMenuEvent* event)
{
    QMenu* menu = createContextMenu();
    menu->setAttribute(Qt::WA_DeleteOnClose);
    menu->popup(event->globalPos());
}

void TimeScaleMainWidget::resetSlot()
{
    if (TraceDb* trace = traceDb())
        applyHorizontalZoom(trace, true, trace->context().startTime, trace->context().stopTime);
}

void TimeScaleMainWidget::zoomDialogSlot()
{
    TraceDb* trace = traceDb();
    if (!trace)
        return;
    SetZoomDialog::run(
        trace, this, false, [this](double left, double right) { zoomApplySlot(left, right); }, m_dialogRunner);
}

void TimeScaleMainWidget::zoomApplySlot(double left, double right)
{
    TraceDb* trace = traceDb();
    if (!trace || !(right - left > SetZoomDialog::smallestZoom))
        return;
    // An unchanged zoom pushes nothing.
    applyHorizontalZoom(trace, true, left, right);
}
