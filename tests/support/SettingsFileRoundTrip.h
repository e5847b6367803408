#pragma once

// Sends one category's saved state through the settings file, as a save and
// a later open of the trace would: encoded under the category's storage
// name, decoded, and the category's hash taken out again.

#include "settings/BaseSettings.h"
#include "settings/SettingsFile.h"

#include <gtest/gtest.h>

namespace testsupport {

inline QVariantHash throughSettingsFile(const BaseSettings& settings)
{
    const DecodeResult decoded
        = decodeSettingsFile(encodeSettingsFile({ { settings.storageName(), settings.saveState() } }));
    EXPECT_FALSE(decoded.failed) << decoded.message.toStdString();
    EXPECT_EQ(decoded.values.size(), 1);
    return decoded.values.value(settings.storageName()).toHash();
}

} // namespace testsupport
