#include "serialization/MetricMessages.h"

#include <bit>
#include <cmath>

namespace Ctp::MetricTimeline {

std::vector<Pixel> combineValueCounts(const std::vector<Pixel>& values, const std::vector<std::uint32_t>& counts)
{
    return ::serialization::expandRuns(values, counts);
}

} // namespace Ctp::MetricTimeline

namespace Ctp::ReducedMetricTimeline {

ORVANE_DEFINE_MAP_HOOKS(ClientRequest)
ORVANE_DEFINE_MAP_HOOKS(Timeline)

bool isKnownReduction(std::uint32_t reduction)
{
    return reduction == MINIMUM || reduction == MAXIMUM || reduction == AVERAGE || reduction == SUM;
}

double reduce(const ValueStatistics& statistics, std::uint32_t reduction)
{
    if (statistics.count == 0)
        return std::numeric_limits<double>::quiet_NaN();
    switch (reduction) {
    case MINIMUM:
        return statistics.minimum;
    case MAXIMUM:
        return statistics.maximum;
    case AVERAGE:
        return statistics.sum / static_cast<double>(statistics.count);
    case SUM:
        return statistics.sum;
    default:
        throw std::invalid_argument("Unknown reduction operation specified!");
    }
}

bool operator==(const Timeline& a, const Timeline& b)
{
    if (a.positions != b.positions || a.properties != b.properties || a.values.size() != b.values.size())
        return false;
    for (std::size_t i = 0; i < a.values.size(); ++i) {
        if (std::bit_cast<std::uint64_t>(a.values[i]) != std::bit_cast<std::uint64_t>(b.values[i]))
            return false;
    }
    return true;
}

std::vector<double> expandValueCounts(const std::vector<double>& values, const std::vector<std::uint32_t>& counts)
{
    return ::serialization::expandRuns(values, counts);
}

std::vector<std::uint32_t> compressValueRuns(std::vector<double>& values)
{
    return ::serialization::compressRuns(values);
}

} // namespace Ctp::ReducedMetricTimeline

template struct Ctp::BaseHierarchicTimeline::ServerReply<Ctp::MetricTimeline::Timeline,
    Ctp::MetricTimeline::ClientRequest>;
template struct Ctp::BaseHierarchicTimeline::ServerReply<Ctp::ReducedMetricTimeline::Timeline,
    Ctp::ReducedMetricTimeline::ClientRequest>;
