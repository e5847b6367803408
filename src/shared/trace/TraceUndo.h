#pragma once

#include "shared/trace/UndoCommand.h"

#include "settings/TimeRange.h"

#include <memory>

class TraceDb;

// The key of the offset in a "Set Time Offset" command.
constexpr int timeOffsetKey = 2;

// Pushes a command that changes something onto the trace's undo stack
// (which runs its redo); drops one that changes nothing. True when the
// change was made.
bool pushUndoableCommand(TraceDb* trace, std::unique_ptr<UndoCommand> command);

// When (start, end) differs from the trace's zoom: the window clamped into
// the trace's range, as one undoable "Horizontal Timeline Zoom". With
// changeCode the displays hear the settled zoom (change code 0) after each
// step.
void applyHorizontalZoom(TraceDb* trace, bool changeCode, double start, double end);
// One undoable "Horizontal Timeline Zoom" from one window to another, also
// when the trace already shows the new one (a finished scroll-bar drag);
// the new window is clamped into the trace's range. Equal windows push
// nothing.
void pushHorizontalZoom(TraceDb* trace, bool changeCode, const TimeRange& from, const TimeRange& to);
