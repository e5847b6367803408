#pragma once

#include <QProcessEnvironment>

class RemoteAccess;

// Puts the remote-control object on the session bus at start-up.
class RemoteControlBus {
public:
    // From the command line: neither option, "--dbus" or "--no-dbus".
    enum class Mode { Default, AutoLaunch, Disabled };
    enum class Outcome {
        Disabled, // "--no-dbus"
        NoSession, // no session bus to connect to
        Connected, // exported and owning the service name
        NameTaken, // exported, but another instance owns the service name
    };

    // Must run before the program starts any thread, since it may change
    // the environment: without a bus address and without "--dbus" it sets
    // DBUS_SESSION_BUS_ADDRESS to "0", so that the bus library does not
    // launch a bus of its own and the connection simply fails.
    static void prepareEnvironment(Mode mode);

    // Exports `access` with its adaptor (which it owns) on the session bus
    // and asks for the service name. Needs the application object.
    static Outcome exportObject(Mode mode, RemoteAccess* access);

    // The environment for programs the application starts: without the "0"
    // that `prepareEnvironment` may have set, which would keep them off the
    // user's bus.
    static QProcessEnvironment childEnvironment();
};
