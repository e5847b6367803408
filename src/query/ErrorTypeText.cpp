#include "query/ErrorTypeText.h"

#include <QCoreApplication>

#include <array>

namespace {

// Indexed by the error type.
constexpr std::array<const char*, 19> errorTexts {
    QT_TRANSLATE_NOOP("QObject", ""),
    QT_TRANSLATE_NOOP("QObject", "Unknown trace format"),
    QT_TRANSLATE_NOOP("QObject", "Parser initialization failed"),
    QT_TRANSLATE_NOOP("QObject", "Trace open failed"),
    QT_TRANSLATE_NOOP("QObject", "Trace read failed"),
    QT_TRANSLATE_NOOP("QObject", "Soft thread limit exceeded"),
    QT_TRANSLATE_NOOP("QObject", "Hard thread limit exceeded"),
    QT_TRANSLATE_NOOP("QObject", "Invalid operand."),
    QT_TRANSLATE_NOOP("QObject", "Invalid expression"),
    QT_TRANSLATE_NOOP("QObject", "File does not exist"),
    QT_TRANSLATE_NOOP("QObject", "No read access"),
    QT_TRANSLATE_NOOP("QObject", "No write access"),
    QT_TRANSLATE_NOOP("QObject", "Download limit exceeded"),
    QT_TRANSLATE_NOOP("QObject", "Missing operand."),
    QT_TRANSLATE_NOOP("QObject", "Partial loading unsupported"),
    QT_TRANSLATE_NOOP("QObject", "Permission denied."),
    QT_TRANSLATE_NOOP("QObject", "Command unknown"),
    QT_TRANSLATE_NOOP("QObject", "Client is incompatible, please update."),
    QT_TRANSLATE_NOOP("QObject", "Exception thrown in server"),
};

} // namespace

QString errorTypeText(std::int32_t type)
{
    if (type < 0 || static_cast<std::size_t>(type) >= errorTexts.size())
        return QStringLiteral("Code %1").arg(type);
    return QCoreApplication::translate("QObject", errorTexts[static_cast<std::size_t>(type)]);
}
