#include "boss/merge/MetricTimelineMerge.h"

#include "boss/merge/ElementMerge.h"

#include "worker/statedb/QueryLimits.h"

#include <cmath>
#include <stdexcept>
#include <string>
#include <utility>

namespace Boss::Merge {

namespace {

using Ctp::MetricTimeline::Sample;
using Ctp::MetricTimeline::Timeline;

// Whether source should replace target: a known sample beats a missing
// one; among known ones `better` decides, and equal times go to the
// greater value so that the arrival order never matters.
template <typename Better> bool replaces(const Sample& target, const Sample& source, Better better)
{
    if (std::isnan(source.time))
        return false;
    if (std::isnan(target.time) || better(source.time, target.time))
        return true;
    return source.time == target.time && source.value > target.value;
}

void mergeRows(Timeline& target, Timeline& source)
{
    if (replaces(target.previousSample, source.previousSample, [](double a, double b) { return a > b; }))
        target.previousSample = source.previousSample;
    if (replaces(target.nextSample, source.nextSample, [](double a, double b) { return a < b; }))
        target.nextSample = source.nextSample;

    // Compare the covered columns before expanding either side, and expand
    // no more than a request may ask for.
    if (target.columnCount() != source.columnCount())
        throw std::logic_error("Can't merge timelines of differing length!");
    if (target.columnCount() > QueryLimits::maxTimelineWidth)
        throw std::logic_error("A worker timeline covers more columns than any request may ask for!");
    std::vector<Ctp::MetricTimeline::Pixel> pixels
        = Ctp::MetricTimeline::combineValueCounts(target.pixels, target.positions);
    const std::vector<Ctp::MetricTimeline::Pixel> other
        = Ctp::MetricTimeline::combineValueCounts(source.pixels, source.positions);
    for (std::size_t i = 0; i < pixels.size(); ++i)
        merge(pixels[i], other[i]);
    target.pixels = std::move(pixels);
    target.positions = compressPixels(target);
    target.properties &= source.properties;
}

} // namespace

std::vector<std::uint32_t> compressPixels(Timeline& row)
{
    return ::serialization::compressRuns(row.pixels);
}

void toRunForm(Timeline& row)
{
    if (row.positions.empty())
        row.positions = compressPixels(row);
}

void merge(Stp::MetricTimeline::WorkerReply& target, Stp::MetricTimeline::WorkerReply&& source)
{
    for (auto& [id, row] : target.timelines)
        toRunForm(row);
    for (auto& [id, row] : source.timelines)
        toRunForm(row);
    target.timelines.merge(source.timelines);
    for (auto& [id, row] : source.timelines)
        mergeRows(target.timelines[id], row);
    source.timelines.clear();
}

void checkCoversWidth(const Stp::MetricTimeline::WorkerReply& reply, std::uint32_t width)
{
    for (const auto& [id, row] : reply.timelines) {
        if (!row.coversWidth(width)) {
            throw std::logic_error("The timeline of row " + std::to_string(id) + " does not cover the "
                + std::to_string(width) + " columns requested!");
        }
    }
}

Ctp::MetricTimeline::ServerReply toServerReply(
    Stp::MetricTimeline::WorkerReply&& merged, Ctp::MetricTimeline::ClientRequest&& request)
{
    Ctp::MetricTimeline::ServerReply reply;
    for (auto& [id, row] : merged.timelines)
        toRunForm(row);
    reply.request = std::move(request);
    reply.timelines = std::move(merged.timelines);
    return reply;
}

Ctp::ReducedMetricTimeline::ServerReply reduceTimelines(
    Stp::MetricTimeline::WorkerReply&& merged, const Ctp::ReducedMetricTimeline::ClientRequest& request)
{
    Ctp::ReducedMetricTimeline::ServerReply reply;
    for (auto& [id, row] : merged.timelines) {
        toRunForm(row);
        std::vector<double> runValues;
        runValues.reserve(row.pixels.size());
        for (const Ctp::MetricTimeline::Pixel& pixel : row.pixels)
            runValues.push_back(Ctp::ReducedMetricTimeline::reduce(pixel.is, request.reduction));
        // Neighbouring runs may reduce to the same value: join them.
        Ctp::ReducedMetricTimeline::Timeline reduced;
        reduced.values = Ctp::ReducedMetricTimeline::expandValueCounts(runValues, row.positions);
        reduced.positions = Ctp::ReducedMetricTimeline::compressValueRuns(reduced.values);
        reduced.properties = row.properties;
        reply.timelines.try_emplace(id, std::move(reduced));
    }
    merged.timelines.clear();
    reply.request = request;
    return reply;
}

void mergeHistograms(Stp::MetricHistogram::WorkerReply& first, Stp::MetricHistogram::WorkerReply&& second)
{
    if (second.frequencies.empty())
        return;
    if (first.frequencies.empty()) {
        first.frequencies = std::move(second.frequencies);
        return;
    }
    if (first.frequencies.size() != second.frequencies.size())
        throw std::logic_error("All histograms to merge must have the same number of bins!");
    for (std::size_t i = 0; i < first.frequencies.size(); ++i)
        first.frequencies[i] += second.frequencies[i];
}

} // namespace Boss::Merge
