#include "display/shared/HelpPages.h"

#include "utils/PathUtils.h"

#include <QCoreApplication>
#include <QDir>

QStringList HelpPages::searchPaths(const QString& topic, const QString& executableDirectory,
    const QString& buildDirectory, const QString& sourceDirectory)
{
    QStringList paths { QDir::cleanPath(executableDirectory + QStringLiteral("/../share/orvane/help/") + topic) };
    if (!sourceDirectory.isEmpty() && utils::isInsideFolder(executableDirectory, buildDirectory))
        paths.append(QDir::cleanPath(sourceDirectory + QStringLiteral("/doc/help/") + topic));
    return paths;
}

QStringList HelpPages::searchPaths(const QString& topic)
{
    return searchPaths(topic, QCoreApplication::applicationDirPath(), QStringLiteral(ORVANE_HELP_BUILD_DIR),
        QStringLiteral(ORVANE_HELP_SOURCE_DIR));
}
