#include "query/context/ContextMerge.h"

std::int32_t adoptName(QHash<std::int32_t, QString>& names, const QString& name, std::int32_t& counter)
{
    for (auto it = names.cbegin(); it != names.cend(); ++it) {
        if (it.value() == name)
            return it.key();
    }
    names.insert(++counter, name);
    return counter;
}

void mergeCollectiveNames(
    QHash<std::int32_t, QString>& collectives, const QHash<std::int32_t, QString>& other, ContextData& context)
{
    std::int32_t next = largestKey(collectives);
    for (const QString& name : other) {
        const bool present = std::any_of(
            collectives.cbegin(), collectives.cend(), [&](const QString& existing) { return existing == name; });
        if (present)
            continue;
        collectives.insert(++next, name);
        context.collectiveIdsByName.push_back(next);
        context.collectiveTypesUsed.insert(next);
    }
}

void mergeLocationGroups(QHash<std::int32_t, ContextData::LocationGroup>& groups,
    const QHash<std::int32_t, ContextData::LocationGroup>& otherGroups, ContextData& context, const ContextData& other)
{
    std::int32_t next = largestKey(groups);
    for (auto it = otherGroups.cbegin(); it != otherGroups.cend(); ++it) {
        const bool present = std::any_of(groups.cbegin(), groups.cend(),
            [&](const ContextData::LocationGroup& existing) { return existing.name == it->name; });
        if (present)
            continue;
        groups.insert(++next, it.value());
        if (other.typeTwoGroupIds.contains(it.key()))
            context.typeTwoGroupIds.insert(next);
        if (other.messageCommunicators.contains(it.key()))
            context.messageCommunicators.insert(next);
        if (other.collectiveCommunicators.contains(it.key()))
            context.collectiveCommunicators.insert(next);
    }
}
