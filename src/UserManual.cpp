#include "UserManual.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>

namespace {

bool isInside(const QString& path, const QString& folder)
{
    if (folder.isEmpty())
        return false;
    const QString cleanPath = QDir::cleanPath(path);
    const QString cleanFolder = QDir::cleanPath(folder);
    return cleanPath == cleanFolder || cleanPath.startsWith(cleanFolder + QLatin1Char('/'));
}

} // namespace

QStringList UserManual::candidates(
    const QString& executableDirectory, const QString& buildDirectory, const QString& sourceDirectory)
{
    QStringList paths {
        executableDirectory + QStringLiteral("/doc/Manual.pdf"),
        executableDirectory + QStringLiteral("/../doc/orvane-manual.pdf"),
        executableDirectory + QStringLiteral("/../Resources/Manual.pdf"),
        executableDirectory + QStringLiteral("/../share/doc/orvane/index.html"),
    };
    if (!sourceDirectory.isEmpty() && isInside(executableDirectory, buildDirectory))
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
