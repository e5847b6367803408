#include "remote/RemoteAccessAdapter.h"

#include <QMetaObject>

RemoteAccessAdapter::RemoteAccessAdapter(QObject* parent)
    : QDBusAbstractAdaptor(parent)
{
    setAutoRelaySignals(true);
}

template <typename Result, typename... Arguments>
Result RemoteAccessAdapter::forward(const char* method, const char* resultType, Arguments... arguments)
{
    Result result {};
    QMetaObject::invokeMethod(
        parent(), method, Qt::DirectConnection, QReturnArgument<Result>(resultType, result), arguments...);
    return result;
}

QString RemoteAccessAdapter::statusIdToText(uint statusId)
{
    return forward<QString>("statusIdToText", "QString", Q_ARG(uint, statusId));
}

QString RemoteAccessAdapter::hello(const QString& name)
{
    return forward<QString>("hello", "QString", Q_ARG(QString, name));
}

bool RemoteAccessAdapter::quit()
{
    return forward<bool>("quit", "bool");
}

uint RemoteAccessAdapter::openLocalTrace(const QString& absoluteFileName)
{
    return forward<uint>("openLocalTrace", "uint", Q_ARG(QString, absoluteFileName));
}

uint RemoteAccessAdapter::openLocalTraceSubset(
    const QString& absoluteFileName, const QString& start, const QString& end, const QString& numberFormat)
{
    return forward<uint>("openLocalTraceSubset", "uint", Q_ARG(QString, absoluteFileName), Q_ARG(QString, start),
        Q_ARG(QString, end), Q_ARG(QString, numberFormat));
}

uint RemoteAccessAdapter::openRemoteTrace(const QString& fileName, const QString& serverName, uint portNumber)
{
    return forward<uint>(
        "openRemoteTrace", "uint", Q_ARG(QString, fileName), Q_ARG(QString, serverName), Q_ARG(uint, portNumber));
}

uint RemoteAccessAdapter::openRemoteTraceSubset(const QString& fileName, const QString& serverName, uint portNumber,
    const QString& start, const QString& end, const QString& numberFormat)
{
    return forward<uint>("openRemoteTraceSubset", "uint", Q_ARG(QString, fileName), Q_ARG(QString, serverName),
        Q_ARG(uint, portNumber), Q_ARG(QString, start), Q_ARG(QString, end), Q_ARG(QString, numberFormat));
}

QList<uint> RemoteAccessAdapter::listSessions()
{
    return forward<QList<uint>>("listSessions", "QList<uint>");
}

bool RemoteAccessAdapter::focusSession(uint sessionId)
{
    return forward<bool>("focusSession", "bool", Q_ARG(uint, sessionId));
}

bool RemoteAccessAdapter::closeSession(uint sessionId, bool externClose)
{
    return forward<bool>("closeSession", "bool", Q_ARG(uint, sessionId), Q_ARG(bool, externClose));
}

bool RemoteAccessAdapter::closeSession(uint sessionId)
{
    // The parent's one-argument form closes the view as well.
    return forward<bool>("closeSession", "bool", Q_ARG(uint, sessionId));
}

QStringList RemoteAccessAdapter::listAvailableDisplayNames()
{
    return forward<QStringList>("listAvailableDisplayNames", "QStringList");
}

uint RemoteAccessAdapter::openDisplay(const QString& displayName, uint sessionId)
{
    return forward<uint>("openDisplay", "uint", Q_ARG(QString, displayName), Q_ARG(uint, sessionId));
}

QString RemoteAccessAdapter::displayIdToText(uint displayId, uint sessionId)
{
    return forward<QString>("displayIdToText", "QString", Q_ARG(uint, displayId), Q_ARG(uint, sessionId));
}

QList<uint> RemoteAccessAdapter::listDisplays(uint sessionId)
{
    return forward<QList<uint>>("listDisplays", "QList<uint>", Q_ARG(uint, sessionId));
}

bool RemoteAccessAdapter::closeDisplay(uint displayId, uint sessionId)
{
    return forward<bool>("closeDisplay", "bool", Q_ARG(uint, displayId), Q_ARG(uint, sessionId));
}

QStringList RemoteAccessAdapter::sessionInfo(uint sessionId)
{
    return forward<QStringList>("sessionInfo", "QStringList", Q_ARG(uint, sessionId));
}

QList<uint> RemoteAccessAdapter::listProcesses(bool notFiltered, uint sessionId)
{
    return forward<QList<uint>>("listProcesses", "QList<uint>", Q_ARG(bool, notFiltered), Q_ARG(uint, sessionId));
}

QString RemoteAccessAdapter::processIdToText(uint processId, uint sessionId)
{
    return forward<QString>("processIdToText", "QString", Q_ARG(uint, processId), Q_ARG(uint, sessionId));
}

bool RemoteAccessAdapter::setProcess(uint processId, uint displayId, uint sessionId)
{
    return forward<bool>("setProcess", "bool", Q_ARG(uint, processId), Q_ARG(uint, displayId), Q_ARG(uint, sessionId));
}

bool RemoteAccessAdapter::setZoom(
    const QString& start, const QString& end, const QString& numberFormat, uint displayId, uint sessionId)
{
    return forward<bool>("setZoom", "bool", Q_ARG(QString, start), Q_ARG(QString, end), Q_ARG(QString, numberFormat),
        Q_ARG(uint, displayId), Q_ARG(uint, sessionId));
}

bool RemoteAccessAdapter::resetZoom(uint displayId, uint sessionId)
{
    return forward<bool>("resetZoom", "bool", Q_ARG(uint, displayId), Q_ARG(uint, sessionId));
}

QList<uint> RemoteAccessAdapter::listCounters(uint processId, uint sessionId)
{
    return forward<QList<uint>>("listCounters", "QList<uint>", Q_ARG(uint, processId), Q_ARG(uint, sessionId));
}

QString RemoteAccessAdapter::counterIdToText(uint counterId, uint processId, uint sessionId)
{
    return forward<QString>(
        "counterIdToText", "QString", Q_ARG(uint, counterId), Q_ARG(uint, processId), Q_ARG(uint, sessionId));
}

bool RemoteAccessAdapter::setCounter(uint counterId, uint processId, uint displayId, uint sessionId)
{
    return forward<bool>("setCounter", "bool", Q_ARG(uint, counterId), Q_ARG(uint, processId), Q_ARG(uint, displayId),
        Q_ARG(uint, sessionId));
}
