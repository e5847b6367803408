#pragma once

#include "utils/CompressedSet.h"

#include <QList>
#include <QString>

// The processes that one process filter lets through. Users of a trace show
// the processes in both sets: selectedProcesses starts as a copy and may be
// narrowed by them, never by the filter.
struct ProcessSelection {
    CompressedSet<int> processes;
    CompressedSet<int> selectedProcesses;
    // The filter's description; "None" for the entry of no filter.
    QString name;

    friend bool operator==(const ProcessSelection&, const ProcessSelection&) = default;
};

// A trace's process selections as the trace model keeps them: entry 0 stands
// for no filter (every process), entry k for the trace's filter k - 1, and
// current is the entry of the active filter.
struct ProcessSelections {
    QList<ProcessSelection> entries;
    int current = 0;

    friend bool operator==(const ProcessSelections&, const ProcessSelections&) = default;
};
