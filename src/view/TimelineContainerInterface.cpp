#include "view/TimelineContainerInterface.h"

#include "view/DisplayClassName.h"
#include "view/DisplayLayout.h"
#include "view/DisplayLayoutRestoreContext.h"

#include "display/shared/DisplayPluginInterface.h"
#include "settings/TraceSettings.h"

TimelineContainerInterface* timelineContainerOf(DisplayPluginInterface* display)
{
    return dynamic_cast<TimelineContainerInterface*>(display);
}

DisplayPluginInterface* containerTimeAxis(DisplayPluginInterface* display)
{
    TimelineContainerInterface* container = timelineContainerOf(display);
    if (!container)
        return nullptr;
    for (DisplayPluginInterface* timeline : container->containerLayout().displays()) {
        if (displayClassName(timeline) == QLatin1String("TimeScaleDisplay"))
            return timeline;
    }
    return nullptr;
}

DisplayLayoutRestoreContext layoutRestoreTables(
    const QMap<QString, DisplayPluginInterface*>& prototypes, TraceSettings* settings)
{
    DisplayLayoutRestoreContext tables;
    if (settings)
        tables.displaySettings = settings->storedDisplayStates();
    // Stored layouts may name displays by their legacy names.
    for (auto it = prototypes.cbegin(); it != prototypes.cend(); ++it) {
        if (it.value() && it.key() != QLatin1String("TimelineContainerDisplay"))
            tables.prototypes.insert(it.key(), it.value());
    }
    return tables;
}
