#pragma once

#include "display/shared/DisplayWidget.h"

#include "shared/trace/UndoCommand.h"
#include "utils/NaturalSortKey.h"

#include <QAction>
#include <QActionGroup>
#include <QMenu>
#include <QPointer>
#include <QUndoStack>
#include <QVariant>

#include <algorithm>
#include <functional>
#include <map>
#include <memory>
#include <vector>

// Menu entries whose clicks become undo commands on the view's undo stack:
// a checkable entry for a flag and a group of exclusive entries for a
// setting with several values. The command's text is the menu's title and
// the display's name ("Set Event Mode in Call Tree"). The undo stack, when
// given, takes the commands; else the trace of the display widget around
// the menu does; without either the entries act at once.
namespace menuhelpers {

// Keys of the values in the commands the entries push.
constexpr int FlagValueKey = 18;
constexpr int ExclusiveValueKey = 2;

// The nearest DisplayWidget among the menu's ancestors; null if none.
DisplayWidget* enclosingDisplayWidget(const QMenu* menu);
// Whether a click can be undone: a live stack or a widget with a trace.
// Logs why not when it cannot; what names the entries for that message.
bool canUndo(DisplayWidget* widget, const QPointer<QUndoStack>& undoStack, const QString& what, bool flag);
// Onto the stack when it still exists (even a command that changes
// nothing), else through the trace of the widget, else redone at once.
void push(
    std::unique_ptr<UndoCommand> command, const QPointer<QUndoStack>& undoStack, const QPointer<DisplayWidget>& widget);

// The order of the values by the natural order of their texts; stable.
template <typename T, typename TextOf> void sortNaturally(std::vector<T>& values, const TextOf& textOf)
{
    std::vector<NaturalSortKey> keys;
    keys.reserve(values.size());
    int position = 0;
    for (const T& value : values)
        appendNaturalSortKey(keys, position++, textOf(value));
    std::stable_sort(keys.begin(), keys.end());
    std::vector<T> sorted;
    sorted.reserve(values.size());
    for (const NaturalSortKey& key : keys)
        sorted.push_back(std::move(values[static_cast<std::size_t>(key.position())]));
    values = std::move(sorted);
}

} // namespace menuhelpers

// A checkable entry for a bool setting; apply(bool) gets the new state, at
// once or from the undo stack.
template <typename Callback>
QAction* addUndoableFlagAction(
    QMenu* menu, const QString& text, bool checked, const Callback& apply, QPointer<QUndoStack> undoStack = {})
{
    DisplayWidget* display = menuhelpers::enclosingDisplayWidget(menu);
    QAction* action = menu->addAction(text);
    action->setCheckable(true);
    action->setChecked(checked);
    if (!menuhelpers::canUndo(display, undoStack, text, true)) {
        QObject::connect(action, &QAction::triggered, menu, [apply](bool state) { apply(state); });
        return action;
    }
    QWidget* contextWidget = display ? display : menu->parentWidget();
    QObject* context = contextWidget ? static_cast<QObject*>(contextWidget) : menu;
    const QPointer<QWidget> guardedContext(contextWidget);
    const QPointer<DisplayWidget> guardedDisplay(display);
    QObject::connect(action, &QAction::triggered, context,
        [menu = QPointer<QMenu>(menu), guardedContext, apply, checked, undoStack, guardedDisplay](bool newState) {
            auto command = std::make_unique<UndoCommand>();
            QObject* receiver = guardedContext ? static_cast<QObject*>(guardedContext.data()) : command.get();
            QObject::connect(command.get(), &UndoCommand::triggered, receiver,
                [apply](UndoValues values) { apply(values.value(menuhelpers::FlagValueKey).toBool()); });
            command->setDescription(guardedContext, menu ? menu->title() : QString());
            command->setValue(menuhelpers::FlagValueKey, QVariant(checked), QVariant(newState));
            menuhelpers::push(std::move(command), undoStack, guardedDisplay);
        });
    return action;
}

// One checkable entry per value, mutually exclusive, the current value
// checked; apply(Value) gets the chosen value, at once or from the undo
// stack. sorted orders the entries naturally by their texts. The map gives
// each value's entry (the first one of a repeated value).
template <typename T, typename Value, typename Callback>
std::map<Value, QAction*> addUndoableExclusiveActions(QMenu* menu, std::vector<T> values,
    std::function<Value()> currentValue, const Callback& apply, bool sorted,
    const std::function<QString(Value)>& textOf, QPointer<QUndoStack> undoStack = {})
{
    DisplayWidget* display = menuhelpers::enclosingDisplayWidget(menu);
    const bool undoable = menuhelpers::canUndo(
        display, undoStack, values.empty() ? QString() : textOf(static_cast<Value>(values.front())), false);
    const Value current = currentValue();
    if (sorted)
        menuhelpers::sortNaturally(values, [&textOf](const T& value) { return textOf(static_cast<Value>(value)); });

    auto* group = new QActionGroup(menu);
    std::map<Value, QAction*> actions;
    const QPointer<DisplayWidget> guardedDisplay(display);
    for (const T& item : values) {
        const Value value = static_cast<Value>(item);
        QAction* action = menu->addAction(textOf(value));
        if (undoable) {
            QObject::connect(action, &QAction::triggered, menu,
                [menu = QPointer<QMenu>(menu), guardedDisplay, apply, currentValue, undoStack, value] {
                    QObject* source = guardedDisplay ? static_cast<QObject*>(guardedDisplay.data()) : menu.data();
                    auto command = std::make_unique<UndoCommand>();
                    QObject::connect(command.get(), &UndoCommand::triggered, source ? source : command.get(),
                        [apply](UndoValues values) {
                            apply(values.value(menuhelpers::ExclusiveValueKey).template value<Value>());
                        });
                    command->setDescription(qobject_cast<QWidget*>(source), menu ? menu->title() : QString());
                    command->setValue(menuhelpers::ExclusiveValueKey, QVariant::fromValue(currentValue()),
                        QVariant::fromValue(value));
                    menuhelpers::push(std::move(command), undoStack, guardedDisplay);
                });
        } else {
            QObject::connect(action, &QAction::triggered, menu, [apply, value] { apply(value); });
        }
        group->addAction(action);
        action->setCheckable(true);
        action->setChecked(value == current);
        action->setData(QVariant::fromValue(value));
        actions.emplace(value, action);
    }
    return actions;
}
