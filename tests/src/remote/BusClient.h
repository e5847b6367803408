#pragma once

// Runs an independent bus client (gdbus, dbus-monitor) against this test
// process. The event loop keeps running meanwhile: the bus delivers the
// client's calls to this process's GUI thread.

#include "remote/RemoteAccess.h"

#include <QEventLoop>
#include <QProcess>
#include <QRegularExpression>
#include <QStringList>
#include <QTimer>

namespace remotetest {

constexpr int clientDeadlineMs = 20000;

struct ClientResult {
    bool finished = false;
    int exitCode = -1;
    QString out;
    QString err;
};

inline ClientResult runClient(const QString& program, const QStringList& arguments)
{
    QProcess process;
    QEventLoop loop;
    QObject::connect(&process, &QProcess::finished, &loop, &QEventLoop::quit);
    QTimer::singleShot(clientDeadlineMs, &loop, &QEventLoop::quit);
    process.start(program, arguments);
    if (process.waitForStarted(clientDeadlineMs)) {
        loop.exec();
    }
    ClientResult result;
    result.finished = process.state() == QProcess::NotRunning && process.exitStatus() == QProcess::NormalExit;
    if (!result.finished) {
        process.kill();
        process.waitForFinished(clientDeadlineMs);
    }
    result.exitCode = process.exitCode();
    result.out = QString::fromUtf8(process.readAllStandardOutput()).trimmed();
    result.err = QString::fromUtf8(process.readAllStandardError()).trimmed();
    return result;
}

// Calls a method of the remote control through gdbus at `destination`;
// gdbus prints the reply as a tuple, e.g. "('Hello abc',)".
inline ClientResult callRemote(const QString& method, const QStringList& arguments = {},
    const QString& destination = QLatin1String(RemoteAccess::serviceName))
{
    QStringList command { "call", "--session", "--timeout", "20", "--dest", destination, "--object-path",
        QLatin1String(RemoteAccess::objectPath), "--method",
        QLatin1String(RemoteAccess::serviceName) + QLatin1Char('.') + method };
    // "--" lets negative numbers and texts with dashes through.
    command << "--" << arguments;
    return runClient(QStringLiteral("gdbus"), command);
}

// Whether the bus knows an owner of the service name, asked through gdbus.
inline bool serviceHasOwner()
{
    const ClientResult result = runClient(QStringLiteral("gdbus"),
        { "call", "--session", "--dest", "org.freedesktop.DBus", "--object-path", "/org/freedesktop/DBus", "--method",
            "org.freedesktop.DBus.NameHasOwner", QLatin1String(RemoteAccess::serviceName) });
    return result.out == QLatin1String("(true,)");
}

// The unsigned numbers of a gdbus reply such as "([uint32 1, 2],)".
inline QList<uint> numbersIn(QString reply)
{
    reply.remove(QLatin1String("uint32"));
    QList<uint> numbers;
    static const QRegularExpression number(QStringLiteral("\\b\\d+\\b"));
    for (const QRegularExpressionMatch& match : number.globalMatch(reply)) {
        numbers << match.captured().toUInt();
    }
    return numbers;
}

} // namespace remotetest
