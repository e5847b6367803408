#include "serialization/MetricTimelineMessages.h"

#include <algorithm>
#include <limits>
#include <stdexcept>

namespace Ctp::MetricTimeline {

ORVANE_DEFINE_MAP_HOOKS(Sample)
ORVANE_DEFINE_MAP_HOOKS(ClientRequest)
ORVANE_DEFINE_MAP_WRITER(Timeline)

void Timeline::msgpack_unpack(const msgpack::object& o)
{
    ::serialization::unpackRecord(o, *this);
    if (!positions.empty() && positions.size() != pixels.size())
        throw std::invalid_argument("Requiring exactly one count per value!");
}

void mergePixel(Pixel& target, const Pixel& source)
{
    ValueStatistics& is = target.is;
    const ValueStatistics& other = source.is;
    if (is.count == 0) {
        target.minL = source.minL;
        target.maxL = source.maxL;
        is = other;
    } else if (other.count != 0) {
        if (other.minimum < is.minimum) {
            target.minL = source.minL;
            is.minimum = other.minimum;
        } else if (other.minimum == is.minimum) {
            target.minL.insert(source.minL);
        }
        if (other.maximum > is.maximum) {
            target.maxL = source.maxL;
            is.maximum = other.maximum;
        } else if (other.maximum == is.maximum) {
            target.maxL.insert(source.maxL);
        }
        is.sum += other.sum;
        is.count += other.count;
    }
    target.ss.minimum = std::min(target.ss.minimum, source.ss.minimum);
    target.ss.maximum = std::max(target.ss.maximum, source.ss.maximum);
    target.ss.sum += source.ss.sum;
    target.ss.count += source.ss.count;
    target.s0 = std::min(target.s0, source.s0);
    target.s1 = std::max(target.s1, source.s1);
    target.maxS += source.maxS;
}

void Timeline::merge(const Timeline& other)
{
    if (other.pixels.empty())
        return;
    if (pixels.empty()) {
        *this = other;
        return;
    }
    if (pixels.size() != other.pixels.size() || !positions.empty() || !other.positions.empty())
        throw std::logic_error("Can't merge timelines of differing length!");
    for (std::size_t i = 0; i < pixels.size(); ++i)
        mergePixel(pixels[i], other.pixels[i]);
}

void Timeline::compressRuns()
{
    if (!positions.empty() || pixels.empty())
        return;
    std::vector<Pixel> runs;
    for (Pixel& pixel : pixels) {
        if (!runs.empty() && runs.back() == pixel && positions.back() < std::numeric_limits<std::uint32_t>::max()) {
            ++positions.back();
            continue;
        }
        runs.push_back(std::move(pixel));
        positions.push_back(1);
    }
    pixels = std::move(runs);
}

std::uint64_t Timeline::columnCount() const
{
    if (positions.empty())
        return pixels.size();
    std::uint64_t columns = 0;
    for (const std::uint32_t run : positions)
        columns += run;
    return columns;
}

bool Timeline::coversWidth(std::uint32_t width) const
{
    if (!positions.empty()) {
        if (positions.size() != pixels.size())
            return false;
        for (const std::uint32_t run : positions)
            if (run == 0)
                return false;
    }
    return columnCount() == width;
}

} // namespace Ctp::MetricTimeline

namespace Stp::MetricTimeline {

ORVANE_DEFINE_ARRAY_HOOKS(BossRequest)
ORVANE_DEFINE_MAP_HOOKS(WorkerReply)

} // namespace Stp::MetricTimeline
