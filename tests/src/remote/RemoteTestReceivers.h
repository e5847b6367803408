#pragma once

// Test stand-ins for what answers the remote control in the program: a trace
// view that fills the reference arguments of the requests for its own session,
// and a log of everything the remote control announces, in order.

#include "remote/RemoteAccess.h"

#include "support/QtTextPrinters.h"
#include <QList>

#include <QMap>
#include <QObject>
#include <QSet>
#include <QString>
#include <QStringList>

#include <ostream>

namespace remotetest {

struct FakeDisplay {
    QString identifier;
    QString title;
};

class FakeTraceView : public QObject {
public:
    FakeTraceView(RemoteAccess& access, uint sessionId)
        : m_access(access)
        , m_sessionId(sessionId)
    {
        const auto mine = [this](uint sessionId) { return sessionId == m_sessionId; };
        connect(&access, &RemoteAccess::activateTraceView, this, [=, this](uint s) {
            if (mine(s))
                requests << QStringLiteral("activate");
        });
        connect(&access, &RemoteAccess::closeTraceView, this, [=, this](uint s) {
            if (mine(s))
                requests << QStringLiteral("close");
        });
        connect(&access, &RemoteAccess::displayIdentifierList, this, [=, this](QStringList& list, uint s) {
            if (mine(s)) {
                for (const FakeDisplay& display : std::as_const(displays))
                    list << display.identifier;
            }
        });
        connect(&access, &RemoteAccess::displayIdentifierToTitle, this,
            [=, this](QString identifier, QString& title, uint s) {
                if (!mine(s))
                    return;
                for (const FakeDisplay& display : std::as_const(displays)) {
                    if (display.identifier == identifier)
                        title = display.title;
                }
            });
        connect(&access, &RemoteAccess::traceViewInfo, this, [=, this](QStringList& list, uint s) {
            if (mine(s))
                list = info;
        });
        connect(&access, &RemoteAccess::traceTimePeriod, this, [=, this](QList<double>& period, uint format, uint s) {
            if (mine(s))
                period = format == RemoteAccess::TimeInTicks ? tickPeriod : secondPeriod;
        });
        connect(&access, &RemoteAccess::openNewDisplay, this, [=, this](QString name, uint s) {
            if (!mine(s) || !opensDisplays)
                return;
            const QString identifier = QStringLiteral("opened-%1").arg(displays.size());
            displays.append({ identifier, name });
            m_access.registerDisplay(identifier, m_sessionId);
        });
        connect(&access, &RemoteAccess::closeDisplaySignal, this, [=, this](QString identifier, uint s) {
            if (!mine(s))
                return;
            requests << QStringLiteral("closeDisplay ") + identifier;
            closeDisplay(identifier);
        });
        connect(&access, &RemoteAccess::processIdList, this, [=, this](QList<uint>& list, bool notFiltered, uint s) {
            if (!mine(s))
                return;
            for (auto it = processes.cbegin(); it != processes.cend(); ++it) {
                if (notFiltered || !filteredOut.contains(it.key()))
                    list << it.key();
            }
        });
        connect(&access, &RemoteAccess::processIdToName, this, [=, this](QString& name, uint process, uint s) {
            if (mine(s))
                name = processes.value(process);
        });
        connect(&access, &RemoteAccess::counterIdList, this, [=, this](QList<uint>& list, uint process, uint s) {
            if (mine(s))
                list = counters.value(process).keys();
        });
        connect(&access, &RemoteAccess::counterIdToName, this,
            [=, this](QString& name, uint counter, uint process, uint s) {
                if (mine(s))
                    name = counters.value(process).value(counter);
            });
    }

    // A display the user closed: the view forgets it, the remote control
    // is not told.
    void closeDisplay(const QString& identifier)
    {
        displays.removeIf([&identifier](const FakeDisplay& display) { return display.identifier == identifier; });
    }

    QList<FakeDisplay> displays;
    QStringList info;
    QMap<uint, QString> processes;
    QSet<uint> filteredOut;
    QMap<uint, QMap<uint, QString>> counters;
    QList<double> secondPeriod;
    QList<double> tickPeriod;
    bool opensDisplays = true;
    QStringList requests;

private:
    RemoteAccess& m_access;
    uint m_sessionId;
};

// Everything the remote control tells the bus and the displays, one line each.
class SignalLog : public QObject {
public:
    explicit SignalLog(RemoteAccess& access)
    {
        const auto add = [this](const QString& line) { lines << line; };
        connect(&access, &RemoteAccess::status, this,
            [=](uint a, uint d, uint s) { add(QStringLiteral("status %1 %2 %3").arg(a).arg(d).arg(s)); });
        connect(&access, &RemoteAccess::traceFileLoadingProgress, this,
            [=](uint p, uint s) { add(QStringLiteral("progress %1 %2").arg(p).arg(s)); });
        connect(
            &access, &RemoteAccess::traceFileLoaded, this, [=](uint s) { add(QStringLiteral("loaded %1").arg(s)); });
        connect(&access, &RemoteAccess::displayLoaded, this,
            [=](uint d, uint s) { add(QStringLiteral("displayLoaded %1 %2").arg(d).arg(s)); });

        using Zoom = void (RemoteAccess::*)(QString, QString, QString, QString, uint);
        const QList<QPair<Zoom, QString>> zooms = {
            { &RemoteAccess::setMasterTimelineZoom, QStringLiteral("setMasterTimelineZoom") },
            { &RemoteAccess::setProcessTimelineZoom, QStringLiteral("setProcessTimelineZoom") },
            { &RemoteAccess::setCounterTimelineZoom, QStringLiteral("setCounterTimelineZoom") },
            { &RemoteAccess::setRadarZoom, QStringLiteral("setRadarZoom") },
        };
        for (const auto& [signal, name] : zooms) {
            connect(&access, signal, this, [=](QString start, QString end, QString format, QString id, uint s) {
                add(QStringList { name, start, end, format, id, QString::number(s) }.join(u' '));
            });
        }
        using Reset = void (RemoteAccess::*)(QString, uint);
        const QList<QPair<Reset, QString>> resets = {
            { &RemoteAccess::resetMasterTimelineZoom, QStringLiteral("resetMasterTimelineZoom") },
            { &RemoteAccess::resetProcessTimelineZoom, QStringLiteral("resetProcessTimelineZoom") },
            { &RemoteAccess::resetCounterTimelineZoom, QStringLiteral("resetCounterTimelineZoom") },
            { &RemoteAccess::resetRadarZoom, QStringLiteral("resetRadarZoom") },
        };
        for (const auto& [signal, name] : resets) {
            connect(&access, signal, this,
                [=](QString id, uint s) { add(QStringLiteral("%1 %2 %3").arg(name, id).arg(s)); });
        }
        using Process = void (RemoteAccess::*)(uint, QString, uint);
        const QList<QPair<Process, QString>> processes = {
            { &RemoteAccess::setProcessInMasterTimeline, QStringLiteral("setProcessInMasterTimeline") },
            { &RemoteAccess::setProcessInProcessTimeline, QStringLiteral("setProcessInProcessTimeline") },
            { &RemoteAccess::setProcessInCounterTimeline, QStringLiteral("setProcessInCounterTimeline") },
            { &RemoteAccess::setProcessInRadar, QStringLiteral("setProcessInRadar") },
        };
        for (const auto& [signal, name] : processes) {
            connect(&access, signal, this, [=](uint p, QString id, uint s) {
                add(QStringLiteral("%1 %2 %3 %4").arg(name).arg(p).arg(id).arg(s));
            });
        }
        using Counter = void (RemoteAccess::*)(uint, uint, QString, uint);
        const QList<QPair<Counter, QString>> counters = {
            { &RemoteAccess::setCounterInCounterTimeline, QStringLiteral("setCounterInCounterTimeline") },
            { &RemoteAccess::setCounterInRadar, QStringLiteral("setCounterInRadar") },
        };
        for (const auto& [signal, name] : counters) {
            connect(&access, signal, this, [=](uint c, uint p, QString id, uint s) {
                add(QStringLiteral("%1 %2 %3 %4 %5").arg(name).arg(c).arg(p).arg(id).arg(s));
            });
        }
    }

    // The lines so far, and a fresh start.
    QStringList take() { return std::exchange(lines, {}); }

    QStringList lines;
};

// The display kinds remote clients may open, as the main window hands them on.
inline QStringList availableDisplayNames()
{
    return { QStringLiteral("Master Timeline"), QStringLiteral("Process Timeline"),
        QStringLiteral("Counter Data Timeline"), QStringLiteral("Performance Radar"),
        QStringLiteral("Function Summary") };
}

} // namespace remotetest
