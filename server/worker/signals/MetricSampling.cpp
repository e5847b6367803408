#include "worker/signals/MetricSampling.h"

#include "worker/signals/Signal.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <stdexcept>

namespace {

constexpr double largest = std::numeric_limits<double>::max();

void countValue(MetricHistogramBins& histogram, double v)
{
    if (std::isnan(v) || v < histogram.minimum || v > histogram.maximum)
        return;
    const std::size_t n = histogram.bins.size();
    double index = static_cast<double>(n) - 1.0;
    if (v != histogram.maximum) {
        // Halved, so that a range as wide as all doubles does not overflow.
        const double offset = v / 2.0 - histogram.minimum / 2.0;
        const double width = histogram.maximum / 2.0 - histogram.minimum / 2.0;
        index = std::trunc(offset / width * static_cast<double>(n));
    }
    if (!(index >= 0.0) || !(index < static_cast<double>(n)))
        throw std::logic_error("Calculated index out of range even though the value was range-checked!");
    ++histogram.bins[static_cast<std::size_t>(index)];
}

// The end of the current event's segment: the next event, or for the last
// event of a signal that does not keep growing its own time (no duration).
double segmentEnd(Signal& signal, bool nonDecreasing)
{
    const double next = signal.nextTime();
    if (!std::isfinite(next) && !nonDecreasing)
        return signal.currentTime();
    return next;
}

} // namespace

void accumulateHistogram(Signal& signal, MetricHistogramBins* histogram, double start, double end)
{
    if (histogram == nullptr || !(start <= end))
        return;
    signal.seek(start);
    countValue(*histogram, signal.valueAt(0.0));
    for (double next = signal.nextTime(); next <= end && std::isfinite(next); next = signal.nextTime()) {
        signal.advance();
        countValue(*histogram, signal.valueAt(0.0));
    }
}

Ctp::MetricTimeline::Timeline sampleTimeline(
    Signal& signal, std::uint32_t pixelCount, bool withSampleDetails, double start, double end)
{
    Ctp::MetricTimeline::Timeline timeline;
    // Computed once: flags walk the whole tree.
    const Signal::Flags flags = signal.flags();
    timeline.properties = flags;
    if (pixelCount == 0 || !(start <= end))
        return timeline;
    const bool nonDecreasing = (flags & Signal::FlagNonDecreasing) != 0;
    const bool valuesAtIntervalEnd = (flags & Signal::FlagModeMask) == Signal::ModeIntervalEnd;
    timeline.pixels.resize(pixelCount);
    signal.seek(start);
    if (withSampleDetails)
        timeline.previousSample = { signal.currentTime(), signal.valueAt(0.0) };

    const double width = (end - start) / pixelCount;
    for (std::uint32_t i = 0; i < pixelCount; ++i) {
        const bool lastBin = i + 1 == pixelCount;
        const double binStart = start + i * width;
        const double binEnd = lastBin ? end : start + (i + 1) * width;
        if (binEnd < signal.currentTime())
            continue;
        Ctp::MetricTimeline::Pixel& pixel = timeline.pixels[i];
        double covered = 0.0;
        double integral = 0.0;
        double minimum = largest;
        double maximum = -largest;
        std::uint64_t segments = 0;
        double earliest = Signal::infinity;
        double latest = -Signal::infinity;
        while (true) {
            const double current = signal.currentTime();
            const double next = segmentEnd(signal, nonDecreasing);
            const double value = signal.valueAt(0.0);
            const double from = std::max(binStart, current);
            const double to = std::min(binEnd, next);
            const double a = heldValueAt(signal, from);
            const double b = heldValueAt(signal, to);
            const bool beforeBin = a == b && binStart > current && next < binStart;
            if (!std::isnan(a) && !std::isnan(b) && !std::isnan(value) && !beforeBin) {
                const double length = to - from;
                covered += length;
                integral += length * (a == b ? a : (a + b) / 2.0);
                minimum = std::min({ minimum, a, b });
                maximum = std::max({ maximum, a, b });
                ++segments;
            }
            if (beforeBin && !withSampleDetails) {
                // A segment before the bin: step on at once.
                if (!std::isfinite(signal.nextTime()))
                    break;
                signal.advance();
                continue;
            }
            if (withSampleDetails) {
                const double eventTime = valuesAtIntervalEnd ? signal.nextTime() : current;
                const bool inBin = eventTime >= binStart && (lastBin ? eventTime <= binEnd : eventTime < binEnd);
                if (inBin && (eventTime > 0.0 || !std::isnan(value))) {
                    earliest = std::min(earliest, eventTime);
                    latest = std::max(latest, eventTime);
                }
                if (inBin && !std::isnan(value)) {
                    pixel.ss.minimum = std::min(pixel.ss.minimum, value);
                    pixel.ss.maximum = std::max(pixel.ss.maximum, value);
                    pixel.ss.sum += value;
                    ++pixel.ss.count;
                }
            }
            if (next < binStart)
                break;
            const double upcoming = signal.nextTime();
            const bool goesOn = lastBin ? upcoming <= end : upcoming < binEnd;
            if (!goesOn || !std::isfinite(upcoming))
                break;
            signal.advance();
        }
        const double next = segmentEnd(signal, nonDecreasing);
        // An instant's worth of segments takes the current event's value;
        // when that is undefined the bin has no value rather than a NaN
        // average that would spoil every merge.
        const double average = covered > 0.0 ? integral / covered : signal.valueAt(0.0);
        if (segments > 0 && binStart <= next && !std::isnan(integral) && !std::isnan(average)) {
            pixel.is.minimum = minimum;
            pixel.is.maximum = maximum;
            pixel.is.count = 1;
            pixel.is.sum = average;
            pixel.maxS = maximum;
        }
        if (withSampleDetails) {
            pixel.s0 = earliest;
            pixel.s1 = latest;
        }
    }
    if (withSampleDetails) {
        timeline.nextSample.time = signal.nextTime();
        if (std::isfinite(timeline.nextSample.time)) {
            signal.advance();
            timeline.nextSample.value = signal.valueAt(0.0);
        }
    }
    return timeline;
}
