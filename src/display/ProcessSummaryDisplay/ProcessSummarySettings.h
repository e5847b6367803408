#pragma once

#include "settings/DisplaySettings.h"
#include "settings/EventMode.h"

#include <QList>

#include <utility>

// The process summary: the profiled metric, the clustering of similar
// processes, the chart and the order of the profiles.
class ProcessSummarySettings : public DisplaySettings {
    Q_OBJECT

public:
    enum Metric : int {
        AccumulatedInclusiveTime = 0,
        AccumulatedExclusiveTime = 1,
        NumberOfInvocations = 2,
        NumberOfHits = 3,
    };
    enum EventCategory : int {
        Function = 0,
        FunctionGroup = 1,
    };
    enum ChartMode : int {
        Histogram = 0,
        Kiviat = 1,
        ParallelCoordinates = 2,
    };
    enum Sorting : int {
        ByProcess = 0,
        ByClustersAscending = 1,
        ByClustersDescending = 2,
        ByValueAscending = 3,
        ByValueDescending = 4,
    };
    // A process or process filter: its id (-1 for none) and its name.
    using Selection = std::pair<int, QString>;

    ProcessSummarySettings();

    QString title() const override;
    QString displayId() const override;
    QVariantHash defaultDisplayState() const override;

    Key<Metric> metric;
    Key<EventCategory> eventCategory;
    Key<bool> autoCalcNumOfClusters;
    Key<bool> clusteringEnabled;
    // Used when the number is not chosen automatically.
    Key<int> numberOfClusters;
    Key<int> numberOfFunctions;
    // Ids of the functions left out of the profiles.
    Key<QList<int>> omittedFunctions;
    Key<bool> showCaption;
    Key<ChartMode> mode;
    Key<EventMode> eventMode;
    Key<int> legendWidth;
    Key<Selection> locationOrFilter;
    Key<bool> showPoints;
    Key<Sorting> sorting;
};
