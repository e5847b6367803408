#pragma once

#include <QString>

// How one analysis server is reached, as the user configured it and as the
// recent server list keeps it. user and password live in memory only.
struct ServerConfiguration {
    QString description = QStringLiteral("Default");
    // Empty for the internal server.
    QString server = QStringLiteral("localhost");
    // The server's socket front end ("socketPort"; older settings: "port").
    int port = 30000;
    int sshPort = 22;
    QString login;
    int analysisThreads = 4;
    QString configSection;
    QString preamble;
    // 0 direct (TCP or internal), else through a remote shell.
    int type = 0;
    // 0 none, 1 user and password.
    int authenticationType = 0;
    QString user;
    QString password;

    // Everything but the credentials.
    bool operator==(const ServerConfiguration& other) const
    {
        return description == other.description && server == other.server && port == other.port
            && sshPort == other.sshPort && login == other.login && analysisThreads == other.analysisThreads
            && configSection == other.configSection && preamble == other.preamble && type == other.type
            && authenticationType == other.authenticationType;
    }
};
