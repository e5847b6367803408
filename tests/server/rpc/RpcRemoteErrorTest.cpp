#include "rpc/ExceptionRegistry.h"
#include "rpc/RemoteError.h"
#include "serialization/CtpError.h"
#include "serialization/SerializationException.h"

#include <msgpack.hpp>

#include <gtest/gtest.h>

#include <any>
#include <future>
#include <regex>
#include <stdexcept>
#include <system_error>
#include <typeinfo>
#include <vector>

using intercom::ErrorInfo;
using intercom::errorInfoFromException;
using intercom::exceptionFromErrorInfo;

namespace {

// Raises the re-created exception and returns its what() if it has type T.
template <typename T> std::string rethrownAs(std::exception_ptr error)
{
    try {
        std::rethrow_exception(error);
    } catch (const T& e) {
        if (typeid(e) != typeid(T))
            return std::string("wrong dynamic type ") + typeid(e).name();
        return e.what();
    } catch (const std::exception& e) {
        return std::string("wrong type ") + typeid(e).name() + ": " + e.what();
    }
}

template <typename T> ErrorInfo infoOf(const T& error)
{
    return errorInfoFromException(std::make_exception_ptr(error));
}

// A type of another layer, with its own code.
class CodedError : public std::runtime_error {
public:
    CodedError(int code, const std::string& text)
        : std::runtime_error(text)
        , m_code(code)
    {
    }
    int code() const { return m_code; }

private:
    int m_code;
};

} // namespace

TEST(RpcRemoteError, StandardTypesComeBackWithTypeAndText)
{
    EXPECT_EQ(
        rethrownAs<std::runtime_error>(exceptionFromErrorInfo(infoOf(std::runtime_error("bad state")))), "bad state");
    EXPECT_EQ(
        rethrownAs<std::out_of_range>(exceptionFromErrorInfo(infoOf(std::out_of_range("no such id")))), "no such id");
    EXPECT_EQ(rethrownAs<std::invalid_argument>(exceptionFromErrorInfo(infoOf(std::invalid_argument("x")))), "x");
    EXPECT_EQ(rethrownAs<std::logic_error>(exceptionFromErrorInfo(infoOf(std::logic_error("broken")))), "broken");
    // Types without a text constructor are made afresh.
    EXPECT_EQ(rethrownAs<std::bad_cast>(exceptionFromErrorInfo(infoOf(std::bad_cast()))), std::bad_cast().what());
    // A future error keeps its text as a logic error.
    const auto future = infoOf(std::future_error(std::future_errc::broken_promise));
    EXPECT_EQ(rethrownAs<std::logic_error>(exceptionFromErrorInfo(future)), future.description);
    EXPECT_GE(intercom::exceptionRegistry().size(), 22u);
}

TEST(RpcRemoteError, SystemErrorsLoseTheCategoryMessageOnTheWayAndGetItBack)
{
    const std::system_error original(std::error_code(2, std::generic_category()), "opening trace");
    ErrorInfo info = infoOf(original);
    EXPECT_EQ(info.typeHash, typeid(std::system_error).hash_code());
    EXPECT_EQ(info.errorCode, 2);
    EXPECT_EQ(info.description, "opening trace");
    try {
        std::rethrow_exception(exceptionFromErrorInfo(info));
    } catch (const std::system_error& e) {
        EXPECT_EQ(e.code(), std::error_code(2, std::generic_category()));
        EXPECT_STREQ(e.what(), original.what());
    }
    info.description += "\nThrown in f";
    try {
        std::rethrow_exception(exceptionFromErrorInfo(info));
    } catch (const std::system_error& e) {
        EXPECT_EQ(std::string(e.what()), "opening trace\nThrown in f: " + std::generic_category().message(2));
    }
    // Without a text of its own only the category's message was there.
    EXPECT_EQ(infoOf(std::system_error(std::error_code(2, std::generic_category()))).description, "");
}

TEST(RpcRemoteError, RegexErrorsComeBackFromTheirCode)
{
    const ErrorInfo info = infoOf(std::regex_error(std::regex_constants::error_brack));
    EXPECT_EQ(info.errorCode, static_cast<std::int64_t>(std::regex_constants::error_brack));
    try {
        std::rethrow_exception(exceptionFromErrorInfo(info));
    } catch (const std::regex_error& e) {
        EXPECT_EQ(e.code(), std::regex_constants::error_brack);
    }
    // A code no regex error has is no regex error.
    EXPECT_EQ(
        rethrownAs<std::logic_error>(exceptionFromErrorInfo({ typeid(std::regex_error).hash_code(), 999, "odd" })),
        "[Unknown exception]: odd");
}

TEST(RpcRemoteError, UnknownKindsArriveAsLogicErrorsWithTheirText)
{
    const ErrorInfo thrownInt = errorInfoFromException(std::make_exception_ptr(42));
    EXPECT_EQ(thrownInt.typeHash, 0u);
    EXPECT_EQ(thrownInt.description, "An error not derived from std::exception");
    EXPECT_EQ(rethrownAs<std::logic_error>(exceptionFromErrorInfo(thrownInt)),
        "[Unknown exception]: An error not derived from std::exception");

    struct Unregistered : std::runtime_error {
        Unregistered()
            : std::runtime_error("private failure")
        {
        }
    };
    EXPECT_EQ(rethrownAs<std::logic_error>(exceptionFromErrorInfo(infoOf(Unregistered()))),
        "[Unknown exception]: private failure");

    EXPECT_EQ(exceptionFromErrorInfo(ErrorInfo { typeid(std::runtime_error).hash_code(), 0, "" }), nullptr);
}

// The errors of the msgpack library and of the serialisation layer have no
// entry: they arrive as logic errors, but their whole text gets through.
TEST(RpcRemoteError, SerializationErrorsArriveAsLogicErrorsWithTheirText)
{
    const std::vector<std::exception_ptr> errors = {
        std::make_exception_ptr(msgpack::type_error()),
        std::make_exception_ptr(msgpack::insufficient_bytes("insufficient bytes")),
        std::make_exception_ptr(msgpack::parse_error("parse error")),
        std::make_exception_ptr(msgpack::container_size_overflow("container size overflow")),
        std::make_exception_ptr(SerializationException(SerializationException::IncompatibleVersion)),
    };
    for (const auto& error : errors) {
        std::string text;
        try {
            std::rethrow_exception(error);
        } catch (const std::exception& e) {
            text = e.what();
        }
        ErrorInfo info = errorInfoFromException(error);
        EXPECT_NE(info.typeHash, 0u) << text;
        info.description += "\nThrown in worker::f on Rank: 1 of Channel::INTRA";
        EXPECT_EQ(rethrownAs<std::logic_error>(exceptionFromErrorInfo(info)),
            "[Unknown exception]: " + text + "\nThrown in worker::f on Rank: 1 of Channel::INTRA");
    }
}

TEST(RpcRemoteError, RegisteredTypesCarryTheirCode)
{
    intercom::exceptionRegistry().add<CodedError>(
        [](std::int64_t code, const std::string& text) {
            return std::make_exception_ptr(CodedError(static_cast<int>(code), text));
        },
        [](const std::exception& e) -> std::int64_t { return dynamic_cast<const CodedError&>(e).code(); });
    const ErrorInfo info = infoOf(CodedError(-7, "coded"));
    EXPECT_EQ(info.errorCode, -7);
    try {
        std::rethrow_exception(exceptionFromErrorInfo(info));
    } catch (const CodedError& e) {
        EXPECT_EQ(e.code(), -7);
        EXPECT_STREQ(e.what(), "coded");
    }
}

TEST(RpcRemoteError, ProtocolErrorsKeepTheirErrorType)
{
    for (const Ctp::Error::Type type : { Ctp::Error::InvalidArgument, Ctp::Error::Unspecified, Ctp::Error::Type(-3) }) {
        const ErrorInfo info = infoOf(Ctp::Error(type, "bad selection"));
        EXPECT_EQ(info.typeHash, typeid(Ctp::Error).hash_code());
        EXPECT_EQ(info.errorCode, type);
        EXPECT_EQ(info.description, "bad selection");
        try {
            std::rethrow_exception(exceptionFromErrorInfo(info));
        } catch (const Ctp::Error& e) {
            EXPECT_EQ(e.type(), type);
            EXPECT_STREQ(e.what(), "bad selection");
        }
    }
    // A code no protocol error can carry.
    EXPECT_EQ(
        rethrownAs<std::logic_error>(exceptionFromErrorInfo({ typeid(Ctp::Error).hash_code(), 1LL << 40, "odd" })),
        "[Unknown exception]: odd");
}
