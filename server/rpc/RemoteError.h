#pragma once

#include "rpc/ErrorInfo.h"

#include <cstdint>
#include <exception>
#include <string>

namespace intercom {

// Callee side: the type hash, code and text of a caught exception. The code
// is a ReturnCodeException's return code (Ctp::Error: its error type), the
// regex error type, the system error value, or what the exception registry's
// code reader of the type says; 0 otherwise. A system error's text loses its
// trailing ": " and category message, which the caller's re-created error
// adds back.
ErrorInfo errorInfoFromException(std::exception_ptr error);

// The what() of a caught exception, or a note that it has none.
std::string whatOf(std::exception_ptr error);

// Caller side: the exception an error reply stands for, made by the exception
// registry's factory of its type hash; a std::logic_error
// "[Unknown exception]: " + description for a type without an entry. Null for
// an empty description (a success).
std::exception_ptr exceptionFromErrorInfo(const ErrorInfo& info);

// The factories for std::system_error (code in the generic category, the
// description as text), std::regex_error (from the code; the description is
// not used) and std::logic_error (the description).
std::exception_ptr makeSystemError(std::int64_t errorCode, const std::string& description);
std::exception_ptr makeRegexError(std::int64_t errorCode, const std::string& description);
std::exception_ptr makeLogicError(std::int64_t errorCode, const std::string& description);

} // namespace intercom
