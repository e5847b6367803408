#include "settings/GeneralSettings.h"

#include <QDebug>

#include <cmath>
#include <optional>
#include <type_traits>

namespace {

const char* const timeModeKey = "timeMode";
const char* const eventModeKey = "eventMode";
const char* const contextKey = "automaticallyOpenContextInformationDisplay";
const char* const gradientKey = "useGradient";
const char* const sourceKey = "sourceCodeLocation";
const char* const prefixKey = "prefixToDeleteFromSourceCodeLocation";
const char* const zoomBeginKey = "zoomBegin";
const char* const zoomEndKey = "zoomEnd";
const char* const partialBeginKey = "partialLoadedTimeRangeBegin";
const char* const partialEndKey = "partialLoadedTimeRangeEnd";
const char* const processesKey = "partialLoadedProcesses";
const char* const messagesKey = "loadMessages";
const char* const ioKey = "loadIOEvents";
const char* const collectivesKey = "loadCollectives";
const char* const counterFilterKey = "counterFilter";
const char* const stateFilterKey = "stateFilter";
const char* const processOrderKey = "processOrder";

// The value under key converted to T; none when the key is missing or its
// value does not convert (then with one message).
template <typename T> std::optional<T> restored(const QVariantHash& state, const char* key)
{
    const auto found = state.constFind(QLatin1String(key));
    if (found == state.constEnd())
        return std::nullopt;
    QVariant value = *found;
    bool usable = value.convert(QMetaType::fromType<T>());
    if constexpr (std::is_same_v<T, double>)
        usable = usable && std::isfinite(value.toDouble());
    if (!usable) {
        qInfo().noquote() << QStringLiteral("The general setting \"%1\" keeps its value: the stored %2 is not usable.")
                                 .arg(QLatin1String(key), QString::fromLatin1(found->typeName()));
        return std::nullopt;
    }
    return value.value<T>();
}

} // namespace

GeneralSettings::GeneralSettings() = default;

GeneralSettings::~GeneralSettings() = default;

QString GeneralSettings::title() const
{
    return tr("General");
}

QString GeneralSettings::storageName() const
{
    return QStringLiteral("misc");
}

int GeneralSettings::category() const
{
    return General;
}

QVariantHash GeneralSettings::defaultState() const
{
    return GeneralSettings().saveState();
}

QVariantHash GeneralSettings::saveState() const
{
    QVariantList processes;
    processes.reserve(m_partialLoadedProcesses.size());
    for (const int process : m_partialLoadedProcesses)
        processes.append(process);
    QVariantHash state;
    state.insert(timeModeKey, static_cast<int>(m_timeMode));
    state.insert(eventModeKey, static_cast<int>(m_eventMode));
    state.insert(contextKey, m_automaticallyOpenContextInformationDisplay);
    state.insert(gradientKey, m_useGradient);
    state.insert(sourceKey, m_sourceCodeLocation);
    state.insert(prefixKey, m_prefixToDeleteFromSourceCodeLocation);
    state.insert(zoomBeginKey, m_zoom.begin);
    state.insert(zoomEndKey, m_zoom.end);
    state.insert(partialBeginKey, m_partialLoadedTimeRange.begin);
    state.insert(partialEndKey, m_partialLoadedTimeRange.end);
    state.insert(processesKey, processes);
    state.insert(messagesKey, m_loadMessages);
    state.insert(ioKey, m_loadIOEvents);
    state.insert(collectivesKey, m_loadCollectives);
    state.insert(counterFilterKey, m_counterFilter);
    state.insert(stateFilterKey, m_stateFilter);
    state.insert(processOrderKey, m_processOrder);
    return state;
}

void GeneralSettings::restoreState(const QVariantHash& state)
{
    if (const auto mode = restored<int>(state, timeModeKey))
        m_timeMode = static_cast<TimeMode>(*mode);
    if (const auto mode = restored<int>(state, eventModeKey))
        m_eventMode = static_cast<EventMode>(*mode);
    if (const auto open = restored<bool>(state, contextKey))
        m_automaticallyOpenContextInformationDisplay = *open;
    if (const auto use = restored<bool>(state, gradientKey))
        m_useGradient = *use;
    if (const auto location = restored<QString>(state, sourceKey))
        m_sourceCodeLocation = *location;
    if (const auto prefix = restored<QString>(state, prefixKey))
        m_prefixToDeleteFromSourceCodeLocation = *prefix;
    if (const auto begin = restored<double>(state, zoomBeginKey))
        m_zoom.begin = *begin;
    if (const auto end = restored<double>(state, zoomEndKey))
        m_zoom.end = *end;
    if (const auto begin = restored<double>(state, partialBeginKey))
        m_partialLoadedTimeRange.begin = *begin;
    if (const auto end = restored<double>(state, partialEndKey))
        m_partialLoadedTimeRange.end = *end;
    if (const auto processes = restored<QVariantList>(state, processesKey)) {
        m_partialLoadedProcesses.clear();
        m_partialLoadedProcesses.reserve(processes->size());
        for (const QVariant& process : *processes)
            m_partialLoadedProcesses.append(process.toInt());
    }
    if (const auto load = restored<bool>(state, messagesKey))
        m_loadMessages = *load;
    if (const auto load = restored<bool>(state, ioKey))
        m_loadIOEvents = *load;
    if (const auto load = restored<bool>(state, collectivesKey))
        m_loadCollectives = *load;
    if (const auto filter = restored<QStringList>(state, counterFilterKey))
        m_counterFilter = *filter;
    if (const auto filter = restored<QStringList>(state, stateFilterKey))
        m_stateFilter = *filter;
    if (const auto order = state.constFind(QLatin1String(processOrderKey)); order != state.constEnd())
        m_processOrder = *order;
}

template <typename T> bool GeneralSettings::assign(T& field, const T& value)
{
    if (field == value)
        return false;
    field = value;
    setModified(true);
    return true;
}

void GeneralSettings::setTimeMode(const TimeMode& mode)
{
    if (assign(m_timeMode, mode))
        emit timeModeChanged();
}

void GeneralSettings::setDurationFormat(int format)
{
    if (assign(m_durationFormat, format))
        emit timeModeChanged();
}

void GeneralSettings::setEventMode(EventMode mode)
{
    if (assign(m_eventMode, mode))
        emit eventModeChanged();
}

void GeneralSettings::setUseGradient(bool use)
{
    if (assign(m_useGradient, use))
        emit gradientModeChanged();
}

void GeneralSettings::setAutomaticallyOpenContextInformationDisplay(bool open)
{
    assign(m_automaticallyOpenContextInformationDisplay, open);
}

void GeneralSettings::setSourceCodeLocation(const QString& location)
{
    assign(m_sourceCodeLocation, location);
}

void GeneralSettings::setPrefixToDeleteFromSourceCodeLocation(const QString& prefix)
{
    assign(m_prefixToDeleteFromSourceCodeLocation, prefix);
}

void GeneralSettings::setZoom(const TimeRange& zoom)
{
    assign(m_zoom, zoom);
}

void GeneralSettings::setPartialLoadedTimeRange(const TimeRange& range)
{
    assign(m_partialLoadedTimeRange, range);
}

void GeneralSettings::setLoadMessages(bool load)
{
    assign(m_loadMessages, load);
}

void GeneralSettings::setLoadIOEvents(bool load)
{
    assign(m_loadIOEvents, load);
}

void GeneralSettings::setLoadCollectives(bool load)
{
    assign(m_loadCollectives, load);
}

void GeneralSettings::setPartialLoadedProcesses(const QList<int>& processes)
{
    assign(m_partialLoadedProcesses, processes);
}

void GeneralSettings::setCounterFilter(const QStringList& filter)
{
    assign(m_counterFilter, filter);
}

void GeneralSettings::setStateFilter(QStringList&& filter)
{
    if (m_stateFilter == filter)
        return;
    m_stateFilter = std::move(filter);
    setModified(true);
}

QString GeneralSettings::eventModeName(EventMode mode)
{
    switch (mode) {
    case ApplyGlobal:
        return QObject::tr("Apply Global Mode");
    case Events:
        return QObject::tr("Events");
    case Samples:
        return QObject::tr("Samples");
    case Both:
        return QObject::tr("Both");
    }
    return {};
}

static void initSettingsResources()
{
    Q_INIT_RESOURCE(settings);
}

QIcon GeneralSettings::eventModeIcon(EventMode mode)
{
    struct Icons {
        Icons()
        {
            initSettingsResources();
            events = QIcon(QStringLiteral(":/icons/menus/events.svg"));
            samples = QIcon(QStringLiteral(":/icons/menus/samples.svg"));
            both = QIcon(QStringLiteral(":/icons/menus/sample-and-events.svg"));
        }
        QIcon events;
        QIcon samples;
        QIcon both;
    };
    static const Icons icons;
    switch (mode) {
    case Events:
        return icons.events;
    case Samples:
        return icons.samples;
    case Both:
        return icons.both;
    case ApplyGlobal:
        break;
    }
    return {};
}
