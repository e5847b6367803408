#include "display/shared/HelpPages.h"

#include <QCoreApplication>
#include <QDir>

namespace {

bool isInsideFolder(const QString& path, const QString& folder)
{
    if (folder.isEmpty())
        return false;
    const QString cleanPath = QDir::cleanPath(path);
    const QString cleanFolder = QDir::cleanPath(folder);
    return cleanPath == cleanFolder || cleanPath.startsWith(cleanFolder + QLatin1Char('/'));
}

} // namespace

QStringList HelpPages::searchPaths(const QString& topic, const QString& executableDirectory,
    const QString& buildDirectory, const QString& sourceDirectory)
{
    QStringList paths { QDir::cleanPath(executableDirectory + QStringLiteral("/../share/orvane/help/") + topic) };
    if (!sourceDirectory.isEmpty() && isInsideFolder(executableDirectory, buildDirectory))
        paths.append(QDir::cleanPath(sourceDirectory + QStringLiteral("/doc/help/") + topic));
    return paths;
}

QStringList HelpPages::searchPaths(const QString& topic)
{
    return searchPaths(topic, QCoreApplication::applicationDirPath(), QStringLiteral(ORVANE_HELP_BUILD_DIR),
        QStringLiteral(ORVANE_HELP_SOURCE_DIR));
}
