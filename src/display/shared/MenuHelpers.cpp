#include "display/shared/MenuHelpers.h"

#include "shared/trace/TraceUndo.h"

#include <QDebug>

namespace menuhelpers {

DisplayWidget* enclosingDisplayWidget(const QMenu* menu)
{
    for (QObject* object = menu ? menu->parent() : nullptr; object; object = object->parent()) {
        if (auto* widget = qobject_cast<DisplayWidget*>(object))
            return widget;
    }
    return nullptr;
}

bool canUndo(DisplayWidget* widget, const QPointer<QUndoStack>& undoStack, const QString& what, bool flag)
{
    if (undoStack || (widget && widget->traceDb()))
        return true;
    if (flag)
        qDebug() << "Could not make the menu action undoable! Parent widget:" << widget
                 << "undoStack:" << undoStack.data() << what;
    else
        qDebug() << "Could not make the menu action undoable!" << what << widget;
    return false;
}

void push(
    std::unique_ptr<UndoCommand> command, const QPointer<QUndoStack>& undoStack, const QPointer<DisplayWidget>& widget)
{
    if (undoStack) {
        undoStack->push(command.release());
        return;
    }
    if (widget && widget->traceDb()) {
        pushUndoableCommand(widget->traceDb(), std::move(command));
        return;
    }
    command->redo();
}

} // namespace menuhelpers
