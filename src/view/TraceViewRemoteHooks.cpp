// What remote control asks of a trace view and how the view answers.

#include "view/TraceView.h"
#include "view/TraceViewRemoteAccess.h"

#include "display/shared/DisplayPluginInterface.h"
#include "remote/RemoteAccess.h"
#include "settings/DisplaySettings.h"
#include "shared/formatting/UnitPrefix.h"
#include "shared/trace/TraceDb.h"

#include <QAction>

#include <algorithm>
#include <set>

namespace {

// Seconds with a decimal prefix no larger than one: whole seconds stay
// seconds.
QString secondsText(double seconds)
{
    const UnitPrefix& prefix = unitPrefixForValue(false, -24, 0, seconds);
    return QString::number(seconds * prefix.factor, 'g', 12) + QLatin1Char(' ') + prefix.symbol + QLatin1Char('s');
}

DisplayPluginInterface* displayWithIdentifier(const TraceView& view, const QString& displayId)
{
    for (DisplayPluginInterface* display : view.displays()) {
        if (display && display->settings() && display->settings()->instanceId() == displayId)
            return display;
    }
    return nullptr;
}

} // namespace

void TraceViewRemoteAccess::connectHooks(RemoteAccess* remote)
{
    if (!remote)
        return;
    // Every hook is connected directly: the answers are read right after
    // the emission.
    const auto mine = [this](uint sessionId) { return sessionId == m_sessionId; };
    connect(remote, &RemoteAccess::activateTraceView, this, [this, mine](uint sessionId) {
        if (mine(sessionId))
            activate();
    });
    connect(remote, &RemoteAccess::traceViewTitle, this, [this, mine](QString& title, uint sessionId) {
        if (mine(sessionId) && m_view)
            title = m_view->windowTitle();
    });
    connect(remote, &RemoteAccess::displayIdentifierList, this, [this, mine](QStringList& list, uint sessionId) {
        if (mine(sessionId))
            appendDisplayIdentifiers(list);
    });
    connect(remote, &RemoteAccess::displayIdentifierToTitle, this,
        [this, mine](const QString& displayId, QString& name, uint sessionId) {
            if (mine(sessionId))
                displayTitle(displayId, name);
        });
    connect(remote, &RemoteAccess::closeTraceView, this, [this, mine](uint sessionId) {
        if (mine(sessionId))
            closeView();
    });
    connect(remote, &RemoteAccess::traceViewInfo, this, [this, mine](QStringList& list, uint sessionId) {
        if (!mine(sessionId))
            return;
        if (const std::shared_ptr<TraceDb> trace = traceDb())
            list.append(traceProperties(*trace));
    });
    connect(
        remote, &RemoteAccess::traceTimePeriod, this, [this, mine](QList<double>& period, uint format, uint sessionId) {
            if (mine(sessionId))
                timePeriod(period, format);
        });
    connect(remote, &RemoteAccess::openNewDisplay, this, [this, mine](const QString& displayName, uint sessionId) {
        if (mine(sessionId))
            openNewDisplay(displayName);
    });
    connect(
        remote, &RemoteAccess::processIdList, this, [this, mine](QList<uint>& list, bool notFiltered, uint sessionId) {
            if (mine(sessionId))
                appendProcessIds(list, notFiltered);
        });
    connect(remote, &RemoteAccess::processIdToName, this, [this, mine](QString& name, uint processId, uint sessionId) {
        if (mine(sessionId))
            processName(name, processId);
    });
    connect(remote, &RemoteAccess::closeDisplaySignal, this, [this, mine](const QString& displayId, uint sessionId) {
        if (mine(sessionId))
            closeDisplay(displayId);
    });
}

QStringList TraceViewRemoteAccess::traceProperties(const TraceDb& trace)
{
    const ContextData& context = trace.context();
    const double clock = context.clockPeriod;
    const ContextData::Version& version = context.version;
    return {
        QStringLiteral("Session Type: ") + QObject::tr("Trace View"),
        QStringLiteral("File: ") + trace.impl()->traceLocation(),
        QStringLiteral("Clock Period: ") + secondsText(clock),
        QStringLiteral("Trace Period begin: ") + secondsText(context.startTime * clock),
        QStringLiteral("Trace Period end: ") + secondsText(context.stopTime * clock),
        QStringLiteral("Number of Processes: ") + QString::number(context.processes.size()),
        QStringLiteral("Creator: ") + context.creator,
        QStringLiteral("Version: ")
            + QStringLiteral("%1.%2.%3 %4")
                  .arg(version.major)
                  .arg(version.minor)
                  .arg(version.patch)
                  .arg(context.versionString),
    };
}

void TraceViewRemoteAccess::activate()
{
    if (!m_view)
        return;
    const Qt::WindowFlags flags = m_view->windowFlags();
    m_view->setWindowFlags(flags | Qt::WindowStaysOnTopHint);
    if (m_view->isMinimized())
        m_view->showNormal();
    else
        m_view->show();
    m_view->setWindowFlags(flags & ~Qt::WindowStaysOnTopHint);
    m_view->show();
}

void TraceViewRemoteAccess::appendDisplayIdentifiers(QStringList& list) const
{
    if (!m_view)
        return;
    for (DisplayPluginInterface* display : m_view->displays()) {
        if (display && display->settings())
            list.append(display->settings()->instanceId());
    }
}

void TraceViewRemoteAccess::displayTitle(const QString& displayId, QString& name) const
{
    if (!m_view)
        return;
    if (DisplayPluginInterface* display = displayWithIdentifier(*m_view, displayId))
        name = display->name();
}

void TraceViewRemoteAccess::closeView()
{
    if (!m_view || !traceDb())
        return;
    // Closes without the question about unsaved settings; the persistent
    // choice of how to handle them stays as the user set it.
    m_view->setCloseConfirmed(true);
    m_view->close();
}

void TraceViewRemoteAccess::openNewDisplay(const QString& displayName)
{
    if (!m_view)
        return;
    const std::vector<DisplayPluginInterface*>& prototypes = m_view->displayPrototypes();
    const auto found = std::find_if(prototypes.begin(), prototypes.end(),
        [&displayName](DisplayPluginInterface* prototype) { return prototype && prototype->name() == displayName; });
    if (found == prototypes.end())
        return;
    QAction action(displayName, (*found)->object());
    m_view->openDisplayAction(*found, true, &action, traceDb().get());
}

void TraceViewRemoteAccess::appendProcessIds(QList<uint>& list, bool notFiltered) const
{
    const std::shared_ptr<TraceDb> trace = traceDb();
    if (!trace)
        return;
    const ContextData& context = trace->context();
    const ProcessFilter* filter = notFiltered ? nullptr : trace->impl()->currentProcessFilter();
    if (filter) {
        for (const auto& range : filter->selection.ranges()) {
            for (int id = range.first; id <= range.last; ++id)
                list.append(static_cast<uint>(id));
        }
    } else {
        for (const std::int32_t id : context.processIds)
            list.append(static_cast<uint>(id));
    }
    // Then the locations that carry a counter.
    std::set<std::int32_t> counted;
    for (const auto& [counterId, counter] : context.counters)
        counted.insert(counter.locations.begin(), counter.locations.end());
    for (const std::int32_t id : context.processIds) {
        if (counted.contains(id) && !list.contains(static_cast<uint>(id)))
            list.append(static_cast<uint>(id));
    }
}

void TraceViewRemoteAccess::processName(QString& name, uint processId) const
{
    const std::shared_ptr<TraceDb> trace = traceDb();
    if (!trace)
        return;
    const auto& processes = trace->context().processes;
    const auto found = processes.constFind(static_cast<std::int32_t>(processId));
    name = found != processes.constEnd() ? found->name : QString();
}

void TraceViewRemoteAccess::closeDisplay(const QString& displayId)
{
    if (!m_view)
        return;
    if (DisplayPluginInterface* display = displayWithIdentifier(*m_view, displayId))
        m_view->closeUniqueDisplay(display);
}

void TraceViewRemoteAccess::timePeriod(QList<double>& period, uint format) const
{
    const std::shared_ptr<TraceDb> trace = traceDb();
    if (!trace)
        return;
    const ContextData& context = trace->context();
    const double scale = format == RemoteAccess::TimeInSeconds ? context.clockPeriod : 1.0;
    period = { context.startTime * scale, context.stopTime * scale };
}
