#pragma once

#include "display/shared/SummaryTimelineBaseSettings.h"

#include <utility>

// The message summary timeline: the plotted metric, the grouping, RMA
// atomics and the sending and receiving processes. The metric and grouping
// are the message summary's enumerations; until that display defines them,
// their keys hold the stored numbers.
class MessageSummaryTimelineSettings : public SummaryTimelineBaseSettings {
    Q_OBJECT

public:
    // A process or process filter: its id (-1 for none) and its name.
    using Selection = std::pair<int, QString>;

    MessageSummaryTimelineSettings();

    QString title() const override;
    QString displayId() const override;
    QVariantHash defaultDisplayState() const override;

    Key<int> metric;
    Key<int> grouping;
    Key<bool> includeRMA;
    Key<Selection> sender;
    Key<Selection> receiver;
};
