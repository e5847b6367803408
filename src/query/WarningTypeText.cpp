#include "query/WarningTypeText.h"

#include <QCoreApplication>

#include <array>

namespace {

// Indexed by the warning code.
constexpr std::array<const char*, 17> warningTexts {
    QT_TRANSLATE_NOOP("QObject", ""),
    QT_TRANSLATE_NOOP("QObject", "Soft worker event limit exceeded"),
    QT_TRANSLATE_NOOP("QObject", "Hard worker event limit exceeded"),
    QT_TRANSLATE_NOOP("QObject", "Record order corrupted"),
    QT_TRANSLATE_NOOP("QObject", "Property ignored"),
    QT_TRANSLATE_NOOP("QObject", "Property redefined"),
    QT_TRANSLATE_NOOP("QObject", "Property undefined"),
    QT_TRANSLATE_NOOP("QObject", "Event ignored"),
    QT_TRANSLATE_NOOP("QObject", "Event matching irregular"),
    QT_TRANSLATE_NOOP("QObject", "Feature unsupported"),
    QT_TRANSLATE_NOOP("QObject", "Range violated"),
    QT_TRANSLATE_NOOP("QObject", "Precision reduced"),
    QT_TRANSLATE_NOOP("QObject", "Trace version mismatch"),
    QT_TRANSLATE_NOOP("QObject", "Message size mismatch"),
    QT_TRANSLATE_NOOP("QObject", "Pending messages"),
    QT_TRANSLATE_NOOP("QObject", "I/O operations without completion call"),
    QT_TRANSLATE_NOOP("QObject", "Unknown records in trace file. Please update Orvane"),
};

} // namespace

QString warningTypeText(int code)
{
    if (code >= 0 && static_cast<std::size_t>(code) < warningTexts.size())
        return QCoreApplication::translate("QObject", warningTexts[static_cast<std::size_t>(code)]);
    return QCoreApplication::translate("QObject", "Code ") + QString::number(code);
}
