#include "shared/LocationData.h"

#include "query/context/ContextData.h"

#include <QCoreApplication>
#include <QDebug>

namespace {

QString translated(const char* text)
{
    return QCoreApplication::translate("LocationData", text);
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
    case ProcessOfKindOne: {
        const auto found = context.processes.constFind(id);
        if (found != context.processes.cend())
            return found->name;
        if (id == -1)
            return translated("No process");
        qDebug().noquote() << QStringLiteral("Invalid process ID %1 encountered!").arg(id);
        return translated("Unknown");
    }
    case ProcessGroup:
    case ProcessGroupOfKindOne: {
        const auto found = context.locationGroups.constFind(id);
        if (found != context.locationGroups.cend())
            return found->name;
        if (id == -1)
            return translated("No process group");
        qDebug().noquote() << QStringLiteral("Invalid process group ID %1 encountered!").arg(id);
        return translated("Unknown");
    }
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
