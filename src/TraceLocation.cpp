#include "TraceLocation.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QUrl>

#include <filesystem>
#include <system_error>

namespace {

QString translated(const char* text)
{
    return QCoreApplication::translate("TraceLocation", text);
}

// The file names a directory is searched for.
const QStringList& traceFilePatterns()
{
    static const QStringList patterns { QStringLiteral("*.otf2"), QStringLiteral("*.otf"), QStringLiteral("*.json"),
        QStringLiteral("*.json.gz") };
    return patterns;
}

QStringList traceFilesIn(const QString& directory)
{
    return QDir(directory).entryList(traceFilePatterns(), QDir::Files | QDir::Readable, QDir::Unsorted);
}

bool isSeparator(char character)
{
    return character == '/' || character == '\\';
}

} // namespace

TraceLocation::Parsed TraceLocation::parseRemote(const QString& text)
{
    static const QRegularExpression pattern(
        QStringLiteral(R"(^([a-zA-Z0-9\.-]+|\[[a-zA-Z0-9\.:-]+\]):([0-9]+):(.+)$)"));
    const QRegularExpressionMatch match = pattern.match(text);
    if (!match.hasMatch())
        return {};
    bool isNumber = false;
    const qulonglong port = match.captured(2).toULongLong(&isNumber);
    if (!isNumber || port < 1 || port > 65535)
        return { std::nullopt, translated("Please select a valid port between 1 - 65535.") };
    QString host = match.captured(1);
    if (host.startsWith(QLatin1Char('[')))
        host = host.mid(1, host.size() - 2);
    QUrl url;
    url.setScheme(QStringLiteral("orvane"));
    url.setHost(host, QUrl::DecodedMode);
    url.setPort(static_cast<int>(port));
    url.setPath(match.captured(3), QUrl::DecodedMode);
    if (!url.isValid() || url.host().isEmpty())
        return { std::nullopt, translated("Invalid host or path!") };
    return { Remote { url.host(QUrl::FullyDecoded), url.port(), url.path(QUrl::FullyDecoded) }, {} };
}

bool TraceLocation::hasUnknownScheme(const QString& text)
{
    static const QRegularExpression scheme(QStringLiteral(R"(^[a-zA-Z][a-zA-Z0-9+.-]*://)"));
    return scheme.match(text).hasMatch() && !text.startsWith(QLatin1String("file://"), Qt::CaseInsensitive);
}

QString TraceLocation::withoutFileScheme(const QString& text)
{
    if (!text.startsWith(QLatin1String("file://"), Qt::CaseInsensitive))
        return text;
    const QUrl url(text);
    return url.isLocalFile() ? url.toLocalFile() : text;
}

QString TraceLocation::localPath(const QString& text)
{
    const QFileInfo info(text);
    if (info.isAbsolute())
        return info.absoluteFilePath();
    const QFileInfo underWorkingFolder(QDir::currentPath() + QLatin1Char('/') + text);
    return underWorkingFolder.exists() ? underWorkingFolder.absoluteFilePath() : text;
}

QString TraceLocation::directoryOf(const QString& path)
{
    const QByteArray bytes = path.toUtf8();
    if (bytes.isEmpty())
        return QStringLiteral(".");
    qsizetype end = bytes.size();
    while (end > 0 && isSeparator(bytes[end - 1]))
        --end;
    if (end == 0)
        return QString::fromUtf8(bytes.left(1));
    while (end > 0 && !isSeparator(bytes[end - 1]))
        --end;
    if (end == 0)
        return QStringLiteral(".");
    while (end > 0 && isSeparator(bytes[end - 1]))
        --end;
    if (end == 0)
        return QString::fromUtf8(bytes.left(1));
    return QString::fromUtf8(bytes.left(end));
}

bool TraceLocation::hasTraceSuffix(const QString& path)
{
    return path.endsWith(QLatin1String(".otf")) || path.endsWith(QLatin1String(".otf2"));
}

bool TraceLocation::isComparisonSession(const QString& path)
{
    return path.endsWith(QLatin1String(".ocompare"), Qt::CaseInsensitive);
}

QString TraceLocation::traceInDirectory(const QString& directory)
{
    const QStringList files = traceFilesIn(directory);
    if (files.size() != 1)
        return directory;
    return QFileInfo(QDir(directory).filePath(files.front())).canonicalFilePath();
}

TraceLocation::LocalCheck TraceLocation::checkLocal(const QString& path)
{
    // Links are followed, as opening would follow them; nothing is opened.
    std::error_code error;
    const std::filesystem::file_status status = std::filesystem::status(QFile::encodeName(path).toStdString(), error);
    if (error || !std::filesystem::exists(status))
        return { path, translated("The file \"%1\" does not exist.").arg(path) };
    if (std::filesystem::is_directory(status)) {
        if (traceFilesIn(path).isEmpty())
            return { path, translated("The folder \"%1\" holds no trace file.").arg(path) };
        return { path, {} };
    }
    if (!std::filesystem::is_regular_file(status))
        return { path,
            translated("\"%1\" is not a regular file (it is a pipe, a device or a socket) and cannot be a trace.")
                .arg(path) };
    return { path, {} };
}
