#pragma once

#include "settings/DisplaySettings.h"

// The keys that the I/O and message summary timelines share: the order of
// the stacked series and how the chart is drawn. Registered first by both.
class SummaryTimelineBaseSettings : public DisplaySettings {
    Q_OBJECT

public:
    enum SortColumn : int {
        ByName = -1,
        ByValue = 0,
    };

    SummaryTimelineBaseSettings();

    Key<SortColumn> sortColumn;
    Key<Qt::SortOrder> sortOrder;
    Key<bool> showStatusLine;
    Key<bool> drawLines;
    // Width of one time step in pixels; the menu offers 1, 2, 4, 8 and 16.
    Key<unsigned int> stepSize;
    Key<bool> interpolation;
};
