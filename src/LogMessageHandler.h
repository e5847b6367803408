#pragma once

#include <QByteArray>
#include <QString>
#include <QtGlobal>

#include <optional>

// The program's toolkit message handler: warnings, critical and fatal
// messages go to standard error with their level; debug and info messages,
// and anything about the PNG library (whose warnings about harmless image
// metadata would drown the rest), are dropped. A fatal message ends the
// process.
void logMessageHandler(QtMsgType type, const QMessageLogContext& context, const QString& message);

// The line logMessageHandler writes for a message, or nothing when it drops it.
std::optional<QByteArray> formatLogMessage(QtMsgType type, const QString& message);
