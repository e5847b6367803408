#pragma once

#include "serialization/ReturnCodeException.h"

#include <cstddef>
#include <cstdint>
#include <string>

namespace Ctp {

// The protocol's error: a type that the client understands and a text.
class Error : public ReturnCodeException {
public:
    using Type = std::int32_t;

    // The error types of error replies (the client shows a text for each).
    // 0 also stands for an aborted load.
    static constexpr Type Unspecified = 0;
    static constexpr Type UnknownTraceFormat = 1;
    static constexpr Type ParserInitializationFailed = 2;
    static constexpr Type TraceOpenFailed = 3;
    static constexpr Type TraceReadFailed = 4;
    static constexpr Type SoftThreadLimitExceeded = 5;
    static constexpr Type HardThreadLimitExceeded = 6;
    static constexpr Type InvalidArgument = 7;
    static constexpr Type InvalidOperand = 7;
    static constexpr Type InvalidExpression = 8;
    static constexpr Type FileDoesNotExist = 9;
    static constexpr Type NoReadAccess = 10;
    static constexpr Type NoWriteAccess = 11;
    static constexpr Type DownloadLimitExceeded = 12;
    static constexpr Type MissingOperand = 13;
    static constexpr Type PartialLoadingUnsupported = 14;
    static constexpr Type PermissionDenied = 15;
    static constexpr Type CommandUnknown = 16;
    static constexpr Type ClientIncompatible = 17;
    static constexpr Type ServerException = 18;

    // The text is "Ctp::Error " followed by the type.
    explicit Error(Type type);
    Error(Type type, std::string message);
    Error(Type type, const char* message, std::size_t length);

    const char* what() const noexcept override;
    Type type() const noexcept;
    std::int32_t returnCode() const noexcept override;

private:
    std::string m_message;
    Type m_type;
};

} // namespace Ctp
