#pragma once

#include "widgets/base/BaseError.h"

// The error state of one trace's settings. Codes 0 to 9 are those that
// settings files of every release know; the later ones name the ways in
// which a hostile or damaged file is refused before its values are used.
class TraceSettingsError : public BaseError {
    Q_OBJECT

public:
    enum ErrorCode {
        UnableToInitializeLocalStorageDirectory = 0,
        SourceNotReadable = 1,
        ReadingSettingsLocally = 2,
        WritingSettingsLocally = 3,
        VersionMismatch = 4,
        QDataStreamVersionMismatch = 5,
        ChecksumMismatch = 6,
        ExportCurrentSettings = 7,
        ImportSettings = 8,
        Base64DecodeError = 9,
        FileTooLarge = 10,
        PayloadUnreadable = 11,
        NestingTooDeep = 12,
        UnsupportedValueType = 13,
    };
    Q_ENUM(ErrorCode)

    explicit TraceSettingsError(QObject* parent = nullptr);
    ~TraceSettingsError() override;
};
