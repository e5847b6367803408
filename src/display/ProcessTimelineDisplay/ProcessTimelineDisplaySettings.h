#pragma once

#include "settings/DisplaySettings.h"
#include "settings/EventMode.h"

// The process timeline: the process shown, what is drawn, the find bar and
// the row height.
class ProcessTimelineDisplaySettings : public DisplaySettings {
    Q_OBJECT

public:
    ProcessTimelineDisplaySettings();

    QString title() const override;
    QString displayId() const override;
    QVariantHash defaultDisplayState() const override;
    // Also takes over the retired "exclusiveSumMode" as the negation of
    // "inclusiveSumMode"; an "inclusiveSumMode" in the state wins.
    void restoreState(const QVariantHash& state) override;

    Key<QString> processName;
    Key<bool> inclusiveSumMode;
    Key<bool> showStates;
    Key<bool> showMessages;
    Key<bool> showIO;
    Key<bool> showMarkers;
    Key<bool> showCaption;
    Key<bool> showFind;
    Key<QString> findName;
    // What the find bar searches: the display's find kinds, by number.
    Key<int> findType;
    // The row height: fill the chart, one text line, or customHeight.
    Key<bool> fitToChart;
    Key<bool> textHeight;
    Key<bool> fitToCustomHeight;
    Key<unsigned int> customHeight;
    Key<EventMode> eventMode;
};
