#pragma once

#include <QPointer>
#include <QString>

#include <functional>

class QAction;
class QMenu;
class TraceDb;

// Adds a display's choice of process to menu: a submenu (title, "Set
// Process" when empty) with the trace's process filters when withFilters
// is set (ids -1 for the global filter, -2 - k for filter k) and the
// selected processes (their location ids), or "Single Process..." that
// opens a searchable dialog when more than 16 are selected. Without filters
// and with more than 16 processes, the menu gets only the dialog's entry.
// The entry whose id is current is checked; a choice calls apply(id) while
// context exists. Returns the submenu's action or the dialog's entry.
QAction* addSelectProcessAction(TraceDb* traceDb, QMenu* menu, int current, const QPointer<QObject>& context,
    const std::function<void(int)>& apply, bool withFilters, const QString& title = {});

// Up to this many selected processes are listed in the menu itself.
inline constexpr int maxProcessesInMenu = 16;
