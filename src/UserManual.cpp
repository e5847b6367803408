#include "UserManual.h"

#include "utils/PathUtils.h"

#include <QCoreApplication>
#include <QFileInfo>

QStringList UserManual::candidates(
    const QString& executableDirectory, const QString& buildDirectory, const QString& sourceDirectory)
{
    QStringList paths {
        executableDirectory + QStringLiteral("/doc/Manual.pdf"),
        executableDirectory + QStringLiteral("/../doc/orvane-manual.pdf"),
        executableDirectory + QStringLiteral("/../Resources/Manual.pdf"),
        executableDirectory + QStringLiteral("/../share/doc/orvane/index.html"),
    };
    if (!sourceDirectory.isEmpty() && utils::isInsideFolder(executableDirectory, buildDirectory))
        paths.append(sourceDirectory + QStringLiteral("/doc/manual/index.html"));
    return paths;
}

QString UserManual::find(
    const QString& executableDirectory, const QString& buildDirectory, const QString& sourceDirectory)
{
    for (const QString& path : candidates(executableDirectory, buildDirectory, sourceDirectory)) {
        if (QFileInfo(path).isFile())
            return path;
    }
    return {};
}

QString UserManual::find()
{
    return find(
        QCoreApplication::applicationDirPath(), QStringLiteral(ORVANE_BUILD_DIR), QStringLiteral(ORVANE_SOURCE_DIR));
}
