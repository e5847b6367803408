#include "rpc/RemoteError.h"

#include "rpc/ExceptionRegistry.h"
#include "serialization/ReturnCodeException.h"

#include <limits>
#include <regex>
#include <stdexcept>
#include <system_error>
#include <typeinfo>

namespace intercom {

namespace {

std::uint64_t hashOf(const std::exception& error)
{
    return typeid(error).hash_code();
}

std::exception_ptr unknownError(const std::string& description)
{
    return std::make_exception_ptr(std::logic_error("[Unknown exception]: " + description));
}

} // namespace

ErrorInfo errorInfoFromException(std::exception_ptr error)
{
    ErrorInfo info;
    if (!error) {
        info.description = "An error not derived from std::exception";
        return info;
    }
    try {
        std::rethrow_exception(error);
    } catch (const ReturnCodeException& e) {
        info.typeHash = hashOf(e);
        info.errorCode = e.returnCode();
        info.description = e.what();
    } catch (const std::regex_error& e) {
        info.typeHash = hashOf(e);
        info.errorCode = static_cast<std::int64_t>(e.code());
        info.description = e.what();
    } catch (const std::system_error& e) {
        info.typeHash = hashOf(e);
        info.errorCode = e.code().value();
        info.description = e.what();
        // The caller's re-created error appends ": " and the category's
        // message again, so both are cut here and the text arrives as it was.
        const std::string message = e.code().category().message(e.code().value());
        if (!message.empty() && info.description.ends_with(message)) {
            info.description.resize(info.description.size() - message.size());
            if (info.description.ends_with(": "))
                info.description.resize(info.description.size() - 2);
        }
    } catch (const std::exception& e) {
        info.typeHash = hashOf(e);
        info.description = e.what();
        if (const auto entry = exceptionRegistry().find(info.typeHash); entry && entry->codeReader)
            info.errorCode = entry->codeReader(e);
    } catch (...) {
        info.typeHash = 0;
        info.errorCode = 0;
        info.description = "An error not derived from std::exception";
    }
    return info;
}

std::exception_ptr exceptionFromErrorInfo(const ErrorInfo& info)
{
    if (info.description.empty())
        return nullptr;
    const auto entry = exceptionRegistry().find(info.typeHash);
    if (!entry || !entry->factory)
        return unknownError(info.description);
    try {
        std::exception_ptr made = entry->factory(info.errorCode, info.description);
        return made ? made : unknownError(info.description);
    } catch (...) {
        // A factory that cannot build its type still lets the text through.
        return unknownError(info.description);
    }
}

std::exception_ptr makeSystemError(std::int64_t errorCode, const std::string& description)
{
    if (errorCode < std::numeric_limits<int>::min() || errorCode > std::numeric_limits<int>::max())
        return unknownError(description);
    return std::make_exception_ptr(
        std::system_error(std::error_code(static_cast<int>(errorCode), std::generic_category()), description));
}

std::exception_ptr makeRegexError(std::int64_t errorCode, const std::string& description)
{
    // Only the standard error types; anything else from a peer is no regex error.
    if (errorCode < static_cast<std::int64_t>(std::regex_constants::error_collate)
        || errorCode > static_cast<std::int64_t>(std::regex_constants::error_stack))
        return unknownError(description);
    return std::make_exception_ptr(std::regex_error(static_cast<std::regex_constants::error_type>(errorCode)));
}

std::exception_ptr makeLogicError(std::int64_t errorCode, const std::string& description)
{
    (void)errorCode;
    return std::make_exception_ptr(std::logic_error(description));
}

std::string whatOf(std::exception_ptr error)
{
    try {
        std::rethrow_exception(error);
    } catch (const std::exception& e) {
        return e.what();
    } catch (...) {
        return "an error not derived from std::exception";
    }
}

} // namespace intercom
