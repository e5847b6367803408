#pragma once

#include "utils/QtVariantConversion.h"

#include <QList>
#include <QObject>
#include <QString>
#include <QVariant>

// How one analysis server is reached, as the user configured it and as the
// application settings keep it (a hash of ten stored fields). The query layer
// and the settings share this one type; it sits here, below both.
struct ServerConfiguration {
    enum ConnectionType { Socket = 0, Ssh = 1 };
    enum AuthenticationType { NoAuthentication = 0, EncryptedPassword = 1 };

    // Translated when the configuration is made, so one made before a
    // translator is installed keeps the English word.
    QString description = QObject::tr("Default");
    // Empty for the in-process server.
    QString server = QStringLiteral("localhost");
    // The server's socket front end ("socketPort"; older settings: "port").
    int socketPort = 30000;
    int sshPort = 22;
    // User name for the remote shell; empty leaves it to its own configuration.
    QString login;
    int analysisThreads = 4;
    QString configSection;
    // Run in the login shell before the remote proxy starts.
    QString preamble;
    int type = Socket;
    int authenticationType = NoAuthentication;
    // In memory only, never stored or compared: the user the server accepted
    // (shown before "@" in the recent trace menu) and that user's password.
    QString user;
    QString password;

    // Everything but the two in-memory fields.
    bool operator==(const ServerConfiguration& other) const;

    // The ten stored fields; never the older "port" key.
    QVariant toVariant() const;
    // Unknown keys are ignored, missing ones keep their defaults.
    static ServerConfiguration fromVariant(const QVariant& value);
    QString toolTip() const;

    // The port a location text shows: the socket's or the remote shell's.
    int effectivePort() const { return type == Socket ? socketPort : sshPort; }
};

// Stored lists of configurations read element by element; a stored element
// always reads, with defaults for what it lacks.
template <> struct utils::VariantCodec<ServerConfiguration> {
    static std::optional<ServerConfiguration> from(const QVariant& variant)
    {
        return ServerConfiguration::fromVariant(variant);
    }
    static QVariant to(const ServerConfiguration& value) { return value.toVariant(); }
};
