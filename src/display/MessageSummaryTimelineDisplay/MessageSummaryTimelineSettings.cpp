#include "display/MessageSummaryTimelineDisplay/MessageSummaryTimelineSettings.h"

MessageSummaryTimelineSettings::MessageSummaryTimelineSettings()
    : metric(registerKey<int>("metric", 1))
    , grouping(registerKey<int>("grouping", 0))
    , includeRMA(registerKey<bool>("includeRMA", false))
    , sender(registerKey<Selection>("sender", { -1, QString() }))
    , receiver(registerKey<Selection>("receiver", { -1, QString() }))
{
}

QString MessageSummaryTimelineSettings::title() const
{
    return tr("Message Summary Timeline");
}

QString MessageSummaryTimelineSettings::displayId() const
{
    return QStringLiteral("MessageSummaryTimeline");
}

QVariantHash MessageSummaryTimelineSettings::defaultDisplayState() const
{
    return freshState<MessageSummaryTimelineSettings>();
}
