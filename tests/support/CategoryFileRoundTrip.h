#pragma once

// Carries a settings category's saved state through the settings file, as a
// save and a later load do: encoded under the category's storage name,
// decoded, and handed back for restoreState.

#include "settings/BaseSettings.h"
#include "settings/SettingsFile.h"

#include <QVariantHash>

#include <gtest/gtest.h>

namespace testsupport {

inline QVariantHash throughSettingsFile(const BaseSettings& category)
{
    const DecodeResult decoded
        = decodeSettingsFile(encodeSettingsFile({ { category.storageName(), category.saveState() } }));
    EXPECT_FALSE(decoded.failed) << decoded.message.toStdString();
    return decoded.values.value(category.storageName()).toHash();
}

} // namespace testsupport
