#include "view/TimelineContainerInterface.h"

#include "view/DisplayClassName.h"
#include "view/DisplayLayout.h"

#include "display/shared/DisplayPluginInterface.h"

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
