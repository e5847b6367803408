// The error objects: code names from the meta-enumeration, the text shown
// to the user, and clearing that keeps the code.

#include "settings/TraceSettingsError.h"

#include <QSignalSpy>

#include <gtest/gtest.h>

namespace {

TEST(TraceSettingsErrorTest, NamesAndTexts)
{
    TraceSettingsError error;
    EXPECT_FALSE(error.isActive());
    EXPECT_EQ(error.displayText(), "ErrorCode::UnableToInitializeLocalStorageDirectory \"\"");
    EXPECT_EQ(error.codeName(6), "ErrorCode::ChecksumMismatch");
    EXPECT_EQ(error.codeName(13), "ErrorCode::UnsupportedValueType");
    EXPECT_EQ(error.codeName(99), "ErrorCode::");

    QSignalSpy activated(&error, &BaseError::activated);
    error.setError(3, "void TraceSettings::save()");
    error.setError(3, "void TraceSettings::save()");
    EXPECT_EQ(activated.count(), 2);
    EXPECT_TRUE(error.isActive());
    EXPECT_EQ(error.displayText(), "ErrorCode::WritingSettingsLocally \"void TraceSettings::save()\"");
    error.clear();
    EXPECT_FALSE(error.isActive());
    EXPECT_EQ(error.code(), 3);

    BaseError plain;
    plain.setError(1, "detail");
    EXPECT_EQ(plain.codeName(1), "");
    EXPECT_EQ(plain.displayText(), " \"detail\"");
}

} // namespace
