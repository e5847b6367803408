#include "display/shared/SelectProcessAction.h"

#include "display/shared/SelectProcessDialog.h"

#include "shared/trace/TraceDb.h"

#include <QAction>
#include <QActionGroup>
#include <QCoreApplication>
#include <QMenu>

#include <utility>
#include <vector>

namespace {

QString processMenuText(const char* text)
{
    return QCoreApplication::translate("SelectProcessAction", text);
}

// The selected processes in the trace's order, with their names. An empty
// selection lists none: nothing is selected, so there is nothing to pick.
std::vector<std::pair<QString, int>> selectedProcesses(const TraceDb& traceDb)
{
    const CompressedSet<int> selection = traceDb.processSelectionFor(-1);
    std::vector<std::pair<QString, int>> processes;
    if (selection.isEmpty())
        return processes;
    const ContextData& context = traceDb.context();
    for (const std::int32_t id : context.processIds) {
        if (selection.contains(id))
            processes.emplace_back(context.processes.value(id).name, id);
    }
    return processes;
}

// Applies id while the owner of the callback exists.
void connectChoice(QAction* action, int id, const QPointer<QObject>& context, const std::function<void(int)>& apply)
{
    QObject* receiver = context ? context.data() : static_cast<QObject*>(action);
    QObject::connect(action, &QAction::triggered, receiver, [context, apply, id, hadContext = !context.isNull()] {
        if (apply && (!hadContext || context))
            apply(id);
    });
}

QAction* addChoice(QMenu* menu, QActionGroup* group, const QString& text, int id, int current,
    const QPointer<QObject>& context, const std::function<void(int)>& apply)
{
    QAction* action = menu->addAction(text);
    action->setCheckable(true);
    action->setChecked(id == current);
    action->setData(id);
    group->addAction(action);
    connectChoice(action, id, context, apply);
    return action;
}

// Opens the dialog over the selection of the moment of the click; it is
// not modal to the application, so a test or a script can answer it.
void connectDialog(
    QAction* action, TraceDb* traceDb, const QPointer<QObject>& context, const std::function<void(int)>& apply)
{
    const QPointer<TraceDb> trace(traceDb);
    QObject::connect(action, &QAction::triggered, action, [trace, context, apply, action] {
        if (!trace)
            return;
        QWidget* parent = qobject_cast<QWidget*>(context.data());
        if (!parent) {
            if (auto* menu = qobject_cast<QMenu*>(action->parent()))
                parent = menu->parentWidget() ? menu->parentWidget()->window() : nullptr;
        }
        auto* dialog = new SelectProcessDialog(selectedProcesses(*trace), context, apply, parent);
        dialog->setAttribute(Qt::WA_DeleteOnClose);
        dialog->open();
    });
}

} // namespace

QAction* addSelectProcessAction(TraceDb* traceDb, QMenu* menu, int current, const QPointer<QObject>& context,
    const std::function<void(int)>& apply, bool withFilters, const QString& title)
{
    if (!traceDb || !menu)
        return nullptr;
    const QString menuTitle = title.isEmpty() ? processMenuText("Set Process") : title;
    const std::uint64_t selected = traceDb->processSelectionFor(-1).size();

    if (!withFilters && selected > maxProcessesInMenu) {
        QAction* entry = menu->addAction(menuTitle + QStringLiteral("..."));
        connectDialog(entry, traceDb, context, apply);
        return entry;
    }

    auto* submenu = new QMenu(menuTitle, menu);
    auto* group = new QActionGroup(submenu);
    group->setExclusive(true);
    if (withFilters) {
        addChoice(submenu, group, processMenuText("Apply Global Process Filter"), -1, current, context, apply);
        const int filterCount = static_cast<int>(traceDb->impl()->processFilters().size());
        for (int k = 0; k < filterCount; ++k) {
            const int id = -2 - k;
            addChoice(submenu, group, traceDb->impl()->locationOrFilterName(id), id, current, context, apply);
        }
        submenu->addSeparator();
    }
    if (selected > maxProcessesInMenu) {
        QAction* single = submenu->addAction(processMenuText("Single Process..."));
        single->setCheckable(true);
        single->setChecked(current >= 0);
        group->addAction(single);
        connectDialog(single, traceDb, context, apply);
    } else {
        const std::vector<std::pair<QString, int>> processes = selectedProcesses(*traceDb);
        for (const auto& [name, id] : processes)
            addChoice(submenu, group, name, id, current, context, apply);
        if (processes.empty())
            submenu->addAction(processMenuText("No Process Selected"))->setEnabled(false);
    }
    menu->addMenu(submenu);
    return submenu->menuAction();
}
