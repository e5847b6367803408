#include "remote/RemoteAccess.h"
#include "remote/RemoteControlBus.h"

#include <gtest/gtest.h>

#include <optional>

namespace {

constexpr char busAddress[] = "DBUS_SESSION_BUS_ADDRESS";

// Restores the bus address the test process started with.
class BusAddressGuard {
public:
    BusAddressGuard()
    {
        if (qEnvironmentVariableIsSet(busAddress)) {
            m_saved = qgetenv(busAddress);
        }
    }
    ~BusAddressGuard() { set(m_saved); }

    static void set(const std::optional<QByteArray>& value)
    {
        if (value) {
            qputenv(busAddress, *value);
        } else {
            qunsetenv(busAddress);
        }
    }

private:
    std::optional<QByteArray> m_saved;
};

TEST(RemoteControlBusEnvironmentTest, AutoLaunchIsOffUnlessAskedForOrAddressed)
{
    struct Case {
        const char* name;
        std::optional<QByteArray> before;
        RemoteControlBus::Mode mode;
        std::optional<QByteArray> after;
    };
    const QByteArray address = "unix:path=/run/user/1000/bus";
    const std::vector<Case> cases = {
        { "no address", std::nullopt, RemoteControlBus::Mode::Default, QByteArray("0") },
        { "an address", address, RemoteControlBus::Mode::Default, address },
        { "an empty address counts as set", QByteArray(""), RemoteControlBus::Mode::Default, QByteArray("") },
        { "--dbus", std::nullopt, RemoteControlBus::Mode::AutoLaunch, std::nullopt },
        { "--no-dbus", std::nullopt, RemoteControlBus::Mode::Disabled, std::nullopt },
    };
    BusAddressGuard guard;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        BusAddressGuard::set(c.before);
        RemoteControlBus::prepareEnvironment(c.mode);
        EXPECT_EQ(qEnvironmentVariableIsSet(busAddress), c.after.has_value());
        if (c.after) {
            EXPECT_EQ(qgetenv(busAddress), *c.after);
        }
        // Programs the application starts see the user's bus, or none.
        const QString forChildren = RemoteControlBus::childEnvironment().value(busAddress, "unset");
        EXPECT_EQ(forChildren, c.after && *c.after != "0" ? QString::fromUtf8(*c.after) : QString("unset"));
    }
}

TEST(RemoteControlBusEnvironmentTest, WithoutASessionBusTheProgramRunsWithoutRemoteControl)
{
    BusAddressGuard guard;
    qunsetenv(busAddress);
    RemoteControlBus::prepareEnvironment(RemoteControlBus::Mode::Default);
    EXPECT_EQ(qgetenv(busAddress), "0");
    RemoteAccess access;
    EXPECT_EQ(
        RemoteControlBus::exportObject(RemoteControlBus::Mode::Default, &access), RemoteControlBus::Outcome::NoSession);
    EXPECT_TRUE(access.findChildren<QObject*>().isEmpty());
    // Still usable by the GUI.
    EXPECT_EQ(access.hello("gui"), "Hello gui");
}

} // namespace
