#include "DBusStartup.h"

#include "utils/ProcessEnvironment.h"

#include <QtGlobal>

#include <cstdlib>

namespace {

constexpr const char* addressVariable = "DBUS_SESSION_BUS_ADDRESS";

} // namespace

DBusStartup DBusStartup::decide(bool noDBus, bool forceDBus, bool addressSet)
{
    DBusStartup startup;
    if (noDBus) {
        startup.message = "D-Bus: disabled";
        return startup;
    }
    startup.exportObject = true;
    if (forceDBus) {
        startup.message = "D-Bus: use auto launch";
    } else if (!addressSet) {
        startup.disablesAutoLaunch = true;
        startup.message = "D-Bus: disable auto launch";
    }
    return startup;
}

DBusStartup DBusStartup::decide(bool noDBus, bool forceDBus)
{
    return decide(noDBus, forceDBus, std::getenv(addressVariable) != nullptr);
}

void DBusStartup::apply() const
{
    if (disablesAutoLaunch)
        utils::setEnvironmentVariable(addressVariable, "0", 1);
    if (message)
        qDebug("%s", message);
}
