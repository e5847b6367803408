#pragma once

// Runs a table of stored states, each holding a value of the wrong type,
// through a fresh category's restoreState: the value must read as its
// default after exactly one info message.

#include "support/MessageLog.h"

#include <QVariantHash>

#include <gtest/gtest.h>

#include <functional>
#include <vector>

namespace testsupport {

template <typename Settings> struct WrongTypedState {
    const char* what;
    QVariantHash state;
    // True when the category reads the value as its default.
    std::function<bool(Settings&)> reads;
};

template <typename Settings> void expectWrongTypesReadAsDefaults(const std::vector<WrongTypedState<Settings>>& rows)
{
    for (const WrongTypedState<Settings>& row : rows) {
        Settings settings;
        MessageLog log({ QtInfoMsg });
        settings.restoreState(row.state);
        EXPECT_EQ(log.lines().size(), 1) << row.what;
        EXPECT_TRUE(row.reads(settings)) << row.what;
    }
}

} // namespace testsupport
