#pragma once

// Checks that every settings category's tests share: its saved state sent
// back the ways a trace's settings come back, and a table of stored values
// of the wrong type.

#include "settings/BaseSettings.h"
#include "settings/SettingsFile.h"
#include "support/MessageLog.h"

#include <gtest/gtest.h>

#include <functional>
#include <vector>

namespace testsupport {

// The category's state through the settings file, as a save and a later
// open of the trace send it: encoded under the storage name, decoded, and
// the category's hash taken out again.
inline QVariantHash throughSettingsFile(const BaseSettings& settings)
{
    const DecodeResult decoded
        = decodeSettingsFile(encodeSettingsFile({ { settings.storageName(), settings.saveState() } }));
    EXPECT_FALSE(decoded.failed) << decoded.message.toStdString();
    EXPECT_EQ(decoded.values.size(), 1);
    return decoded.values.value(settings.storageName()).toHash();
}

struct SavedState {
    const char* via;
    QVariantHash state;
};

// The category's state as saveState gives it and as it comes out of the
// settings file.
inline std::vector<SavedState> savedStates(const BaseSettings& settings)
{
    return { { "saveState", settings.saveState() }, { "settings file", throughSettingsFile(settings) } };
}

// A stored value of the wrong type, and what the category holds after it
// restored the state.
template <typename Settings> struct WrongTypedRow {
    const char* what;
    QVariantHash state;
    std::function<bool(const Settings&)> holds;
};

// Restores each row's state into a fresh category: it must hold what the
// row says, after exactly one info message.
template <typename Settings> void expectWrongTypedValuesRead(const std::vector<WrongTypedRow<Settings>>& rows)
{
    for (const WrongTypedRow<Settings>& row : rows) {
        Settings settings;
        MessageLog log({ QtInfoMsg });
        settings.restoreState(row.state);
        EXPECT_TRUE(row.holds(settings)) << row.what;
        EXPECT_EQ(log.lines().size(), 1) << row.what << ": " << log.lines().join('\n').toStdString();
    }
}

} // namespace testsupport
