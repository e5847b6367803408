#pragma once

#include <QList>
#include <QVariantHash>

// One trace's filters of one kind, in the order the filter manager lists
// them, and the index of the active one (-1: none).
struct TraceFilters {
    int activeFilter = -1;
    QList<QVariantHash> filters;
};
