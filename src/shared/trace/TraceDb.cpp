#include "shared/trace/TraceDb.h"

#include "shared/trace/TraceUndo.h"

#include "shared/ServerConnection.h"

#include <QSet>

TraceDb::TraceDb(ApplicationSettings& applicationSettings, std::vector<DisplaySettingsProvider*> plugins,
    QUndoStack* undoStack, QueryCache* cache, std::shared_ptr<TransactionalServerConnection> connection)
    : m_undoStack(undoStack)
    , m_impl(std::make_unique<TraceDbImpl>(this, applicationSettings, std::move(plugins), cache, std::move(connection)))
{
    m_impl->connectSignals();
    connectSignals();
}

TraceDb::TraceDb(const TraceDb& source, QUndoStack* undoStack, bool comparison)
    : QObject()
    , m_undoStack(undoStack)
    , m_impl(std::make_unique<TraceDbImpl>(this, *source.m_impl, comparison))
{
    m_impl->resetProcessFilters();
    m_impl->connectSignals();
    connectSignals();
    connect(m_impl.get(), &TraceDbImpl::zoomChanged, this, &TraceDb::zoomChanged);
    TraceSettings& settings = m_impl->effectiveSettings();
    if (!settings.isInitialized())
        settings.initialize(
            TraceBinding { &m_impl->context(), m_impl->fileName(), &m_impl->fileBasedSettings() }, true);
    settings.applyVariantMap(source.m_impl->effectiveSettings().toVariantMap(true, false));
}

TraceDb::~TraceDb() = default;

namespace {

CompressedSet<int> coveredLocations(const ProcessFilter& filter)
{
    return CompressedSet<int>::intersection(filter.selection, filter.base);
}

} // namespace

CompressedSet<int> TraceDb::processSelectionFor(int locationOrFilterId) const
{
    if (locationOrFilterId >= 0) {
        if (!m_impl->isLocationLoaded(locationOrFilterId))
            return {};
        return CompressedSet<int>::fromValues({ locationOrFilterId });
    }
    const auto& filters = m_impl->processFilters();
    if (locationOrFilterId < -1) {
        const auto index = static_cast<std::size_t>(-static_cast<qint64>(locationOrFilterId) - 2);
        if (index < filters.size())
            return coveredLocations(*filters[index]);
    }
    if (const ProcessFilter* current = m_impl->currentProcessFilter())
        return coveredLocations(*current);
    return coveredLocations(m_impl->locationSelection());
}

int TraceDb::locationOrFilterIdForName(const QString& name, int hint) const
{
    if (m_impl->locationOrFilterName(hint) == name)
        return hint;
    if (name.isEmpty())
        return -1;
    const auto& filters = m_impl->processFilters();
    for (std::size_t k = 0; k < filters.size(); ++k) {
        if (filters[k]->name == name)
            return -2 - static_cast<int>(k);
    }
    // The lowest id of that name, whatever the hash order.
    int found = -1;
    const ContextData& data = context();
    for (auto it = data.processes.cbegin(); it != data.processes.cend(); ++it) {
        if (it->name == name && (found < 0 || it.key() < found))
            found = it.key();
    }
    return found;
}

void TraceDb::connectSignals()
{
    TraceDbImpl* impl = m_impl.get();
    connect(impl, &TraceSession::socketDisconnected, this, &TraceDb::socketDisconnected);
    connect(impl, &TraceSession::socketError, this, &TraceDb::socketError);
    connect(impl, &TraceSession::loadingStateUpdate, this, &TraceDb::loadingStateUpdate);
    connect(impl, &TraceSession::numberOfRequestsChanged, this, &TraceDb::numberOfRequestsChanged);
    connect(impl, &TraceSession::loadingCanceled, this, &TraceDb::loadingCanceled);
    connect(impl, &TraceSession::traceLoadingStarted, this, &TraceDb::traceLoadingStarted);
    connect(impl, &TraceSession::traceLoadingStopped, this, &TraceDb::traceLoadingStopped);
    connect(impl, &TraceDbImpl::processSelectionChanged, this, &TraceDb::processSelectionChanged);
    connect(impl, &TraceDbImpl::processSelectionRemoved, this, &TraceDb::processSelectionRemoved);
    connect(impl, &TraceSession::capabilityCheckSucceeded, this, &TraceDb::capabilityCheckSucceeded);
    connect(impl, &TraceSession::capabilityCheckFailed, this, &TraceDb::capabilityCheckFailed);
    connect(impl, &TraceSession::openTraceErrorWarningDialog, this, &TraceDb::openTraceErrorWarningDialog);
    connect(impl, &TraceDbImpl::timeOffsetChanged, this, &TraceDb::timeOffsetChanged);
    connect(impl, &TraceSession::traceFileLoadingFailed, this, &TraceDb::traceFileLoadingFailed);
    connect(impl, &TraceDbImpl::alignOtherTraces, this, &TraceDb::alignTraces);
}

ServerConfiguration TraceDb::serverConfiguration() const
{
    if (const std::shared_ptr<ServerConnection>& server = m_impl->serverConnection())
        return server->configuration();
    return {};
}

void TraceDb::loadEvents()
{
    const GeneralSettings& general = m_impl->effectiveSettings().general();
    const ContextData& data = context();

    std::vector<int> states;
    const QSet<QString> stateNames(general.stateFilter().cbegin(), general.stateFilter().cend());
    for (auto it = data.states.cbegin(); it != data.states.cend(); ++it) {
        if (stateNames.contains(it->name))
            states.push_back(it.key());
    }
    std::vector<int> counters;
    const QSet<QString> counterNames(general.counterFilter().cbegin(), general.counterFilter().cend());
    for (const auto& [id, counter] : data.counters) {
        if (counterNames.contains(counter.name))
            counters.push_back(id);
    }

    const TimeRange& range = general.partialLoadedTimeRange();
    const bool rangeGiven = range.end - range.begin > 0;

    std::vector<int> all;
    all.reserve(static_cast<std::size_t>(data.processes.size()));
    for (auto it = data.processes.cbegin(); it != data.processes.cend(); ++it)
        all.push_back(it.key());
    const std::vector<int> stored(general.partialLoadedProcesses().cbegin(), general.partialLoadedProcesses().cend());
    ProcessFilter locations;
    // The stored list holds range bounds; an odd or unordered list selects
    // nothing rather than failing the load.
    CompressedSet<int> chosen;
    try {
        chosen = CompressedSet<int>::fromTupleList(stored);
    } catch (const std::exception&) {
    }
    locations.selection = CompressedSet<int>::intersection(CompressedSet<int>::fromValues(all), chosen);
    locations.base = locations.selection;
    locations.name = tr("None");

    m_impl->TraceSession::loadEvents(range.begin, range.end, rangeGiven, locations,
        CompressedSet<int>::fromValues(states), CompressedSet<int>::fromValues(counters), general.loadMessages(),
        general.loadIOEvents(), general.loadCollectives());
}

void TraceDb::setTimeOffset(double offset)
{
    if (!m_impl->isComparison()) {
        m_impl->setTimeOffset(offset);
        return;
    }
    auto command = std::make_unique<UndoCommand>();
    connect(command.get(), &UndoCommand::triggered, this,
        [this](UndoValues values) { m_impl->setTimeOffset(values.value(timeOffsetKey).toDouble()); });
    command->setDescription(nullptr, tr("Set Time Offset"));
    command->setValue(timeOffsetKey, context().timeOffset, offset);
    pushUndoableCommand(this, std::move(command));
}

int toRequestEventMode(int mode)
{
    return mode == 1 || mode == 2 ? mode : 0;
}

int effectiveEventMode(int displayMode, const TraceDb* trace)
{
    if (!trace)
        return displayMode != 0 ? displayMode : 3;
    TraceFeatureFlags features;
    features.setTraceFeatures(trace->impl()->openReply().traceFeatures);
    if (features.third != features.second)
        return features.third ? 1 : 2;
    if (displayMode != 0)
        return displayMode;
    return static_cast<int>(trace->impl()->effectiveSettings().general().eventMode());
}
