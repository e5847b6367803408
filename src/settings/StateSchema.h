#pragma once

#include "settings/StateGroup.h"

#include <QHash>
#include <QMap>
#include <QString>

// One named colour schema of the functions: the colours of the groups and
// their functions, and a regrouping of functions, all keyed by the names the
// trace defines so that a schema carries over to other traces.
struct StateSchema {
    // Trace group → function → the group this schema shows the function in.
    QHash<QString, QHash<QString, QString>> stateMapping;
    QMap<QString, StateGroup> stateGroups;

    bool operator==(const StateSchema& other) const = default;
};
