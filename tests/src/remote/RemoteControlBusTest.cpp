#include "remote/RemoteControlBus.h"
#include "BusClient.h"
#include "remote/RemoteAccess.h"

#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <gtest/gtest.h>

using remotetest::callRemote;

namespace {

TEST(RemoteControlBusExportTest, DisabledLeavesTheBusAlone)
{
    RemoteAccess access;
    RemoteControlBus::prepareEnvironment(RemoteControlBus::Mode::Disabled);
    EXPECT_EQ(
        RemoteControlBus::exportObject(RemoteControlBus::Mode::Disabled, &access), RemoteControlBus::Outcome::Disabled);
    EXPECT_FALSE(remotetest::serviceHasOwner());
    EXPECT_TRUE(access.findChildren<QObject*>().isEmpty());
}

TEST(RemoteControlBusExportTest, SecondInstanceIsReachableByItsOwnNameOnly)
{
    // The first instance holds the service name.
    const QString rivalName = QStringLiteral("first-instance");
    QDBusConnection rival = QDBusConnection::connectToBus(QDBusConnection::SessionBus, rivalName);
    ASSERT_TRUE(rival.isConnected());
    ASSERT_TRUE(rival.registerService(QLatin1String(RemoteAccess::serviceName)));

    RemoteAccess access;
    EXPECT_EQ(
        RemoteControlBus::exportObject(RemoteControlBus::Mode::Default, &access), RemoteControlBus::Outcome::NameTaken);
    const QString self = QDBusConnection::sessionBus().baseService();
    EXPECT_EQ(callRemote("hello", { "second" }, self).out, "('Hello second',)");
    // The name still leads to the first instance, which has no such object.
    EXPECT_NE(callRemote("hello", { "second" }).exitCode, 0);
    EXPECT_EQ(QDBusConnection::sessionBus().interface()->serviceOwner(QLatin1String(RemoteAccess::serviceName)).value(),
        rival.baseService());

    QDBusConnection::disconnectFromBus(rivalName);
}

} // namespace
