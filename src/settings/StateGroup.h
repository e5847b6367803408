#pragma once

#include <QColor>
#include <QMap>
#include <QString>

// The appearance of one function group within one colour schema.
struct StateGroup {
    QColor fillBrush;
    // Functions of the group whose colour differs from the group's, by name.
    QMap<QString, QColor> states;
    // Made by the user (added, imported, grouped by source file) rather than
    // defined by the trace.
    bool isUserGroup = false;

    bool operator==(const StateGroup& other) const = default;
};
