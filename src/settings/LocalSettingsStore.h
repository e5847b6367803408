#pragma once

#include "settings/TraceSettingsError.h"

#include <QByteArray>
#include <QString>

// The local copies of settings files, in one directory: a trace's own file
// (kept when the server could not take it), the default settings. Names
// given to the store never leave its directory, files are read only up to
// the settings file's size limit, and writes replace a file atomically, so
// that a failed write keeps the old one.
class LocalSettingsStore {
public:
    struct ReadResult {
        bool ok = false;
        QByteArray bytes;
        // When not ok: ReadingSettingsLocally or FileTooLarge.
        TraceSettingsError::ErrorCode code = TraceSettingsError::ReadingSettingsLocally;
        QString message;
    };

    // Below the application-local data location: product name twice.
    static constexpr const char* settingsSubPath = "Orvane/Orvane/";
    // The base name of the per-user default settings file.
    static constexpr const char* defaultSettingsName = "default";

    explicit LocalSettingsStore(const QString& directory);

    // The application-local data location followed by settingsSubPath.
    static QString defaultDirectory();

    // Ends with "/".
    const QString& directory() const { return m_directory; }
    // Creates the directory with its parents; whether it exists afterwards.
    bool ensureDirectory() const;

    // The file of a name in the directory. Separators and other characters
    // that could lead elsewhere are replaced ("../x" names the file "..%2Fx"
    // in the directory), and a name too long for the file system is replaced
    // by its SHA-256. Empty for an empty name, "." and "..".
    QString fileNamed(const QString& name) const;
    // The file of a trace's settings: its identifier with ".osettings".
    // Empty when the trace has no identifier.
    QString traceFile(const QString& traceId) const;

    // Refuses a file over the size limit without reading it whole.
    static ReadResult read(const QString& path);
    // Writes through a temporary file that replaces path only when all was
    // written. On failure error (when given) says why.
    static bool write(const QString& path, const QByteArray& bytes, QString* error = nullptr);

private:
    QString m_directory;
};
