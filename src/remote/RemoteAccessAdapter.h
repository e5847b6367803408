#pragma once

#include <QDBusAbstractAdaptor>
#include <QList>
#include <QString>
#include <QStringList>

// The remote control's interface on the session bus. It holds no state: each
// method calls the slot of the same name on its parent, the `RemoteAccess`
// object, and returns that slot's result; the parent's four bus signals are
// relayed automatically.
class RemoteAccessAdapter : public QDBusAbstractAdaptor {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.orvane.viewer")
    Q_CLASSINFO("D-Bus Introspection",
        "  <interface name=\"org.orvane.viewer\">\n"
        "    <method name=\"statusIdToText\">\n"
        "      <arg type=\"s\" direction=\"out\"/>\n"
        "      <arg name=\"statusId\" type=\"u\" direction=\"in\"/>\n"
        "    </method>\n"
        "    <method name=\"hello\">\n"
        "      <arg type=\"s\" direction=\"out\"/>\n"
        "      <arg name=\"name\" type=\"s\" direction=\"in\"/>\n"
        "    </method>\n"
        "    <method name=\"quit\">\n"
        "      <arg type=\"b\" direction=\"out\"/>\n"
        "    </method>\n"
        "    <method name=\"openLocalTrace\">\n"
        "      <arg type=\"u\" direction=\"out\"/>\n"
        "      <arg name=\"absoluteFileName\" type=\"s\" direction=\"in\"/>\n"
        "    </method>\n"
        "    <method name=\"openLocalTraceSubset\">\n"
        "      <arg type=\"u\" direction=\"out\"/>\n"
        "      <arg name=\"absoluteFileName\" type=\"s\" direction=\"in\"/>\n"
        "      <arg name=\"start\" type=\"s\" direction=\"in\"/>\n"
        "      <arg name=\"end\" type=\"s\" direction=\"in\"/>\n"
        "      <arg name=\"numberFormat\" type=\"s\" direction=\"in\"/>\n"
        "    </method>\n"
        "    <method name=\"openRemoteTrace\">\n"
        "      <arg type=\"u\" direction=\"out\"/>\n"
        "      <arg name=\"fileName\" type=\"s\" direction=\"in\"/>\n"
        "      <arg name=\"serverName\" type=\"s\" direction=\"in\"/>\n"
        "      <arg name=\"portNumber\" type=\"u\" direction=\"in\"/>\n"
        "    </method>\n"
        "    <method name=\"openRemoteTraceSubset\">\n"
        "      <arg type=\"u\" direction=\"out\"/>\n"
        "      <arg name=\"fileName\" type=\"s\" direction=\"in\"/>\n"
        "      <arg name=\"serverName\" type=\"s\" direction=\"in\"/>\n"
        "      <arg name=\"portNumber\" type=\"u\" direction=\"in\"/>\n"
        "      <arg name=\"start\" type=\"s\" direction=\"in\"/>\n"
        "      <arg name=\"end\" type=\"s\" direction=\"in\"/>\n"
        "      <arg name=\"numberFormat\" type=\"s\" direction=\"in\"/>\n"
        "    </method>\n"
        "    <method name=\"listSessions\">\n"
        "      <arg type=\"au\" direction=\"out\"/>\n"
        "      <annotation name=\"org.qtproject.QtDBus.QtTypeName.Out0\" value=\"QList&lt;uint&gt;\"/>\n"
        "    </method>\n"
        "    <method name=\"focusSession\">\n"
        "      <arg type=\"b\" direction=\"out\"/>\n"
        "      <arg name=\"sessionId\" type=\"u\" direction=\"in\"/>\n"
        "    </method>\n"
        "    <method name=\"closeSession\">\n"
        "      <arg type=\"b\" direction=\"out\"/>\n"
        "      <arg name=\"sessionId\" type=\"u\" direction=\"in\"/>\n"
        "      <arg name=\"externClose\" type=\"b\" direction=\"in\"/>\n"
        "    </method>\n"
        "    <method name=\"closeSession\">\n"
        "      <arg type=\"b\" direction=\"out\"/>\n"
        "      <arg name=\"sessionId\" type=\"u\" direction=\"in\"/>\n"
        "    </method>\n"
        "    <method name=\"listAvailableDisplayNames\">\n"
        "      <arg type=\"as\" direction=\"out\"/>\n"
        "    </method>\n"
        "    <method name=\"openDisplay\">\n"
        "      <arg type=\"u\" direction=\"out\"/>\n"
        "      <arg name=\"displayName\" type=\"s\" direction=\"in\"/>\n"
        "      <arg name=\"sessionId\" type=\"u\" direction=\"in\"/>\n"
        "    </method>\n"
        "    <method name=\"displayIdToText\">\n"
        "      <arg type=\"s\" direction=\"out\"/>\n"
        "      <arg name=\"displayId\" type=\"u\" direction=\"in\"/>\n"
        "      <arg name=\"sessionId\" type=\"u\" direction=\"in\"/>\n"
        "    </method>\n"
        "    <method name=\"listDisplays\">\n"
        "      <arg type=\"au\" direction=\"out\"/>\n"
        "      <annotation name=\"org.qtproject.QtDBus.QtTypeName.Out0\" value=\"QList&lt;uint&gt;\"/>\n"
        "      <arg name=\"sessionId\" type=\"u\" direction=\"in\"/>\n"
        "    </method>\n"
        "    <method name=\"closeDisplay\">\n"
        "      <arg type=\"b\" direction=\"out\"/>\n"
        "      <arg name=\"displayId\" type=\"u\" direction=\"in\"/>\n"
        "      <arg name=\"sessionId\" type=\"u\" direction=\"in\"/>\n"
        "    </method>\n"
        "    <method name=\"sessionInfo\">\n"
        "      <arg type=\"as\" direction=\"out\"/>\n"
        "      <arg name=\"sessionId\" type=\"u\" direction=\"in\"/>\n"
        "    </method>\n"
        "    <method name=\"listProcesses\">\n"
        "      <arg type=\"au\" direction=\"out\"/>\n"
        "      <annotation name=\"org.qtproject.QtDBus.QtTypeName.Out0\" value=\"QList&lt;uint&gt;\"/>\n"
        "      <arg name=\"notFiltered\" type=\"b\" direction=\"in\"/>\n"
        "      <arg name=\"sessionId\" type=\"u\" direction=\"in\"/>\n"
        "    </method>\n"
        "    <method name=\"processIdToText\">\n"
        "      <arg type=\"s\" direction=\"out\"/>\n"
        "      <arg name=\"processId\" type=\"u\" direction=\"in\"/>\n"
        "      <arg name=\"sessionId\" type=\"u\" direction=\"in\"/>\n"
        "    </method>\n"
        "    <method name=\"setProcess\">\n"
        "      <arg type=\"b\" direction=\"out\"/>\n"
        "      <arg name=\"processId\" type=\"u\" direction=\"in\"/>\n"
        "      <arg name=\"displayId\" type=\"u\" direction=\"in\"/>\n"
        "      <arg name=\"sessionId\" type=\"u\" direction=\"in\"/>\n"
        "    </method>\n"
        "    <method name=\"setZoom\">\n"
        "      <arg type=\"b\" direction=\"out\"/>\n"
        "      <arg name=\"start\" type=\"s\" direction=\"in\"/>\n"
        "      <arg name=\"end\" type=\"s\" direction=\"in\"/>\n"
        "      <arg name=\"numberFormat\" type=\"s\" direction=\"in\"/>\n"
        "      <arg name=\"displayId\" type=\"u\" direction=\"in\"/>\n"
        "      <arg name=\"sessionId\" type=\"u\" direction=\"in\"/>\n"
        "    </method>\n"
        "    <method name=\"resetZoom\">\n"
        "      <arg type=\"b\" direction=\"out\"/>\n"
        "      <arg name=\"displayId\" type=\"u\" direction=\"in\"/>\n"
        "      <arg name=\"sessionId\" type=\"u\" direction=\"in\"/>\n"
        "    </method>\n"
        "    <method name=\"listCounters\">\n"
        "      <arg type=\"au\" direction=\"out\"/>\n"
        "      <annotation name=\"org.qtproject.QtDBus.QtTypeName.Out0\" value=\"QList&lt;uint&gt;\"/>\n"
        "      <arg name=\"processId\" type=\"u\" direction=\"in\"/>\n"
        "      <arg name=\"sessionId\" type=\"u\" direction=\"in\"/>\n"
        "    </method>\n"
        "    <method name=\"counterIdToText\">\n"
        "      <arg type=\"s\" direction=\"out\"/>\n"
        "      <arg name=\"counterId\" type=\"u\" direction=\"in\"/>\n"
        "      <arg name=\"processId\" type=\"u\" direction=\"in\"/>\n"
        "      <arg name=\"sessionId\" type=\"u\" direction=\"in\"/>\n"
        "    </method>\n"
        "    <method name=\"setCounter\">\n"
        "      <arg type=\"b\" direction=\"out\"/>\n"
        "      <arg name=\"counterId\" type=\"u\" direction=\"in\"/>\n"
        "      <arg name=\"processId\" type=\"u\" direction=\"in\"/>\n"
        "      <arg name=\"displayId\" type=\"u\" direction=\"in\"/>\n"
        "      <arg name=\"sessionId\" type=\"u\" direction=\"in\"/>\n"
        "    </method>\n"
        "    <signal name=\"status\">\n"
        "      <arg name=\"statusId\" type=\"u\" direction=\"out\"/>\n"
        "      <arg name=\"displayId\" type=\"u\" direction=\"out\"/>\n"
        "      <arg name=\"sessionId\" type=\"u\" direction=\"out\"/>\n"
        "    </signal>\n"
        "    <signal name=\"traceFileLoadingProgress\">\n"
        "      <arg name=\"progress\" type=\"u\" direction=\"out\"/>\n"
        "      <arg name=\"sessionId\" type=\"u\" direction=\"out\"/>\n"
        "    </signal>\n"
        "    <signal name=\"traceFileLoaded\">\n"
        "      <arg name=\"sessionId\" type=\"u\" direction=\"out\"/>\n"
        "    </signal>\n"
        "    <signal name=\"displayLoaded\">\n"
        "      <arg name=\"displayId\" type=\"u\" direction=\"out\"/>\n"
        "      <arg name=\"sessionId\" type=\"u\" direction=\"out\"/>\n"
        "    </signal>\n"
        "  </interface>\n")

public:
    explicit RemoteAccessAdapter(QObject* parent);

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
    bool closeSession(uint sessionId, bool externClose);
    bool closeSession(uint sessionId);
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
    void status(uint statusId, uint displayId, uint sessionId);
    void traceFileLoadingProgress(uint progress, uint sessionId);
    void traceFileLoaded(uint sessionId);
    void displayLoaded(uint displayId, uint sessionId);

private:
    // Calls the parent's slot `method` directly; without such a slot the
    // result stays at its default (0, false, empty).
    template <typename Result, typename... Arguments>
    Result forward(const char* method, const char* resultType, Arguments... arguments);
};
