#include "shared/trace/TraceDbImpl.h"

#include "shared/trace/BaseViewInterface.h"
#include "shared/trace/ClockTicks.h"
#include "shared/trace/TraceDb.h"
#include "shared/trace/TraceDisplayInterface.h"
#include "shared/trace/TraceUndo.h"

#include "settings/ApplicationSettings.h"
#include "settings/CollectiveFilterSettings.h"
#include "settings/FunctionFilterSettings.h"
#include "settings/IOFilterSettings.h"
#include "settings/MessageFilterSettings.h"
#include "settings/ProcessFilterSettings.h"
#include "shared/ServerConnection.h"

#include "utils/NameUtils.h"

#include <QDebug>
#include <QFontMetrics>
#include <QHash>
#include <QScrollBar>

#include <algorithm>
#include <cmath>
#include <limits>
#include <string>

namespace {

constexpr int maximumEstimatedLabelWidth = 300;
constexpr int measuredLocationLimit = 100;

int verticalScrollBarExtent()
{
    const QScrollBar bar(Qt::Vertical);
    return bar.sizeHint().width();
}

bool finiteRange(double begin, double end)
{
    return std::isfinite(begin) && std::isfinite(end);
}

} // namespace

TraceDbImpl::TraceDbImpl(TraceDb* owner, ApplicationSettings& applicationSettings,
    std::vector<DisplaySettingsProvider*> plugins, QueryCache* cache,
    std::shared_ptr<TransactionalServerConnection> connection)
    : TraceSession(cache, std::move(connection))
    , m_traceDb(owner)
    , m_applicationSettings(&applicationSettings)
    , m_plugins(plugins)
    , m_scrollBarExtent(verticalScrollBarExtent())
    , m_traceSettings(applicationSettings, std::move(plugins))
    , m_fileBasedSettings([this](TransactionManager* manager) { registerTransactionManager(manager); })
{
    registerTransactionManager(&m_transactionManager);
}

TraceDbImpl::TraceDbImpl(TraceDb* owner, const TraceDbImpl& source, bool comparison)
    : TraceSession(source)
    , m_traceDb(owner)
    , m_applicationSettings(source.m_applicationSettings)
    , m_plugins(source.m_plugins)
    , m_comparison(comparison)
    , m_sessionNumber(source.m_sessionNumber)
    , m_zoom(source.m_zoom)
    , m_labelWidth(source.m_labelWidth)
    , m_labelMargin(source.m_labelMargin)
    , m_scrollBarExtent(source.m_scrollBarExtent)
    , m_userLabelWidth(source.m_userLabelWidth)
    , m_traceSettings(*source.m_applicationSettings, source.m_plugins)
    , m_fileBasedSettings(
          [this](TransactionManager* manager) { registerTransactionManager(manager); }, source.m_fileBasedSettings)
{
    registerTransactionManager(&m_transactionManager);
}

TraceDbImpl::~TraceDbImpl() = default;

void TraceDbImpl::connectSignals()
{
    // The session relays its connection's passed capability check, also
    // for a connection it builds later.
    connect(this, &TraceSession::capabilityCheckSucceeded, this, &TraceDbImpl::checkFinishedSlot);
    connect(this, &TraceSession::contextAvailable, this, &TraceDbImpl::applyContext);
    // A copy keeps the label column of its source.
    if (m_userLabelWidth == 0) {
        const QFontMetrics metrics(m_applicationSettings->chartAppearanceFont().font);
        m_labelWidth = m_userLabelWidth = 9 * metrics.horizontalAdvance(QLatin1Char('M'));
    }
    m_settleTimer = std::make_unique<QTimer>();
    m_settleTimer->setInterval(settleIntervalMs);
    m_settleTimer->setSingleShot(true);
    connect(m_settleTimer.get(), &QTimer::timeout, this, [this] { notifyDisplays(ZoomSettled, QVariant(), true); });
    connect(&m_traceSettings.general(), &GeneralSettings::eventModeChanged, this,
        [this] { notifyDisplays(EventModeChanged, QVariant(), true); });
    connect(m_applicationSettings, &ApplicationSettings::colorBlindnessChanged, this,
        &TraceDbImpl::colorBlindnessChangedSlot);
}

TimeRange TraceDbImpl::clampedZoom(const ContextData& context, double start, double end)
{
    TimeRange zoom { start, end };
    return clampTimeRange(zoom, { context.startTime, context.stopTime });
}

void TraceDbImpl::setZoom(double start, double end)
{
    // A non-finite window would spread NaN into every display's request.
    if (!finiteRange(start, end))
        return;
    const TimeRange zoom = clampedZoom(context(), start, end);
    if (zoom == m_zoom)
        return;
    storeZoom(zoom);
}

void TraceDbImpl::storeZoom(const TimeRange& zoom)
{
    m_zoom = zoom;
    effectiveSettings().general().setZoom(m_zoom);
    emit zoomChanged(m_zoom);
}

void TraceDbImpl::applyContext()
{
    estimateLabelWidth();
    if (!context().success)
        return;
    m_zoom = { context().startTime, context().stopTime };
    m_traceSettings.initialize(TraceBinding { &context(), fileName(), &m_fileBasedSettings }, false);
    if (m_traceSettings.error()->isActive())
        qDebug() << m_traceSettings.error()->displayText();
    resetProcessFilters();
    stripTemplateArguments();
}

void TraceDbImpl::estimateLabelWidth()
{
    const QFontMetrics metrics(m_applicationSettings->chartAppearanceFont().font);
    const auto& processes = context().processes;
    int width = 0;
    if (processes.size() > measuredLocationLimit) {
        qsizetype longest = 0;
        for (const auto& process : processes)
            longest = std::max(longest, process.name.size());
        width = static_cast<int>(std::max<qsizetype>(longest - 1, 0)) * metrics.horizontalAdvance(QLatin1Char('N'));
    } else {
        int widest = 0;
        for (const auto& process : processes)
            widest = std::max(widest, metrics.horizontalAdvance(process.name));
        width = widest + 30;
    }
    m_userLabelWidth = m_labelWidth = std::min(width, maximumEstimatedLabelWidth);
}

void TraceDbImpl::stripTemplateArguments()
{
    StateNameSettings& names = effectiveSettings().stateNames();
    if (!m_applicationSettings->stripTemplateFromStates.value() || !names.stateNames().isEmpty())
        return;
    const ContextData& data = context();
    for (auto it = data.states.cbegin(); it != data.states.cend(); ++it) {
        std::string name = it->nameBytes.toStdString();
        utils::removeTemplateArguments(name);
        const QString stripped = QString::fromUtf8(name);
        if (stripped.size() < it->name.size())
            names.setStateName(data, it.key(), stripped, false);
    }
}

void TraceDbImpl::resetProcessFilters()
{
    m_currentProcessFilter = 0;
    m_processFilters.clear();
    std::vector<int> all;
    all.reserve(static_cast<std::size_t>(context().processes.size()));
    for (auto it = context().processes.cbegin(); it != context().processes.cend(); ++it)
        all.push_back(it.key());
    auto filter = std::make_unique<ProcessFilter>();
    filter->base = CompressedSet<int>::fromValues(all);
    filter->name = tr("All Processes");
    const ProcessFilter& loaded = locationSelection();
    filter->selection = CompressedSet<int>::intersection(loaded.selection, loaded.base);
    m_processFilters.push_back(std::move(filter));
}

void TraceDbImpl::appendProcessFilter(std::unique_ptr<ProcessFilter> filter)
{
    if (filter)
        m_processFilters.push_back(std::move(filter));
}

void TraceDbImpl::restoreFilterSelections()
{
    TraceSettings& settings = effectiveSettings();
    const ContextData& context = this->context();
    if (ProcessFilterSettings* processes = settings.processFilters()) {
        const ProcessSelections selections = processes->restoreSelection(context);
        resetProcessFilters();
        // Only the loaded locations can be shown, whatever a filter admits.
        const CompressedSet<int> loaded = m_processFilters.front()->selection;
        for (qsizetype index = 1; index < selections.entries.size(); ++index) {
            const ProcessSelection& entry = selections.entries[index];
            auto filter = std::make_unique<ProcessFilter>();
            filter->base = entry.processes;
            filter->selection = CompressedSet<int>::intersection(entry.selectedProcesses, loaded);
            filter->name = entry.name;
            m_processFilters.push_back(std::move(filter));
        }
        // The list was replaced: the displays follow even when the index
        // stayed.
        const bool known
            = selections.current >= 0 && static_cast<std::size_t>(selections.current) < m_processFilters.size();
        m_currentProcessFilter = known ? selections.current : 0;
        emit processSelectionChanged();
    }
    if (FunctionFilterSettings* functions = settings.functionFilters())
        functions->restoreSelection(this);
    if (MessageFilterSettings* messages = settings.messageFilters())
        messages->restoreSelection(context);
    if (IOFilterSettings* io = settings.ioFilters())
        io->restoreSelection(context);
    if (CollectiveFilterSettings* collectives = settings.collectiveFilters())
        collectives->restoreSelection(context);
}

const ProcessFilter* TraceDbImpl::currentProcessFilter() const
{
    if (m_currentProcessFilter < 0 || static_cast<std::size_t>(m_currentProcessFilter) >= m_processFilters.size())
        return nullptr;
    return m_processFilters[static_cast<std::size_t>(m_currentProcessFilter)].get();
}

QString TraceDbImpl::locationOrFilterName(int locationOrFilterId) const
{
    if (locationOrFilterId < 0) {
        const ProcessFilter* filter = nullptr;
        if (locationOrFilterId == -1) {
            filter = currentProcessFilter();
        } else {
            const auto index = static_cast<std::size_t>(-static_cast<qint64>(locationOrFilterId) - 2);
            if (index < m_processFilters.size())
                filter = m_processFilters[index].get();
        }
        return filter ? filter->name : tr("Unknown Process Filter");
    }
    // Location ids may be sparse: look the id up rather than compare it
    // with the number of locations.
    const auto found = context().processes.constFind(locationOrFilterId);
    return found != context().processes.cend() ? found->name : tr("Process");
}

bool TraceDbImpl::setCurrentProcessFilter(int index)
{
    if (index < 0 || static_cast<std::size_t>(index) >= m_processFilters.size())
        return false;
    if (index != m_currentProcessFilter) {
        m_currentProcessFilter = index;
        emit processSelectionChanged();
    }
    return true;
}

void TraceDbImpl::setBackgroundBrush(const QBrush& brush)
{
    m_backgroundBrush = brush;
    notifyDisplays(BackgroundColor, QVariant::fromValue(brush), true);
}

void TraceDbImpl::checkFinishedSlot()
{
    const std::shared_ptr<ServerConnection>& server = serverConnection();
    if (!server || server->isInternal())
        return;
    const ServerConfiguration current = server->configuration();
    const QList<ServerConfiguration>& recent = m_applicationSettings->recentServers();
    for (int i = 0; i < recent.size(); ++i) {
        if (recent[i] == current) {
            m_applicationSettings->setRecentServer(i, current);
            return;
        }
    }
}

void TraceDbImpl::colorBlindnessChangedSlot()
{
    if (isTraceLoaded())
        effectiveSettings().applyColorBlindness();
}

void TraceDbImpl::registerView(BaseViewInterface* view)
{
    if (view && std::find(m_registeredViews.begin(), m_registeredViews.end(), view) == m_registeredViews.end())
        m_registeredViews.push_back(view);
}

void TraceDbImpl::unregisterView(BaseViewInterface* view)
{
    std::erase(m_registeredViews, view);
}

int TraceDbImpl::notifyDisplays(int code, const QVariant& value, bool offerToViews)
{
    if (offerToViews) {
        const QPointer<TraceDbImpl> self(this);
        const std::vector<BaseViewInterface*> views = m_registeredViews;
        for (BaseViewInterface* view : views) {
            // A view may have left (or ended the trace) in another's handler.
            if (!self)
                return 0;
            if (std::find(m_registeredViews.begin(), m_registeredViews.end(), view) == m_registeredViews.end())
                continue;
            if (const int answer = view->handleTraceChange(m_traceDb, code, value))
                return answer;
        }
        if (!self)
            return 0;
    }
    m_pendingChanges.emplace_back(code, value);
    if (!m_dispatching)
        dispatchPendingChanges();
    return 0;
}

void TraceDbImpl::dispatchPendingChanges()
{
    const QPointer<TraceDbImpl> self(this);
    m_dispatching = true;
    while (!m_pendingChanges.empty()) {
        const auto [code, value] = std::move(m_pendingChanges.front());
        m_pendingChanges.pop_front();
        if (code == LabelWidthSet) {
            m_userLabelWidth = value.toInt();
            LayoutSettings& layout = effectiveSettings().layout();
            // Marks the category modified and emits its change.
            if (layout.labelColumnWidth() != m_userLabelWidth)
                layout.setLabelColumnWidth(m_userLabelWidth);
        }
        if (code == LabelLayoutChanged || code == LabelWidthSet) {
            if (recomputeLabelWidth() && code == LabelWidthSet)
                notifyDisplays(LabelLayoutChanged, QVariant(), true);
        }
        if (code == ZoomInProgress)
            m_settleTimer->start();
        else if (code == ZoomSettled)
            m_settleTimer->stop();
        broadcast(code, value);
        if (!self)
            return;
    }
    m_dispatching = false;
}

bool TraceDbImpl::recomputeLabelWidth()
{
    const int oldWidth = m_labelWidth;
    const int oldDisplays = m_displaysLabelWidth;
    const int oldMargin = m_labelMargin;
    m_displaysLabelWidth = 0;
    m_labelMargin = m_scrollBarExtent + 2;
    for (const BaseViewInterface* view : m_registeredViews) {
        for (const TraceDisplayInterface* display : view->displays()) {
            if (display && display->layoutKind() == TraceDisplayInterface::timelineLayoutKind)
                m_displaysLabelWidth = std::max(m_displaysLabelWidth, display->labelWidthHint());
        }
    }
    m_labelWidth = std::max(m_userLabelWidth, m_displaysLabelWidth);
    return oldWidth != m_labelWidth || oldDisplays != m_displaysLabelWidth || oldMargin != m_labelMargin;
}

void TraceDbImpl::broadcast(int code, const QVariant& value)
{
    // A display's reaction may close a view or one of its displays: each is
    // looked up again before it is called.
    const QPointer<TraceDbImpl> self(this);
    const std::vector<BaseViewInterface*> views = m_registeredViews;
    const auto registered = [this](BaseViewInterface* view) {
        return std::find(m_registeredViews.begin(), m_registeredViews.end(), view) != m_registeredViews.end();
    };
    for (BaseViewInterface* view : views) {
        if (!self || !registered(view))
            continue;
        const QList<TraceDisplayInterface*> displays = view->displays();
        for (TraceDisplayInterface* display : displays) {
            if (!self || !registered(view))
                break;
            if (display && view->displays().contains(display))
                display->notifyChange(code, value);
        }
    }
}

TraceDisplayInterface* TraceDbImpl::displayAt(QWidget* widget) const
{
    QHash<const QWidget*, TraceDisplayInterface*> byWidget;
    for (const BaseViewInterface* view : m_registeredViews) {
        for (TraceDisplayInterface* display : view->displays()) {
            if (display)
                byWidget.insert(display->widget(), display);
        }
    }
    for (const QWidget* w = widget; w; w = w->parentWidget()) {
        if (TraceDisplayInterface* display = byWidget.value(w))
            return display;
    }
    return nullptr;
}

namespace {

// One end of the common range: the trace that sets it and its tick value.
struct RangeEnd {
    const ContextData* source = nullptr;
    double ticks = 0.0;

    double seconds() const { return ticks * source->clockPeriod; }
    // In the ticks of context: exact for the trace that sets it, and a
    // conversion that lands within rounding of a whole tick is that tick.
    double ticksOf(const ContextData& context) const
    {
        if (&context == source || context.clockPeriod == source->clockPeriod)
            return ticks;
        return clockticks::ticksOf(seconds(), context.clockPeriod);
    }
};

} // namespace

const std::vector<std::shared_ptr<TraceDb>>* TraceDbImpl::comparedTraces() const
{
    for (const BaseViewInterface* view : m_registeredViews) {
        if (const auto* traces = view->comparedTraces())
            return traces;
    }
    return nullptr;
}

void TraceDbImpl::setTimeOffset(double offset)
{
    // A non-finite offset would turn every time of the trace into NaN.
    if (!std::isfinite(offset))
        return;
    if (!m_comparison) {
        applyHorizontalZoom(m_traceDb, true, m_zoom.begin - offset, m_zoom.end - offset);
        return;
    }
    mutableContext().setTimeOffset(offset);

    if (const std::vector<std::shared_ptr<TraceDb>>* traces = comparedTraces()) {
        // Traces whose clock cannot be converted keep their own range.
        RangeEnd lo;
        RangeEnd hi;
        for (const std::shared_ptr<TraceDb>& trace : *traces) {
            if (!trace || !clockticks::usable(trace->context().clockPeriod))
                continue;
            const ContextData& c = trace->context();
            const RangeEnd start { &c, c.timeOffset + c.loadedStartTime };
            const RangeEnd stop { &c, c.timeOffset + c.loadedStopTime };
            if (!lo.source || start.seconds() < lo.seconds())
                lo = start;
            if (!hi.source || stop.seconds() > hi.seconds())
                hi = stop;
        }
        const auto commonRange = [&](const ContextData& c) -> TimeRange {
            if (!lo.source || !clockticks::usable(c.clockPeriod))
                return { c.timeOffset + c.loadedStartTime, c.timeOffset + c.loadedStopTime };
            return { lo.ticksOf(c), hi.ticksOf(c) };
        };

        const ContextData& own = context();
        const bool wholeRange = own.startTime == m_zoom.begin && own.stopTime == m_zoom.end;
        const TimeRange nextZoom = wholeRange ? commonRange(own) : m_zoom;

        for (const std::shared_ptr<TraceDb>& trace : *traces) {
            if (!trace)
                continue;
            TraceDbImpl* other = trace->impl();
            const TimeRange range = commonRange(other->context());
            other->setTraceTimeRange(range.begin, range.end);
            const TimeRange zoom = clampedZoom(other->context(), other->m_zoom.begin, other->m_zoom.end);
            if (!(zoom == other->m_zoom))
                other->storeZoom(zoom);
            other->notifyDisplays(ZoomSettled, QVariant(), true);
        }
        setZoom(nextZoom.begin, nextZoom.end);
    }

    emit timeOffsetChanged();
    notifyDisplays(ZoomSettled, QVariant(), true);
}

void TraceDbImpl::alignTracesByDate()
{
    const std::vector<std::shared_ptr<TraceDb>>* traces = comparedTraces();
    if (!traces)
        return;
    const auto dated = [](const ContextData& c) {
        return c.startUnixTime && std::isfinite(*c.startUnixTime) && clockticks::usable(c.clockPeriod);
    };
    double firstDate = std::numeric_limits<double>::max();
    double latestStart = std::numeric_limits<double>::lowest();
    bool anyDate = false;
    for (const std::shared_ptr<TraceDb>& trace : *traces) {
        if (!trace)
            continue;
        const ContextData& c = trace->context();
        if (dated(c)) {
            firstDate = std::min(firstDate, *c.startUnixTime);
            anyDate = true;
        }
        latestStart = std::max(latestStart, c.startTime);
    }
    if (!anyDate) {
        qDebug() << "Found no trace with startUnixTime";
        return;
    }
    // Copied: an offset may change the view's list.
    const std::vector<std::shared_ptr<TraceDb>> list = *traces;
    for (const std::shared_ptr<TraceDb>& trace : list) {
        if (!trace)
            continue;
        const ContextData& c = trace->context();
        const double offset = dated(c) ? (*c.startUnixTime - firstDate) / c.clockPeriod - latestStart : -c.startTime;
        trace->setTimeOffset(offset);
    }
}
