// Function regrouping of a trace by the colour schema of its settings.

#include "shared/trace/TraceDbImpl.h"

#include "shared/trace/StateRegrouping.h"

void TraceDbImpl::regroupStates(const QStringList& groupNames, const QHash<QString, QHash<QString, QString>>& schema)
{
    ContextData& data = mutableContext();
    stateregrouping::regroup(data.states, data.stateGroups, groupNames, schema);
    notifyDisplays(FunctionGroupsChanged, QVariant(), true);
}

void TraceDbImpl::regroupStates()
{
    StateAppearanceSettings& appearance = effectiveSettings().stateAppearance();
    const StateSchema& schema = appearance.schema(appearance.currentSchema);
    regroupStates(stateregrouping::userGroupNames(schema), schema.stateMapping);
}
