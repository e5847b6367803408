#include "settings/LocalSettingsStore.h"

#include "settings/SettingsFile.h"

#include <QCoreApplication>
#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <QStandardPaths>

namespace {

// Longest file name most file systems take, in bytes.
constexpr qsizetype maximumNameBytes = 255;

QString tr(const char* text)
{
    return QCoreApplication::translate("LocalSettingsStore", text);
}

} // namespace

LocalSettingsStore::LocalSettingsStore(const QString& directory)
    : m_directory(directory)
{
    if (!m_directory.endsWith(QLatin1Char('/')))
        m_directory += QLatin1Char('/');
}

QString LocalSettingsStore::defaultDirectory()
{
    QString location = QStandardPaths::writableLocation(QStandardPaths::AppLocalDataLocation);
    if (!location.endsWith(QLatin1Char('/')) && !location.endsWith(QLatin1Char('\\')))
        location += QLatin1Char('/');
    return location + QLatin1String(settingsSubPath);
}

bool LocalSettingsStore::ensureDirectory() const
{
    return QDir().mkpath(m_directory) && QFileInfo(m_directory).isDir();
}

QString LocalSettingsStore::fileNamed(const QString& name) const
{
    if (name.isEmpty() || name == QLatin1String(".") || name == QLatin1String(".."))
        return {};
    QString plain;
    plain.reserve(name.size());
    for (const QChar c : name) {
        if (c == QLatin1Char('/') || c == QLatin1Char('\\') || c == QLatin1Char('%') || c.unicode() < 0x20) {
            plain += QStringLiteral("%%1").arg(c.unicode(), 2, 16, QLatin1Char('0')).toUpper();
        } else {
            plain += c;
        }
    }
    if (plain.toUtf8().size() > maximumNameBytes) {
        const QString suffix = QFileInfo(name).suffix();
        plain = QString::fromLatin1(QCryptographicHash::hash(name.toUtf8(), QCryptographicHash::Sha256).toHex());
        if (!suffix.isEmpty() && suffix.size() < 16 && !suffix.contains(QLatin1Char('%')))
            plain += QLatin1Char('.') + suffix;
    }
    return m_directory + plain;
}

QString LocalSettingsStore::traceFile(const QString& traceId) const
{
    if (traceId.isEmpty())
        return {};
    return fileNamed(traceId + QLatin1Char('.') + QLatin1String(SettingsFile::extension));
}

LocalSettingsStore::ReadResult LocalSettingsStore::read(const QString& path)
{
    ReadResult result;
    QFile file(path);
    if (!QFileInfo(path).isFile() || !file.open(QIODevice::ReadOnly)) {
        result.message = tr("Cannot read the settings file '%1': %2").arg(path, file.errorString());
        return result;
    }
    const auto tooLarge = [&](qint64 size) {
        result.code = TraceSettingsError::FileTooLarge;
        result.message = tr("The settings file '%1' is %2 bytes long; at most %3 bytes are read.")
                             .arg(path)
                             .arg(size)
                             .arg(SettingsFile::maximumSize);
        return result;
    };
    if (file.size() > SettingsFile::maximumSize)
        return tooLarge(file.size());
    // A file that grew since it was measured is still held to the limit.
    result.bytes = file.read(SettingsFile::maximumSize + 1);
    if (result.bytes.size() > SettingsFile::maximumSize) {
        result.bytes.clear();
        return tooLarge(SettingsFile::maximumSize + 1);
    }
    if (file.error() != QFileDevice::NoError) {
        result.bytes.clear();
        result.message = tr("Cannot read the settings file '%1': %2").arg(path, file.errorString());
        return result;
    }
    result.ok = true;
    return result;
}

bool LocalSettingsStore::write(const QString& path, const QByteArray& bytes, QString* error)
{
    QSaveFile file(path);
    // Never truncate in place: the old file stays until the new one is whole.
    file.setDirectWriteFallback(false);
    const bool written = file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size() && file.commit();
    if (!written) {
        if (error)
            *error = tr("Cannot write the settings file '%1': %2").arg(path, file.errorString());
        file.cancelWriting();
    }
    return written;
}
