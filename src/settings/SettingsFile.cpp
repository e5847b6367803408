#include "settings/SettingsFile.h"

#include "settings/SettingsPayloadScanner.h"

#include <QCoreApplication>
#include <QDataStream>
#include <QIODevice>

namespace SettingsFile {

namespace {

QString tr(const char* text)
{
    return QCoreApplication::translate("SettingsFile", text);
}

DecodeResult refused(TraceSettingsError::ErrorCode code, const QString& message)
{
    DecodeResult result;
    result.code = code;
    result.failed = true;
    result.message = message;
    return result;
}

} // namespace

std::uint16_t checksum(QByteArrayView text)
{
    return qChecksum(text, Qt::ChecksumIso3309);
}

} // namespace SettingsFile

QByteArray encodeSettingsFile(const QVariantHash& values)
{
    using namespace SettingsFile;
    QByteArray payload;
    {
        QDataStream out(&payload, QIODevice::WriteOnly);
        out.setVersion(streamVersion);
        out << values;
    }
    const QByteArray text = payload.toBase64();
    QByteArray file;
    QDataStream out(&file, QIODevice::WriteOnly);
    out.setVersion(streamVersion);
    out << checksum(text) << formatVersion << streamVersion << text;
    return file;
}

DecodeResult decodeSettingsFile(const QByteArray& bytes)
{
    using namespace SettingsFile;
    if (bytes.isEmpty())
        return {};
    if (bytes.size() > maximumSize) {
        return refused(TraceSettingsError::FileTooLarge,
            tr("The settings file is %1 bytes long; at most %2 bytes are read.").arg(bytes.size()).arg(maximumSize));
    }
    // Fields that the input does not hold whole read as 0.
    QDataStream in(bytes);
    in.setVersion(streamVersion);
    quint16 stored = 0;
    qint32 format = 0;
    qint32 stream = 0;
    in >> stored;
    in >> format;
    in >> stream;
    if (format != formatVersion) {
        return refused(TraceSettingsError::VersionMismatch,
            tr("The settings file has format version %1; this program reads version %2.")
                .arg(format)
                .arg(formatVersion));
    }
    // Only version 11 is written, and only its layout is checked before
    // the stream reads it.
    if (stream != streamVersion) {
        return refused(TraceSettingsError::QDataStreamVersionMismatch,
            tr("The settings file was written with data stream version %1; this program reads version %2.")
                .arg(stream)
                .arg(streamVersion));
    }
    if (bytes.size() < headerSize)
        return refused(TraceSettingsError::PayloadUnreadable, tr("The settings file ends inside its header."));
    // The length field is not needed: the text runs to the end of the file.
    const QByteArrayView text = QByteArrayView(bytes).sliced(headerSize);
    const std::uint16_t computed = checksum(text);
    if (computed != stored) {
        return refused(TraceSettingsError::ChecksumMismatch,
            tr("The settings file's checksum is %1, but its contents give %2.")
                .arg(stored, 4, 16, QLatin1Char('0'))
                .arg(computed, 4, 16, QLatin1Char('0')));
    }
    const QByteArray::FromBase64Result decoded = QByteArray::fromBase64Encoding(text.toByteArray());
    if (!decoded)
        return refused(TraceSettingsError::Base64DecodeError, tr("The settings text of the file is not base64."));
    const QByteArray& payload = *decoded;
    if (payload.isEmpty())
        return {};

    const SettingsPayloadScanner::Result scan = SettingsPayloadScanner::scan(payload);
    switch (scan.verdict) {
    case SettingsPayloadScanner::Verdict::Ok:
        break;
    case SettingsPayloadScanner::Verdict::TooDeep:
        return refused(TraceSettingsError::NestingTooDeep,
            tr("The settings in the file are nested deeper than %1 levels.").arg(SettingsPayloadScanner::maxDepth));
    case SettingsPayloadScanner::Verdict::UnsupportedType:
        return refused(TraceSettingsError::UnsupportedValueType,
            tr("The settings file holds a value of type %1 at byte %2 of its settings, a type that settings do not "
               "use.")
                .arg(scan.typeId)
                .arg(scan.offset));
    case SettingsPayloadScanner::Verdict::Malformed:
        return refused(TraceSettingsError::PayloadUnreadable,
            tr("The settings in the file cannot be read beyond byte %1 of %2.").arg(scan.offset).arg(payload.size()));
    }

    DecodeResult result;
    QDataStream values(payload);
    values.setVersion(stream);
    values >> result.values;
    if (values.status() != QDataStream::Ok || !values.atEnd()) {
        return refused(
            TraceSettingsError::PayloadUnreadable, tr("The settings in the file cannot be read by the data stream."));
    }
    return result;
}
