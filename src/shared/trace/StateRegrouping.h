#pragma once

#include "query/context/ContextData.h"

#include <QHash>
#include <QString>
#include <QStringList>

#include <cstdint>

struct StateSchema;

// Moving a trace's functions into other groups as a colour schema says.
namespace stateregrouping {

// Trace group → function → the group the function is shown in.
using Mapping = QHash<QString, QHash<QString, QString>>;
using States = QHash<std::int32_t, ContextData::State>;
using Groups = QHash<std::int32_t, ContextData::StateGroup>;

// The schema's groups made by the user, in ascending name order.
QStringList userGroupNames(const StateSchema& schema);

// Regroups the functions in place. groupNames become groups (new names get
// the ids after the trace's largest one, at least 1, by their position in
// the list). A function of a group the mapping lists moves to the group the
// mapping names for it (the group named "" when it names none); functions
// of other groups stay. A target the groups do not know becomes a new group
// with a fresh id, so that no function lands in a group it was not sent to.
// Groups that end up empty are kept.
void regroup(States& states, Groups& groups, const QStringList& groupNames, const Mapping& mapping);

} // namespace stateregrouping
