#include "display/shared/SummaryTimelineBaseSettings.h"

namespace {

// A wider step than any screen is wide is as wrong as none.
constexpr unsigned int widestStep = 4096;

} // namespace

SummaryTimelineBaseSettings::SummaryTimelineBaseSettings()
    : sortColumn(registerKey<SortColumn>("sortColumn", ByValue, within(ByName, ByValue)))
    , sortOrder(
          registerKey<Qt::SortOrder>("sortOrder", Qt::DescendingOrder, within(Qt::AscendingOrder, Qt::DescendingOrder)))
    , showStatusLine(registerKey<bool>("showStatusLine", true))
    , drawLines(registerKey<bool>("drawLines", true))
    , stepSize(registerKey<unsigned int>("stepSize", 8, within(1u, widestStep)))
    , interpolation(registerKey<bool>("interpolation", false))
{
}
