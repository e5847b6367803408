#pragma once

#include "shared/ServerConfiguration.h"

#include <QString>

// Constants that many client units share.

// The in-process analysis server: an empty host and no port or description.
inline const ServerConfiguration internalServerConfiguration = [] {
    ServerConfiguration configuration;
    configuration.description.clear();
    configuration.server.clear();
    configuration.socketPort = 0;
    configuration.type = ServerConfiguration::Socket;
    return configuration;
}();

// The extension of comparison session files.
inline const QString compareSessionExtension = QStringLiteral(".ocompare");
