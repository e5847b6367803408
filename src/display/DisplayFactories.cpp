#include "display/DisplayFactories.h"

#include "display/CallTreeDisplay/CallTreeSettings.h"
#include "display/IoSummaryTimelineDisplay/IoSummaryTimelineSettings.h"
#include "display/LegendDisplay/LegendDisplay.h"
#include "display/LogoDisplay/OrvaneWidget.h"
#include "display/MessageSummaryTimelineDisplay/MessageSummaryTimelineSettings.h"
#include "display/ProcessSummaryDisplay/ProcessSummarySettings.h"
#include "display/ProcessTimelineDisplay/ProcessTimelineDisplaySettings.h"
#include "display/TimeScaleDisplay/TimeScaleDisplaySettings.h"
#include "display/TimeScaleDisplay/TimeScaleMainWidget.h"
#include "display/ZoomDisplay/ZoomDisplaySettings.h"
#include "display/ZoomDisplay/ZoomMainWidget.h"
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
    catalogue.setFactory(QStringLiteral("TimeScaleDisplay"),
        { [] { return std::make_unique<TimeScaleDisplaySettings>(); },
            [](DisplaySettings& settings) -> DisplayWidget* {
                auto* own = dynamic_cast<TimeScaleDisplaySettings*>(&settings);
                return own ? new TimeScaleMainWidget(*own) : nullptr;
            } });
    catalogue.setFactory(QStringLiteral("ZoomDisplay"),
        { [] { return std::make_unique<ZoomDisplaySettings>(); },
            [](DisplaySettings& settings) { return new ZoomMainWidget(settings, false); } });
    catalogue.setFactory(QStringLiteral("LegendDisplay"), LegendDisplay::factory());
    catalogue.setFactory(QStringLiteral("OrvaneDisplay"),
        { [] { return std::make_unique<DummyDisplaySettings>(); },
            [](DisplaySettings& settings) -> DisplayWidget* { return new OrvaneWidget(settings); } });
}
