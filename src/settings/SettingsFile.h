#pragma once

#include "settings/TraceSettingsError.h"

#include <QByteArray>
#include <QString>
#include <QVariantHash>

#include <cstdint>

// The settings file (".osettings"): every setting of one trace in one file,
// the same bytes on the server next to the trace, in the local store, in
// exported preferences and in the compiled-in presets. Big-endian:
//
//   offset  width  field
//   0       2      CRC-16/X.25 of the base64 text
//   2       4      format version, 2
//   6       4      data stream version of the payload, 11
//   10      4      byte count of the base64 text
//   14      N      base64 text (standard alphabet, padded, no line breaks)
//
// The text decodes to the payload: one QVariantHash written by a data
// stream of version 11.
namespace SettingsFile {

inline constexpr std::int32_t formatVersion = 2;
inline constexpr std::int32_t streamVersion = 11;
inline constexpr qsizetype headerSize = 14;
inline constexpr const char* extension = "osettings";
// The file dialogs' filter; %1 takes the extension.
inline constexpr const char* fileDialogFilter = "Orvane preferences (*.%1);;All files (*)";
// A file is a few hundred kilobytes at most; anything larger is refused
// before it is read whole.
inline constexpr qint64 maximumSize = qint64 { 16 } << 20;

// The file's CRC: CRC-16/X.25 (Qt's ISO 3309 checksum).
std::uint16_t checksum(QByteArrayView text);

} // namespace SettingsFile

struct DecodeResult {
    // Meaningful only when failed is set.
    TraceSettingsError::ErrorCode code = TraceSettingsError::VersionMismatch;
    bool failed = false;
    // Empty when failed is set.
    QVariantHash values;
    // Why the file was refused, for the user; empty on success.
    QString message;
};

QByteArray encodeSettingsFile(const QVariantHash& values);
// Never throws; a refused file gives its code, a message and no values.
DecodeResult decodeSettingsFile(const QByteArray& bytes);
