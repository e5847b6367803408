#include "shared/trace/StateRegrouping.h"

#include "settings/StateSchema.h"

#include <algorithm>

namespace stateregrouping {

QStringList userGroupNames(const StateSchema& schema)
{
    QStringList names;
    for (auto it = schema.stateGroups.cbegin(); it != schema.stateGroups.cend(); ++it) {
        if (it->isUserGroup)
            names.push_back(it.key());
    }
    return names;
}

void regroup(States& states, Groups& groups, const QStringList& groupNames, const Mapping& mapping)
{
    Groups regrouped;
    QHash<QString, std::int32_t> idOfName;
    std::int32_t maxId = 1;
    for (auto it = groups.cbegin(); it != groups.cend(); ++it) {
        regrouped.insert(it.key(), { it->name, {} });
        idOfName.insert(it->name, it.key());
        maxId = std::max(maxId, it.key());
    }
    for (qsizetype i = 0; i < groupNames.size(); ++i) {
        if (idOfName.contains(groupNames[i]))
            continue;
        const auto id = static_cast<std::int32_t>(maxId + i + 1);
        idOfName.insert(groupNames[i], id);
        regrouped.insert(id, { groupNames[i], {} });
    }
    std::int32_t nextFreshId = static_cast<std::int32_t>(maxId + groupNames.size() + 1);
    const auto groupNamed = [&](const QString& name) {
        const auto found = idOfName.constFind(name);
        if (found != idOfName.cend())
            return *found;
        const std::int32_t id = nextFreshId++;
        idOfName.insert(name, id);
        regrouped.insert(id, { name, {} });
        return id;
    };

    // In id order, so that fresh ids do not depend on the hash's order.
    QList<std::int32_t> ids = states.keys();
    std::sort(ids.begin(), ids.end());
    for (const std::int32_t id : ids) {
        ContextData::State& state = states[id];
        const auto current = regrouped.constFind(state.group);
        const QString currentName = current != regrouped.cend() ? current->name : QString();
        const auto listed = mapping.constFind(currentName);
        if (listed != mapping.cend())
            state.group = groupNamed(listed->value(state.name));
        const auto target = regrouped.find(state.group);
        if (target != regrouped.end())
            target->states.insert(id);
    }
    groups = std::move(regrouped);
}

} // namespace stateregrouping
