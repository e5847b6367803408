#include "shared/LocationData.h"

#include "query/context/ContextData.h"

#include <QCoreApplication>
#include <QDebug>

namespace {

QString translated(const char* text)
{
    return QCoreApplication::translate("LocationData", text);
}

// The name of the record of id in table; for an id it lacks, noRecord when
// the id is -1, else "Unknown" and a debug line.
template <typename Table>
QString nameIn(const Table& table, std::int32_t id, const char* noRecord, const char* invalidLine)
{
    const auto found = table.constFind(id);
    if (found != table.cend())
        return found->name;
    if (id == -1)
        return translated(noRecord);
    qDebug().noquote() << QString::fromLatin1(invalidLine).arg(id);
    return translated("Unknown");
}

} // namespace

QString LocationData::name(const ContextData& context) const
{
    switch (type) {
    case Named:
        return label;
    case Root:
        return translated("Invisible root");
    case Process:
    case ProcessOfKindOne:
        return nameIn(context.processes, id, QT_TRANSLATE_NOOP("LocationData", "No process"),
            "Invalid process ID %1 encountered!");
    case ProcessGroup:
    case ProcessGroupOfKindOne:
        return nameIn(context.locationGroups, id, QT_TRANSLATE_NOOP("LocationData", "No process group"),
            "Invalid process group ID %1 encountered!");
    default:
        return translated("Unknown");
    }
}

std::int32_t LocationData::processType(const ContextData& context, std::int32_t process)
{
    return context.processes.value(process).type == 1 ? ProcessOfKindOne : Process;
}

std::int32_t LocationData::groupType(const ContextData& context, std::int32_t group)
{
    return context.locationGroups.value(group).typeIsOne ? ProcessGroupOfKindOne : ProcessGroup;
}
