#pragma once

// Whether the remote-control object goes onto the D-Bus session bus, decided
// from the options and the environment before any thread starts, so that
// changing the environment races no reader.
struct DBusStartup {
    // Export the remote-control object (when a session bus is reachable).
    bool exportObject = false;
    // DBUS_SESSION_BUS_ADDRESS was unset and is set to "0", so that the bus
    // library does not start a bus of its own. Programs started from here
    // should not inherit that value.
    bool disablesAutoLaunch = false;
    // The debug message that explains the decision; null for none.
    const char* message = nullptr;

    // "--no-dbus" wins over "--dbus"; without either, an unset address
    // (an empty one counts as set) turns auto launch off.
    static DBusStartup decide(bool noDBus, bool forceDBus, bool addressSet);
    // The same, reading the environment.
    static DBusStartup decide(bool noDBus, bool forceDBus);

    // Sets the environment as decided and logs the message.
    void apply() const;
};
