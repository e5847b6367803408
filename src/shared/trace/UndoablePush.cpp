#include "shared/trace/UndoablePush.h"

#include <QUndoStack>

bool pushUndoableCommand(QUndoStack* stack, std::unique_ptr<UndoCommand> command)
{
    if (!command || !command->changesAnything())
        return false;
    if (stack)
        stack->push(command.release());
    else
        command->redo();
    return true;
}
