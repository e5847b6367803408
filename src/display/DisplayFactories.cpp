#include "display/DisplayFactories.h"

#include "display/CallTreeDisplay/CallTreeSettings.h"
#include "display/IoSummaryTimelineDisplay/IoSummaryTimelineSettings.h"
#include "display/LogoDisplay/OrvaneWidget.h"
#include "display/MessageSummaryTimelineDisplay/MessageSummaryTimelineSettings.h"
#include "display/ProcessSummaryDisplay/ProcessSummarySettings.h"
#include "display/ProcessTimelineDisplay/ProcessTimelineDisplaySettings.h"
#include "display/TimeScaleDisplay/TimeScaleDisplaySettings.h"
#include "display/ZoomDisplay/ZoomDisplaySettings.h"
#include "display/shared/DisplayCatalogue.h"

#include "settings/DummyDisplaySettings.h"

#include <memory>

namespace {

// A kind whose settings exist and whose main widget does not yet.
template <typename Settings> DisplayFactory settingsOnly()
{
    return { [] { return std::make_unique<Settings>(); }, {} };
}

} // namespace

void installDisplayFactories(DisplayCatalogue& catalogue)
{
    catalogue.setFactory(QStringLiteral("CallTreeDisplay"), settingsOnly<CallTreeSettings>());
    catalogue.setFactory(QStringLiteral("IoSummaryTimelineDisplay"), settingsOnly<IoSummaryTimelineSettings>());
    catalogue.setFactory(
        QStringLiteral("MessageSummaryTimelineDisplay"), settingsOnly<MessageSummaryTimelineSettings>());
    catalogue.setFactory(QStringLiteral("ProcessSummaryDisplay"), settingsOnly<ProcessSummarySettings>());
    catalogue.setFactory(QStringLiteral("ProcessTimelineDisplay"), settingsOnly<ProcessTimelineDisplaySettings>());
    catalogue.setFactory(QStringLiteral("TimeScaleDisplay"), settingsOnly<TimeScaleDisplaySettings>());
    catalogue.setFactory(QStringLiteral("ZoomDisplay"), settingsOnly<ZoomDisplaySettings>());
    catalogue.setFactory(QStringLiteral("OrvaneDisplay"),
        { [] { return std::make_unique<DummyDisplaySettings>(); },
            [](DisplaySettings& settings) -> DisplayWidget* { return new OrvaneWidget(settings); } });
}
