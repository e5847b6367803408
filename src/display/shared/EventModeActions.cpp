#include "display/shared/EventModeActions.h"

#include "display/shared/MenuHelpers.h"
#include "query/SessionQueries.h"

#include <QMenu>
#include <QPushButton>
#include <QToolButton>

bool reportsEventsAndSamples(const OpenTraceData& openTraceData)
{
    TraceFeatureFlags features;
    features.setTraceFeatures(openTraceData.traceFeatures);
    return features.second && features.third;
}

namespace {

void attachMenu(QWidget* parent, QMenu* menu)
{
    if (auto* parentMenu = qobject_cast<QMenu*>(parent))
        parentMenu->addMenu(menu);
    else if (auto* toolButton = qobject_cast<QToolButton*>(parent))
        toolButton->setMenu(menu);
    else if (auto* pushButton = qobject_cast<QPushButton*>(parent))
        pushButton->setMenu(menu);
}

} // namespace

QMenu* addEventModeActions(QWidget* parent, const std::function<GeneralSettings::EventMode()>& currentMode,
    const OpenTraceData* openTraceData, const QPointer<QUndoStack>& undoStack,
    const std::function<void(GeneralSettings::EventMode)>& setMode, bool offerGlobal)
{
    if (!parent || !setMode)
        return nullptr;
    if (openTraceData && !reportsEventsAndSamples(*openTraceData))
        return nullptr;
    auto* menu = new QMenu(QObject::tr("Set Event Mode"), parent);
    attachMenu(parent, menu);
    // Plain ints travel in the undo commands and the actions' data.
    const std::vector<int> modes { GeneralSettings::ApplyGlobal, GeneralSettings::Events, GeneralSettings::Samples,
        GeneralSettings::Both };
    const std::map<int, QAction*> actions = addUndoableExclusiveActions<int, int>(
        menu, modes, [currentMode] { return currentMode ? static_cast<int>(currentMode()) : 0; },
        [setMode](int mode) { setMode(static_cast<GeneralSettings::EventMode>(mode)); }, false,
        [](int mode) { return GeneralSettings::eventModeName(static_cast<GeneralSettings::EventMode>(mode)); },
        undoStack);
    menu->insertSeparator(actions.at(GeneralSettings::Events));
    actions.at(GeneralSettings::ApplyGlobal)->setVisible(offerGlobal);
    for (const auto& [mode, action] : actions)
        action->setIcon(GeneralSettings::eventModeIcon(static_cast<GeneralSettings::EventMode>(mode)));
    return menu;
}
