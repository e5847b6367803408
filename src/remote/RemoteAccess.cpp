#include "remote/RemoteAccess.h"

#include <QTimer>

#include <algorithm>
#include <array>
#include <cmath>

namespace {

const QString masterTimelineTitle = QStringLiteral("Master Timeline");
const QString processTimelineTitle = QStringLiteral("Process Timeline");
const QString counterTimelineTitle = QStringLiteral("Counter Data Timeline");
const QString performanceRadarTitle = QStringLiteral("Performance Radar");

bool parseTime(const QString& text, double& value)
{
    bool ok = false;
    value = text.trimmed().toDouble(&ok);
    return ok && std::isfinite(value);
}

} // namespace

RemoteAccess::RemoteAccess(QObject* parent)
    : QObject(parent)
{
}

RemoteAccess* RemoteAccess::instance()
{
    // Never destroyed: the bus connection may still refer to it at exit.
    static RemoteAccess* const object = new RemoteAccess;
    return object;
}

void RemoteAccess::setLoadingProgress(uint progress, uint sessionId)
{
    emit traceFileLoadingProgress(std::min(progress, 100u), sessionId);
}

void RemoteAccess::setLoadingFailed(uint sessionId)
{
    emit status(StatusTraceLoadingFailed, 0, sessionId);
}

void RemoteAccess::registerSession(uint sessionId)
{
    const bool known = isRegistered(sessionId);
    if (!known) {
        m_sessionIds.append(sessionId);
        m_forgottenSessions.remove(sessionId);
        emit traceFileLoadingProgress(100, sessionId);
        emit traceFileLoaded(sessionId);
    }
    if (!m_displays.contains(sessionId)) {
        m_displays.insert(sessionId, {});
    }
    QStringList identifiers;
    emit displayIdentifierList(identifiers, sessionId);
    // A restore may have replaced displays: ids of identifiers that are gone
    // are dropped, the others keep theirs.
    if (known) {
        m_displays[sessionId].removeIf(
            [&identifiers](QMap<uint, QString>::iterator entry) { return !identifiers.contains(entry.value()); });
    }
    // No reference into the registry is held across an emission: a receiver
    // may register displays meanwhile.
    for (const QString& identifier : std::as_const(identifiers)) {
        if (hasDisplay(identifier, sessionId)) {
            continue;
        }
        QString title;
        emit displayIdentifierToTitle(identifier, title, sessionId);
        if (m_displayNames.contains(title)) {
            newDisplayId(identifier, sessionId);
        }
    }
    if (!known) {
        emit status(StatusOk, 0, sessionId);
    }
}

void RemoteAccess::registerDisplay(const QString& displayIdentifier, uint sessionId)
{
    if (!hasDisplay(displayIdentifier, sessionId)) {
        newDisplayId(displayIdentifier, sessionId);
    }
}

bool RemoteAccess::hasDisplay(const QString& displayIdentifier, uint sessionId) const
{
    const QMap<uint, QString> displays = m_displays.value(sessionId);
    return std::find(displays.cbegin(), displays.cend(), displayIdentifier) != displays.cend();
}

uint RemoteAccess::newDisplayId(const QString& displayIdentifier, uint sessionId)
{
    const uint id = ++m_lastDisplayId;
    m_displays[sessionId].insert(id, displayIdentifier);
    emit displayLoaded(id, sessionId);
    return id;
}

QString RemoteAccess::statusIdToText(uint statusId)
{
    switch (statusId) {
    case StatusOk:
        return QStringLiteral("Ok");
    case StatusUndefinedError:
        return QStringLiteral("Undefined error");
    case StatusTraceLoadingFailed:
        return QStringLiteral("Loading trace file failed");
    case StatusUnknownSession:
        return QStringLiteral("Unknown Session Id");
    case StatusDisplayNotAvailable:
        return QStringLiteral("Display is not available, see listAvailableDisplayNames()");
    case StatusUnknownDisplay:
        return QStringLiteral("Display Id is unknown, see listDisplays()");
    case StatusDisplayNotValid:
        return QStringLiteral("Display Id is not valid for operation");
    case StatusUnknownProcess:
        return QStringLiteral("Process Id is unknown, see listProcesses()");
    case StatusUnknownCounter:
        return QStringLiteral("Counter Id is unknown, see listCounters()");
    default:
        return QStringLiteral("Unknown Status Id");
    }
}

QString RemoteAccess::hello(const QString& name)
{
    emit status(StatusOk, 0, 0);
    return QStringLiteral("Hello %1").arg(name);
}

bool RemoteAccess::quit()
{
    QTimer::singleShot(delayedActionMs, this, &RemoteAccess::closeApplicationSlot);
    emit status(StatusOk, 0, 0);
    return true;
}

void RemoteAccess::closeApplicationSlot()
{
    emit closeApplication();
}

uint RemoteAccess::openLocalTrace(const QString& absoluteFileName)
{
    uint sessionId = 0;
    emit openLocalTraceView(absoluteFileName, sessionId);
    return sessionId;
}

bool RemoteAccess::acceptSubsetBounds(const QString& start, const QString& end)
{
    double startValue = 0;
    double endValue = 0;
    if (parseTime(start, startValue) && parseTime(end, endValue) && startValue >= 0 && startValue < endValue) {
        return true;
    }
    emit status(StatusUndefinedError, 0, 0);
    return false;
}

uint RemoteAccess::openLocalTraceSubset(
    const QString& absoluteFileName, const QString& start, const QString& end, const QString& numberFormat)
{
    if (!acceptSubsetBounds(start, end)) {
        return 0;
    }
    uint sessionId = 0;
    emit openLocalTraceSubsetView(absoluteFileName, start, end, numberFormat, sessionId);
    return sessionId;
}

uint RemoteAccess::openRemoteTrace(const QString& fileName, const QString& serverName, uint portNumber)
{
    uint sessionId = 0;
    emit openRemoteTraceView(fileName, serverName, portNumber, sessionId);
    return sessionId;
}

uint RemoteAccess::openRemoteTraceSubset(const QString& fileName, const QString& serverName, uint portNumber,
    const QString& start, const QString& end, const QString& numberFormat)
{
    if (!acceptSubsetBounds(start, end)) {
        return 0;
    }
    uint sessionId = 0;
    emit openRemoteTraceSubsetView(fileName, serverName, portNumber, start, end, numberFormat, sessionId);
    return sessionId;
}

QList<uint> RemoteAccess::listSessions()
{
    emit status(StatusOk, 0, 0);
    return m_sessionIds;
}

bool RemoteAccess::isRegistered(uint sessionId) const
{
    return m_sessionIds.contains(sessionId);
}

bool RemoteAccess::sessionKnown(uint sessionId, uint displayId)
{
    if (isRegistered(sessionId)) {
        return true;
    }
    emit status(StatusUnknownSession, displayId, sessionId);
    return false;
}

bool RemoteAccess::focusSession(uint sessionId)
{
    if (!sessionKnown(sessionId, 0)) {
        return false;
    }
    emit activateTraceView(sessionId);
    emit status(StatusOk, 0, sessionId);
    return true;
}

bool RemoteAccess::closeSession(uint sessionId, bool externClose)
{
    if (!isRegistered(sessionId)) {
        // The teardown of a view closed from here: the client already knows.
        if (!externClose && m_forgottenSessions.contains(sessionId)) {
            return false;
        }
        emit status(StatusUnknownSession, 0, sessionId);
        return false;
    }
    if (externClose) {
        m_pendingCloses.push_back(sessionId);
        QTimer::singleShot(delayedActionMs, this, &RemoteAccess::closeSessionSlot);
    }
    m_displays.remove(sessionId);
    m_sessionIds.removeOne(sessionId);
    m_forgottenSessions.insert(sessionId);
    emit status(StatusOk, 0, sessionId);
    return true;
}

void RemoteAccess::closeSessionSlot()
{
    // Every close waits equally long, so they fall due in the order asked.
    if (m_pendingCloses.empty()) {
        return;
    }
    const uint sessionId = m_pendingCloses.front();
    m_pendingCloses.pop_front();
    emit closeTraceView(sessionId);
}

QStringList RemoteAccess::sessionInfo(uint sessionId)
{
    if (!sessionKnown(sessionId, 0)) {
        return {};
    }
    QStringList list;
    emit traceViewInfo(list, sessionId);
    emit status(StatusOk, 0, sessionId);
    return list;
}

void RemoteAccess::setDisplayNamesList(const QStringList& list)
{
    m_displayNames = list;
}

QStringList RemoteAccess::listAvailableDisplayNames()
{
    emit status(StatusOk, 0, 0);
    return m_displayNames;
}

uint RemoteAccess::openDisplay(const QString& displayName, uint sessionId)
{
    const bool available = m_displayNames.contains(displayName);
    const bool registered = isRegistered(sessionId);
    if (!available || !registered) {
        if (!available) {
            emit status(StatusDisplayNotAvailable, 0, sessionId);
        }
        if (!registered) {
            emit status(StatusUnknownSession, 0, sessionId);
        }
        return 0;
    }
    const uint before = m_lastDisplayId;
    emit openNewDisplay(displayName, sessionId);
    // The view registers the display during the emission; an id of this
    // session handed out since is the new display's.
    const QMap<uint, QString> displays = m_displays.value(sessionId);
    if (displays.isEmpty() || displays.lastKey() <= before) {
        emit status(StatusDisplayNotAvailable, 0, sessionId);
        return 0;
    }
    const uint displayId = displays.lastKey();
    emit status(StatusOk, displayId, sessionId);
    return displayId;
}

QString RemoteAccess::identifierOf(uint displayId, uint sessionId) const
{
    return m_displays.value(sessionId).value(displayId);
}

void RemoteAccess::reportUnknownDisplayOrSession(uint displayId, uint sessionId)
{
    if (!m_displays.value(sessionId).contains(displayId)) {
        emit status(StatusUnknownDisplay, displayId, sessionId);
    }
    if (!isRegistered(sessionId)) {
        emit status(StatusUnknownSession, displayId, sessionId);
    }
}

QString RemoteAccess::displayIdToText(uint displayId, uint sessionId)
{
    const QMap<uint, QString> displays = m_displays.value(sessionId);
    if (!displays.contains(displayId) || !isRegistered(sessionId)) {
        reportUnknownDisplayOrSession(displayId, sessionId);
        return {};
    }
    QString title;
    emit displayIdentifierToTitle(displays.value(displayId), title, sessionId);
    emit status(StatusOk, displayId, sessionId);
    return title;
}

bool RemoteAccess::titleIs(uint displayId, uint sessionId, const QString& title)
{
    return displayIdToText(displayId, sessionId) == title;
}

QList<uint> RemoteAccess::listDisplays(uint sessionId)
{
    QList<uint> result;
    const QList<uint> displayIds = m_displays.value(sessionId).keys();
    for (const uint displayId : displayIds) {
        if (!displayIdToText(displayId, sessionId).isEmpty()) {
            result.append(displayId);
        }
    }
    if (sessionKnown(sessionId, 0)) {
        emit status(StatusOk, 0, sessionId);
    }
    return result;
}

bool RemoteAccess::closeDisplay(uint displayId, uint sessionId)
{
    if (!m_displays.value(sessionId).contains(displayId) || !isRegistered(sessionId)) {
        reportUnknownDisplayOrSession(displayId, sessionId);
        return false;
    }
    emit closeDisplaySignal(identifierOf(displayId, sessionId), sessionId);
    m_displays[sessionId].remove(displayId);
    emit status(StatusOk, displayId, sessionId);
    return true;
}

QList<uint> RemoteAccess::listProcesses(bool notFiltered, uint sessionId)
{
    if (!sessionKnown(sessionId, 0)) {
        return {};
    }
    QList<uint> list;
    emit processIdList(list, notFiltered, sessionId);
    emit status(StatusOk, 0, sessionId);
    return list;
}

bool RemoteAccess::processListed(uint processId, uint sessionId, bool notFiltered)
{
    QList<uint> list;
    emit processIdList(list, notFiltered, sessionId);
    return list.contains(processId);
}

bool RemoteAccess::counterListed(uint counterId, uint processId, uint sessionId)
{
    QList<uint> counters;
    emit counterIdList(counters, processId, sessionId);
    return counters.contains(counterId);
}

QString RemoteAccess::processIdToText(uint processId, uint sessionId)
{
    if (!sessionKnown(sessionId, 0)) {
        return {};
    }
    // Named even when the view's filter hides it.
    if (!processListed(processId, sessionId, true)) {
        emit status(StatusUnknownProcess, 0, sessionId);
        return {};
    }
    QString name;
    emit processIdToName(name, processId, sessionId);
    emit status(StatusOk, 0, sessionId);
    return name;
}

QList<uint> RemoteAccess::listCounters(uint processId, uint sessionId)
{
    if (!sessionKnown(sessionId, 0)) {
        return {};
    }
    if (!processListed(processId, sessionId)) {
        emit status(StatusUnknownProcess, 0, sessionId);
        return {};
    }
    QList<uint> result;
    emit counterIdList(result, processId, sessionId);
    emit status(StatusOk, 0, sessionId);
    return result;
}

QString RemoteAccess::counterIdToText(uint counterId, uint processId, uint sessionId)
{
    if (!sessionKnown(sessionId, 0)) {
        return {};
    }
    if (!processListed(processId, sessionId)) {
        emit status(StatusUnknownProcess, 0, sessionId);
        return {};
    }
    if (!counterListed(counterId, processId, sessionId)) {
        emit status(StatusUnknownCounter, 0, sessionId);
        return {};
    }
    QString name;
    emit counterIdToName(name, counterId, processId, sessionId);
    emit status(StatusOk, 0, sessionId);
    return name;
}

bool RemoteAccess::setProcess(uint processId, uint displayId, uint sessionId)
{
    if (!sessionKnown(sessionId, displayId)) {
        return false;
    }
    const QString title = displayIdToText(displayId, sessionId);
    if (title != processTimelineTitle && title != counterTimelineTitle && title != masterTimelineTitle
        && title != performanceRadarTitle) {
        emit status(StatusDisplayNotValid, displayId, sessionId);
        return false;
    }
    if (!processListed(processId, sessionId)) {
        emit status(StatusUnknownProcess, displayId, sessionId);
        return false;
    }
    const QString identifier = identifierOf(displayId, sessionId);
    if (title == processTimelineTitle) {
        emit setProcessInProcessTimeline(processId, identifier, sessionId);
    } else if (title == counterTimelineTitle) {
        emit setProcessInCounterTimeline(processId, identifier, sessionId);
    } else if (title == masterTimelineTitle) {
        emit setProcessInMasterTimeline(processId, identifier, sessionId);
    } else {
        emit setProcessInRadar(processId, identifier, sessionId);
    }
    emit status(StatusOk, displayId, sessionId);
    return true;
}

bool RemoteAccess::zoomInterval(QString& start, QString& end, const QString& numberFormat, uint sessionId)
{
    double startValue = 0;
    double endValue = 0;
    if (!parseTime(start, startValue) || !parseTime(end, endValue) || startValue >= endValue) {
        return false;
    }
    const bool ticks = numberFormat == QLatin1String("tick");
    QList<double> period;
    emit traceTimePeriod(period, ticks ? TimeInTicks : TimeInSeconds, sessionId);
    if (period.size() != 2 || !std::isfinite(period[0]) || !std::isfinite(period[1]) || period[0] >= period[1]) {
        // The view did not tell: a zoom before the trace's start is nonsense
        // whatever the trace.
        return startValue >= 0;
    }
    const double clampedStart = std::max(startValue, period[0]);
    const double clampedEnd = std::min(endValue, period[1]);
    if (clampedStart >= clampedEnd) {
        return false;
    }
    // Texts that need no clamping go on as the client wrote them.
    const auto text
        = [ticks](double value) { return ticks ? QString::number(value, 'f', 0) : QString::number(value, 'g', 17); };
    if (clampedStart != startValue) {
        start = text(clampedStart);
    }
    if (clampedEnd != endValue) {
        end = text(clampedEnd);
    }
    return true;
}

std::optional<std::size_t> RemoteAccess::zoomableKind(uint displayId, uint sessionId)
{
    // One full title lookup per kind tried, as clients see it.
    const std::array<const QString*, 4> titles
        = { &masterTimelineTitle, &processTimelineTitle, &counterTimelineTitle, &performanceRadarTitle };
    for (std::size_t kind = 0; kind < titles.size(); ++kind) {
        if (titleIs(displayId, sessionId, *titles[kind])) {
            return kind;
        }
    }
    emit status(StatusDisplayNotValid, displayId, sessionId);
    return std::nullopt;
}

bool RemoteAccess::setZoom(
    const QString& start, const QString& end, const QString& numberFormat, uint displayId, uint sessionId)
{
    if (!sessionKnown(sessionId, displayId)) {
        return false;
    }
    const std::optional<std::size_t> kind = zoomableKind(displayId, sessionId);
    if (!kind) {
        return false;
    }
    QString zoomStart = start;
    QString zoomEnd = end;
    if (!zoomInterval(zoomStart, zoomEnd, numberFormat, sessionId)) {
        emit status(StatusUndefinedError, displayId, sessionId);
        return false;
    }
    using ZoomSignal = void (RemoteAccess::*)(QString, QString, QString, QString, uint);
    const std::array<ZoomSignal, 4> zooms = { &RemoteAccess::setMasterTimelineZoom,
        &RemoteAccess::setProcessTimelineZoom, &RemoteAccess::setCounterTimelineZoom, &RemoteAccess::setRadarZoom };
    emit(this->*zooms[*kind])(zoomStart, zoomEnd, numberFormat, identifierOf(displayId, sessionId), sessionId);
    emit status(StatusOk, displayId, sessionId);
    return true;
}

bool RemoteAccess::resetZoom(uint displayId, uint sessionId)
{
    if (!sessionKnown(sessionId, displayId)) {
        return false;
    }
    const std::optional<std::size_t> kind = zoomableKind(displayId, sessionId);
    if (!kind) {
        return false;
    }
    using ResetSignal = void (RemoteAccess::*)(QString, uint);
    const std::array<ResetSignal, 4> resets
        = { &RemoteAccess::resetMasterTimelineZoom, &RemoteAccess::resetProcessTimelineZoom,
              &RemoteAccess::resetCounterTimelineZoom, &RemoteAccess::resetRadarZoom };
    emit(this->*resets[*kind])(identifierOf(displayId, sessionId), sessionId);
    emit status(StatusOk, displayId, sessionId);
    return true;
}

bool RemoteAccess::setCounter(uint counterId, uint processId, uint displayId, uint sessionId)
{
    if (!sessionKnown(sessionId, displayId)) {
        return false;
    }
    const QString title = displayIdToText(displayId, sessionId);
    if (title != counterTimelineTitle && title != performanceRadarTitle) {
        emit status(StatusDisplayNotValid, displayId, sessionId);
        return false;
    }
    if (!processListed(processId, sessionId)) {
        emit status(StatusUnknownProcess, displayId, sessionId);
        return false;
    }
    if (!counterListed(counterId, processId, sessionId)) {
        emit status(StatusUnknownCounter, displayId, sessionId);
        return false;
    }
    const QString identifier = identifierOf(displayId, sessionId);
    if (titleIs(displayId, sessionId, counterTimelineTitle)) {
        emit setCounterInCounterTimeline(counterId, processId, identifier, sessionId);
    } else if (titleIs(displayId, sessionId, performanceRadarTitle)) {
        emit setCounterInRadar(counterId, processId, identifier, sessionId);
    }
    emit status(StatusOk, displayId, sessionId);
    return true;
}
