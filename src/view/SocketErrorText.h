#pragma once

#include <QAbstractSocket>
#include <QString>

// What a user is told about a failed connection: "Connection refused",
// "Host not found", ..., "Unknown error" beyond the known errors.
QString socketErrorText(QAbstractSocket::SocketError error);
