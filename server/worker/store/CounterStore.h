#pragma once

#include "worker/store/UniFmtTypes.h"

#include "utils/CompressedSet.h"

#include <cstdint>
#include <optional>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

namespace Worker {

// The counter values of one worker session: for every counter the step
// curve of each location (or process, group) on which it is sampled.
// Written while the samples of a load are filed, read afterwards; no lock.
class CounterStore {
public:
    struct Point {
        double time = 0.0;
        double value = 0.0;
        friend bool operator==(const Point&, const Point&) = default;
    };
    using Series = std::vector<Point>;
    struct Counter {
        std::int32_t group = -1;
        std::string name;
        std::string unit;
        // 1 when the values are running totals.
        std::int32_t accumulated = 0;
        // 0: a value holds for the interval that ends at its sample; 1: for
        // the one that starts there; 2: at its point in time.
        std::int32_t timing = 0;
        std::unordered_map<std::int32_t, Series> series;
    };

    // A counter defined again keeps its series and takes the new properties.
    void defineCounter(std::int32_t id, std::int32_t group, std::string name, std::string unit,
        std::int32_t accumulated, std::int32_t timing);
    // Counters whose samples are not stored (the load's "CounterFilter").
    void setExcluded(CompressedSet<int> excluded) { m_excluded = std::move(excluded); }
    const CompressedSet<int>& excluded() const { return m_excluded; }
    // Forgets every sample; the definitions stay.
    void clearSamples();

    const std::unordered_map<std::int32_t, Counter>& counters() const { return m_counters; }
    const Counter* counter(std::int32_t id) const;
    std::uint64_t sampleCount() const { return m_sampleCount; }
    // Earliest and latest stored sample; empty without samples.
    std::optional<std::pair<double, double>> timeRange() const;

private:
    friend void addCounterSample(CounterStore& store, const UniFmtTypes::CounterSample& sample);
    friend void addCounterSeries(CounterStore& store, std::int32_t counter, std::int32_t location, Series samples,
        const std::vector<bool>& relative);

    // The counter that takes samples of id; nullptr when it is excluded or
    // undefined.
    Counter* receivingCounter(std::int32_t id);
    void noteSampleTime(double time);

    std::unordered_map<std::int32_t, Counter> m_counters;
    CompressedSet<int> m_excluded;
    std::uint64_t m_sampleCount = 0;
    double m_minimumTime = 0.0;
    double m_maximumTime = 0.0;
    bool m_hasSamples = false;
};

// Stores one sample as a point of its counter's curve at the sample's
// location: a relative sample adds to the previous value; an absolute value
// of a counter that holds up to its sample (and is no running total) also
// covers the time back to the previous sample, or to 0 for the first.
// Samples of excluded or undefined counters are dropped.
void addCounterSample(CounterStore& store, const UniFmtTypes::CounterSample& sample);

// The same for a whole series of a counter at one location in time order,
// given as points holding each sample's own value, and relative[i] set for a
// relative sample i: the points are turned into the curve where they lie, so
// that a long series costs no second copy.
void addCounterSeries(CounterStore& store, std::int32_t counter, std::int32_t location, CounterStore::Series samples,
    const std::vector<bool>& relative);

} // namespace Worker
