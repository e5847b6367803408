#include "display/shared/EventModeActions.h"

#include "display/shared/MenuHelpers.h"
#include "query/SessionQueries.h"

#include <QMenu>

bool reportsEventsAndSamples(const OpenTraceData& openTraceData)
{
    TraceFeatureFlags features;
    features.setTraceFeatures(openTraceData.traceFeatures);
    return features.second && features.third;
}

QMenu* addEventModeActions(QWidget* parent, const std::function<GeneralSettings::EventMode()>& currentMode,
    const OpenTraceData* openTraceData, const QPointer<QUndoStack>& undoStack,
    const std::function<void(GeneralSettings::EventMode)>& setMode)
{
    if (openTraceData && !reportsEventsAndSamples(*openTraceData))
        return nullptr;
    auto* menu = new QMenu(QObject::tr("Set Event Mode"), parent);
    // Plain ints travel in the undo commands and the actions' data.
    const std::vector<int> modes { GeneralSettings::Events, GeneralSettings::Samples, GeneralSettings::Both };
    const std::map<int, QAction*> actions = addUndoableExclusiveActions<int, int>(
        menu, modes, [currentMode] { return static_cast<int>(currentMode()); },
        [setMode](int mode) { setMode(static_cast<GeneralSettings::EventMode>(mode)); }, false,
        [](int mode) { return GeneralSettings::eventModeName(static_cast<GeneralSettings::EventMode>(mode)); },
        undoStack);
    for (const auto& [mode, action] : actions)
        action->setIcon(GeneralSettings::eventModeIcon(static_cast<GeneralSettings::EventMode>(mode)));
    return menu;
}
