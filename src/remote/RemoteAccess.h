#pragma once

#include <QHash>
#include <QList>
#include <QMap>
#include <QObject>
#include <QSet>
#include <QString>
#include <QStringList>

#include <cstddef>
#include <deque>
#include <optional>

// The process's remote-control object. It keeps the registry of the sessions
// (trace views whose trace has loaded) and of their displays, checks every
// request against it, asks the GUI for answers through signals whose
// reference arguments the receivers fill during the emission, and reports
// each outcome through `status`. It lives on the GUI thread; every receiver
// must be connected directly, since a queued call cannot fill a reference.
class RemoteAccess : public QObject {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.orvane.viewer")

public:
    enum StatusId : uint {
        StatusOk = 0,
        StatusUndefinedError = 1,
        StatusTraceLoadingFailed = 2,
        StatusUnknownSession = 3,
        StatusDisplayNotAvailable = 4,
        StatusUnknownDisplay = 5,
        StatusDisplayNotValid = 6,
        StatusUnknownProcess = 7,
        StatusUnknownCounter = 8,
    };
    Q_ENUM(StatusId)

    // The unit `traceTimePeriod` asks for.
    enum TimeFormat : uint { TimeInSeconds = 0, TimeInTicks = 1 };

    // Service and interface name on the bus, and the object's path there.
    static constexpr const char* serviceName = "org.orvane.viewer";
    static constexpr const char* objectPath = "/org/orvane/viewer";

    // Delay before `quit` and a remote `closeSession` act, so that the
    // reply reaches the client first.
    static constexpr int delayedActionMs = 300;

    // The program uses `instance`; tests build objects of their own.
    explicit RemoteAccess(QObject* parent = nullptr);

    // The process's object, created on the first call (GUI thread only).
    static RemoteAccess* instance();

    // Called by the trace views.
    void setLoadingProgress(uint progress, uint sessionId);
    void setLoadingFailed(uint sessionId);
    // The session's trace has loaded and its displays exist. Calling it again
    // (a settings import, a restore) only registers displays not yet known
    // and forgets those that are gone.
    void registerSession(uint sessionId);
    // A display the view opened; an identifier keeps the id it was given.
    void registerDisplay(const QString& displayIdentifier, uint sessionId);

public slots:
    QString statusIdToText(uint statusId);
    QString hello(const QString& name);
    bool quit();
    uint openLocalTrace(const QString& absoluteFileName);
    uint openLocalTraceSubset(
        const QString& absoluteFileName, const QString& start, const QString& end, const QString& numberFormat);
    uint openRemoteTrace(const QString& fileName, const QString& serverName, uint portNumber);
    uint openRemoteTraceSubset(const QString& fileName, const QString& serverName, uint portNumber,
        const QString& start, const QString& end, const QString& numberFormat);
    QList<uint> listSessions();
    bool focusSession(uint sessionId);
    bool closeSession(uint sessionId, bool externClose = true);
    void setDisplayNamesList(const QStringList& list);
    QStringList listAvailableDisplayNames();
    uint openDisplay(const QString& displayName, uint sessionId);
    QString displayIdToText(uint displayId, uint sessionId);
    QList<uint> listDisplays(uint sessionId);
    bool closeDisplay(uint displayId, uint sessionId);
    QStringList sessionInfo(uint sessionId);
    QList<uint> listProcesses(bool notFiltered, uint sessionId);
    QString processIdToText(uint processId, uint sessionId);
    bool setProcess(uint processId, uint displayId, uint sessionId);
    bool setZoom(const QString& start, const QString& end, const QString& numberFormat, uint displayId, uint sessionId);
    bool resetZoom(uint displayId, uint sessionId);
    QList<uint> listCounters(uint processId, uint sessionId);
    QString counterIdToText(uint counterId, uint processId, uint sessionId);
    bool setCounter(uint counterId, uint processId, uint displayId, uint sessionId);

signals:
    // To the main window.
    void openLocalTraceView(QString fileName, uint& sessionId);
    void openLocalTraceSubsetView(QString fileName, QString start, QString end, QString numberFormat, uint& sessionId);
    void openRemoteTraceView(QString fileName, QString serverName, uint portNumber, uint& sessionId);
    void openRemoteTraceSubsetView(QString fileName, QString serverName, uint portNumber, QString start, QString end,
        QString numberFormat, uint& sessionId);
    void closeApplication();

    // To the trace views; only the view of sessionId answers.
    void activateTraceView(uint sessionId);
    void traceViewTitle(QString& viewTitle, uint sessionId);
    void displayIdentifierList(QStringList& list, uint sessionId);
    void displayIdentifierToTitle(QString displayId, QString& displayName, uint sessionId);
    void closeTraceView(uint sessionId);
    void traceViewInfo(QStringList& list, uint sessionId);
    // The trace's first and last time in the given `TimeFormat`.
    void traceTimePeriod(QList<double>& period, uint format, uint sessionId);
    void openNewDisplay(QString displayName, uint sessionId);
    void processIdList(QList<uint>& list, bool notFiltered, uint sessionId);
    void processIdToName(QString& name, uint processId, uint sessionId);
    void counterIdList(QList<uint>& list, uint processId, uint sessionId);
    void counterIdToName(QString& name, uint counterId, uint processId, uint sessionId);
    void closeDisplaySignal(QString displayId, uint sessionId);

    // To the displays; displayId is the display's identifier in its view.
    void setMasterTimelineZoom(QString start, QString end, QString numberFormat, QString displayId, uint sessionId);
    void resetMasterTimelineZoom(QString displayId, uint sessionId);
    void setProcessInMasterTimeline(uint processId, QString displayId, uint sessionId);
    void setProcessTimelineZoom(QString start, QString end, QString numberFormat, QString displayId, uint sessionId);
    void resetProcessTimelineZoom(QString displayId, uint sessionId);
    void setProcessInProcessTimeline(uint processId, QString displayId, uint sessionId);
    void setCounterTimelineZoom(QString start, QString end, QString numberFormat, QString displayId, uint sessionId);
    void resetCounterTimelineZoom(QString displayId, uint sessionId);
    void setProcessInCounterTimeline(uint processId, QString displayId, uint sessionId);
    void setCounterInCounterTimeline(uint counterId, uint processId, QString displayId, uint sessionId);
    void setRadarZoom(QString start, QString end, QString numberFormat, QString displayId, uint sessionId);
    void resetRadarZoom(QString displayId, uint sessionId);
    void setProcessInRadar(uint processId, QString displayId, uint sessionId);
    void setCounterInRadar(uint counterId, uint processId, QString displayId, uint sessionId);

    // Relayed to the bus.
    Q_SCRIPTABLE void status(uint statusId, uint displayId, uint sessionId);
    Q_SCRIPTABLE void traceFileLoadingProgress(uint progress, uint sessionId);
    Q_SCRIPTABLE void traceFileLoaded(uint sessionId);
    Q_SCRIPTABLE void displayLoaded(uint displayId, uint sessionId);

private slots:
    void closeApplicationSlot();
    void closeSessionSlot();

private:
    bool isRegistered(uint sessionId) const;
    // Registered, or else reported as an unknown session.
    bool sessionKnown(uint sessionId, uint displayId);
    QString identifierOf(uint displayId, uint sessionId) const;
    bool titleIs(uint displayId, uint sessionId, const QString& title);
    // Which of master timeline, process timeline, counter timeline and
    // performance radar the display is; otherwise reports that the display
    // does not fit the operation.
    std::optional<std::size_t> zoomableKind(uint displayId, uint sessionId);
    void reportUnknownDisplayOrSession(uint displayId, uint sessionId);
    bool hasDisplay(const QString& displayIdentifier, uint sessionId) const;
    uint newDisplayId(const QString& displayIdentifier, uint sessionId);
    // Whether the view lists the process (by default only those its filter
    // leaves).
    bool processListed(uint processId, uint sessionId, bool notFiltered = false);
    bool counterListed(uint counterId, uint processId, uint sessionId);
    // Subset bounds must be finite, not negative, the start before the end;
    // others are reported as an undefined error.
    bool acceptSubsetBounds(const QString& start, const QString& end);
    // setZoom's bounds, checked and clamped to the trace's period when the
    // view tells it; false when nothing of the interval is left.
    bool zoomInterval(QString& start, QString& end, const QString& numberFormat, uint sessionId);

    QList<uint> m_sessionIds;
    // Sessions that were registered and then closed: the view's teardown
    // closes them again, which is not news to anyone.
    QSet<uint> m_forgottenSessions;
    uint m_lastDisplayId = 0;
    QHash<uint, QMap<uint, QString>> m_displays;
    QStringList m_displayNames;
    std::deque<uint> m_pendingCloses;
};
