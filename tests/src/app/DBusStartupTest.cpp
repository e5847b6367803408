#include "DBusStartup.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

namespace {

struct DBusCase {
    const char* name;
    bool noDBus;
    bool forceDBus;
    bool addressSet;
    bool exportObject;
    bool disablesAutoLaunch;
    const char* message;
};

class DBusDecision : public ::testing::TestWithParam<DBusCase> { };

TEST_P(DBusDecision, FollowsTheOptionsAndTheEnvironment)
{
    const DBusCase& row = GetParam();
    const DBusStartup startup = DBusStartup::decide(row.noDBus, row.forceDBus, row.addressSet);
    EXPECT_EQ(startup.exportObject, row.exportObject);
    EXPECT_EQ(startup.disablesAutoLaunch, row.disablesAutoLaunch);
    EXPECT_EQ(startup.message ? std::string(startup.message) : std::string(),
        row.message ? std::string(row.message) : std::string());
}

INSTANTIATE_TEST_SUITE_P(Choices, DBusDecision,
    ::testing::Values(DBusCase { "disabled", true, false, true, false, false, "D-Bus: disabled" },
        DBusCase { "disabledWinsOverForced", true, true, false, false, false, "D-Bus: disabled" },
        DBusCase { "forcedWithoutAddress", false, true, false, true, false, "D-Bus: use auto launch" },
        DBusCase { "forcedWithAddress", false, true, true, true, false, "D-Bus: use auto launch" },
        DBusCase { "noAddress", false, false, false, true, true, "D-Bus: disable auto launch" },
        DBusCase { "address", false, false, true, true, false, nullptr }),
    [](const auto& info) { return std::string(info.param.name); });

// An empty address counts as set; an unset one becomes "0".
TEST(DBusStartupEnvironment, OnlyAnUnsetAddressIsReplaced)
{
    const char* saved = std::getenv("DBUS_SESSION_BUS_ADDRESS");
    const std::string savedValue = saved ? saved : "";

    ::setenv("DBUS_SESSION_BUS_ADDRESS", "", 1);
    DBusStartup::decide(false, false).apply();
    EXPECT_STREQ(std::getenv("DBUS_SESSION_BUS_ADDRESS"), "");

    ::unsetenv("DBUS_SESSION_BUS_ADDRESS");
    const DBusStartup startup = DBusStartup::decide(false, false);
    EXPECT_TRUE(startup.disablesAutoLaunch);
    startup.apply();
    EXPECT_STREQ(std::getenv("DBUS_SESSION_BUS_ADDRESS"), "0");

    ::unsetenv("DBUS_SESSION_BUS_ADDRESS");
    DBusStartup::decide(true, false).apply();
    EXPECT_EQ(std::getenv("DBUS_SESSION_BUS_ADDRESS"), nullptr);

    if (saved)
        ::setenv("DBUS_SESSION_BUS_ADDRESS", savedValue.c_str(), 1);
}

} // namespace
