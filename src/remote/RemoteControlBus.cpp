#include "remote/RemoteControlBus.h"

#include "remote/RemoteAccess.h"
#include "remote/RemoteAccessAdapter.h"

#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDebug>

namespace {

constexpr char busAddressVariable[] = "DBUS_SESSION_BUS_ADDRESS";
constexpr char noBusAddress[] = "0";

} // namespace

void RemoteControlBus::prepareEnvironment(Mode mode)
{
    switch (mode) {
    case Mode::Disabled:
        qDebug() << "D-Bus: disabled";
        return;
    case Mode::AutoLaunch:
        qDebug() << "D-Bus: use auto launch";
        return;
    case Mode::Default:
        // An empty value counts as set.
        if (qgetenv(busAddressVariable).isNull()) {
            qputenv(busAddressVariable, noBusAddress);
            qDebug() << "D-Bus: disable auto launch";
        }
        return;
    }
}

RemoteControlBus::Outcome RemoteControlBus::exportObject(Mode mode, RemoteAccess* access)
{
    if (mode == Mode::Disabled) {
        return Outcome::Disabled;
    }
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected()) {
        qDebug() << "D-Bus: no session available";
        return Outcome::NoSession;
    }
    new RemoteAccessAdapter(access);
    bus.registerObject(QLatin1String(RemoteAccess::objectPath), access, QDBusConnection::ExportAdaptors);
    const bool named = bus.registerService(QLatin1String(RemoteAccess::serviceName));
    qDebug() << "D-Bus: connected";
    if (!named) {
        // Another instance answers to the name; this one is still reachable
        // by its connection's own name.
        qInfo().noquote() << QStringLiteral("D-Bus: %1 belongs to another instance; this one answers as %2")
                                 .arg(QLatin1String(RemoteAccess::serviceName), bus.baseService());
        return Outcome::NameTaken;
    }
    return Outcome::Connected;
}

QProcessEnvironment RemoteControlBus::childEnvironment()
{
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    if (environment.value(QLatin1String(busAddressVariable)) == QLatin1String(noBusAddress)) {
        environment.remove(QLatin1String(busAddressVariable));
    }
    return environment;
}
