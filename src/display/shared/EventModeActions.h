#pragma once

#include "query/SessionQueries.h"
#include "settings/GeneralSettings.h"

#include <QPointer>

#include <functional>

class QMenu;
class QUndoStack;
class QWidget;

// Whether the open reply says the trace holds both events and samples, the
// kinds the event mode chooses between.
bool reportsEventsAndSamples(const OpenTraceData& openTraceData);

// The "Set Event Mode" menu, a child of parent and hung into it: a submenu
// of a QMenu, the menu of a QToolButton or QPushButton, only owned by any
// other widget. One checkable, exclusive entry per mode ("Apply Global
// Mode" first, visible only with offerGlobal), the current one checked,
// each choice an undo command on the stack (at once without a stack). Null,
// and nothing made, without parent or setMode, or when the open reply is
// given and the trace lacks one of the kinds.
QMenu* addEventModeActions(QWidget* parent, const std::function<GeneralSettings::EventMode()>& currentMode,
    const OpenTraceData* openTraceData, const QPointer<QUndoStack>& undoStack,
    const std::function<void(GeneralSettings::EventMode)>& setMode, bool offerGlobal = false);
