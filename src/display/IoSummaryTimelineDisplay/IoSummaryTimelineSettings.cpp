#include "display/IoSummaryTimelineDisplay/IoSummaryTimelineSettings.h"

IoSummaryTimelineSettings::IoSummaryTimelineSettings()
    : accessType(registerKey<int>("accessType", 2))
    , selectedType(registerKey<QString>("selectedType", QString()))
    , metric(registerKey<int>("metric", 0))
    , grouping(registerKey<int>("grouping", 0))
    , location(registerKey<QString>("location", QString()))
    , paradigmType(registerKey<int>("paradigmType", 0))
    , paradigm(registerKey<QString>("paradigm", QString()))
{
}

QString IoSummaryTimelineSettings::title() const
{
    return tr("I/O Summary Timeline");
}

QString IoSummaryTimelineSettings::displayId() const
{
    return QStringLiteral("IoSummaryTimeline");
}

QVariantHash IoSummaryTimelineSettings::defaultDisplayState() const
{
    return freshState<IoSummaryTimelineSettings>();
}
