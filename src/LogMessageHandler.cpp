#include "LogMessageHandler.h"

#include <cstdio>
#include <cstdlib>

std::optional<QByteArray> formatLogMessage(QtMsgType type, const QString& message)
{
    if (message.contains(QLatin1String("libpng"), Qt::CaseInsensitive))
        return std::nullopt;
    const char* prefix = nullptr;
    switch (type) {
    case QtWarningMsg:
        prefix = "[Warning] ";
        break;
    case QtCriticalMsg:
        prefix = "[Critical] ";
        break;
    case QtFatalMsg:
        prefix = "[Fatal] ";
        break;
    case QtDebugMsg:
    case QtInfoMsg:
        return std::nullopt;
    }
    return QByteArray(prefix) + message.toUtf8() + '\n';
}

void logMessageHandler(QtMsgType type, const QMessageLogContext& context, const QString& message)
{
    (void)context;
    if (const std::optional<QByteArray> line = formatLogMessage(type, message)) {
        // One write, so that lines of several threads do not interleave.
        std::fwrite(line->constData(), 1, static_cast<std::size_t>(line->size()), stderr);
        std::fflush(stderr);
    }
    if (type == QtFatalMsg)
        std::abort();
}
