#pragma once

#include "shared/trace/UndoCommand.h"

#include <memory>

class QUndoStack;

// Pushes a command that changes something onto the stack, which runs its
// redo at once; drops one that changes nothing. Without a stack the change
// is made all the same, only it cannot be undone. True when the change was
// made.
bool pushUndoableCommand(QUndoStack* stack, std::unique_ptr<UndoCommand> command);
