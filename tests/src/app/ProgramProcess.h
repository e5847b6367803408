#pragma once

// The built program in a process of its own, started as a user starts it:
// with a home, configuration and runtime folder of its own and the offscreen
// platform.

#include <QByteArray>
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QProcessEnvironment>
#include <QSettings>
#include <QString>
#include <QTemporaryDir>

namespace programtest {

inline QString programPath()
{
    if (const QByteArray path = qgetenv("ORVANE_PROGRAM"); !path.isEmpty())
        return QString::fromLocal8Bit(path);
    // build/tests/src/app -> build/src
    return QDir(QCoreApplication::applicationDirPath()).absoluteFilePath(QStringLiteral("../../../src/orvane"));
}

// The number of the process's threads with the given name.
inline int threadsNamed(qint64 pid, const QString& name)
{
    const QDir tasks(QStringLiteral("/proc/%1/task").arg(pid));
    int count = 0;
    for (const QString& task : tasks.entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        QFile comm(tasks.absoluteFilePath(task + QStringLiteral("/comm")));
        if (comm.open(QIODevice::ReadOnly) && comm.readAll().trimmed() == name.toUtf8())
            ++count;
    }
    return count;
}

// The environment of a program whose home is `home`.
inline QProcessEnvironment environmentWithHome(const QTemporaryDir& home)
{
    QDir(home.path()).mkpath(QStringLiteral("runtime"));
    QFile::setPermissions(home.filePath(QStringLiteral("runtime")),
        QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("HOME"), home.path());
    environment.insert(QStringLiteral("XDG_CONFIG_HOME"), home.filePath(QStringLiteral("config")));
    environment.insert(QStringLiteral("XDG_RUNTIME_DIR"), home.filePath(QStringLiteral("runtime")));
    environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    return environment;
}

// The release notes count as read: a version newer than any release is
// stored as the last one seen, so that no notes cover the program's windows.
inline void markReleaseNotesRead(QSettings& settings)
{
    settings.setValue(QStringLiteral("latestVersion"), QStringLiteral("99.0.0"));
}

// The program's error output without the offscreen platform's remark on the
// windows it shows (it cannot pass size hints on), which says nothing about
// the program.
inline QByteArray withoutPlatformRemarks(const QByteArray& errors)
{
    QByteArray kept;
    for (const QByteArray& line : errors.split('\n')) {
        if (!line.isEmpty() && !line.contains("This plugin does not support propagateSizeHints()"))
            kept += line + '\n';
    }
    return kept;
}

} // namespace programtest
