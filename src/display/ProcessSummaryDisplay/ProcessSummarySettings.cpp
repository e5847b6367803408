#include "display/ProcessSummaryDisplay/ProcessSummarySettings.h"

#include <limits>

namespace {

constexpr int unbounded = std::numeric_limits<int>::max();

} // namespace

ProcessSummarySettings::ProcessSummarySettings()
    : metric(registerKey<Metric>("metric", AccumulatedExclusiveTime, within(AccumulatedInclusiveTime, NumberOfHits)))
    , eventCategory(registerKey<EventCategory>("eventCategory", Function, within(Function, FunctionGroup)))
    , autoCalcNumOfClusters(registerKey<bool>("autoCalcNumOfClusters", true))
    , clusteringEnabled(registerKey<bool>("clusteringEnabled", true))
    , numberOfClusters(registerKey<int>("numberOfClusters", 1, within(1, unbounded)))
    , numberOfFunctions(registerKey<int>("numberOfFunctions", 10, within(0, unbounded)))
    , omittedFunctions(registerKey<QList<int>>("omittedFunctions", {}))
    , showCaption(registerKey<bool>("showCaption", true))
    , mode(registerKey<ChartMode>("mode", Histogram, within(Histogram, ParallelCoordinates)))
    , eventMode(
          registerKey<EventMode>("eventMode", EventMode::ApplyGlobal, within(EventMode::ApplyGlobal, EventMode::Both)))
    , legendWidth(registerKey<int>("legendWidth", 0, within(0, unbounded)))
    , locationOrFilter(registerKey<Selection>("locationOrFilter", { -1, QString() }))
    , showPoints(registerKey<bool>("showPoints", true))
    , sorting(registerKey<Sorting>("sorting", ByClustersDescending, within(ByProcess, ByValueDescending)))
{
}

QString ProcessSummarySettings::title() const
{
    return tr("Process Summary");
}

QString ProcessSummarySettings::displayId() const
{
    return QStringLiteral("ProcessSummary");
}

QVariantHash ProcessSummarySettings::defaultDisplayState() const
{
    return freshState<ProcessSummarySettings>();
}
