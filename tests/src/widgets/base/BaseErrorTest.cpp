#include "widgets/base/BaseError.h"

#include <gtest/gtest.h>

namespace {

// Codes named the way the trace settings name theirs.
class NamedError : public BaseError {
    Q_OBJECT
public:
    enum ErrorCode { First = 0, Second = 1, ChecksumMismatch = 6 };
    Q_ENUM(ErrorCode)
};

// A second enumeration: both name the code.
class TwiceNamedError : public NamedError {
    Q_OBJECT
public:
    enum Severity { Low = 0, High = 6 };
    Q_ENUM(Severity)
};

} // namespace

TEST(BaseErrorTest, SetAndClear)
{
    BaseError error;
    EXPECT_FALSE(error.isActive());
    EXPECT_EQ(error.code(), 0);
    int activations = 0;
    QObject::connect(&error, &BaseError::activated, [&activations] { ++activations; });

    error.setError(3, QStringLiteral("void TraceSettings::save()"));
    EXPECT_TRUE(error.isActive());
    error.setError(3, QStringLiteral("again"));
    EXPECT_EQ(activations, 2);
    EXPECT_EQ(error.message(), "again");

    error.clear();
    EXPECT_FALSE(error.isActive());
    EXPECT_EQ(error.code(), 3);
}

TEST(BaseErrorTest, CodeNamesAndDisplayTexts)
{
    BaseError plain;
    plain.setError(6, QStringLiteral("file"));
    EXPECT_EQ(plain.codeName(6), "");
    EXPECT_EQ(plain.displayText(), " \"file\"");

    NamedError named;
    EXPECT_EQ(named.displayText(), "ErrorCode::First \"\"");
    named.setError(6, QStringLiteral("Could not open x for reading!"));
    EXPECT_EQ(named.displayText(), "ErrorCode::ChecksumMismatch \"Could not open x for reading!\"");
    EXPECT_EQ(named.codeName(42), "ErrorCode::");

    TwiceNamedError twice;
    EXPECT_EQ(twice.codeName(6), "ErrorCode::ChecksumMismatch, Severity::High");
    // Called through the base, as the display text does.
    const BaseError& base = twice;
    EXPECT_EQ(base.codeName(1), "ErrorCode::Second, Severity::");
}

#include "BaseErrorTest.moc"
