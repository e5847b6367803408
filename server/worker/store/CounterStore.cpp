#include "worker/store/CounterStore.h"

#include <algorithm>

namespace Worker {

void CounterStore::defineCounter(std::int32_t id, std::int32_t group, std::string name, std::string unit,
    std::int32_t accumulated, std::int32_t timing)
{
    Counter& counter = m_counters[id];
    counter.group = group;
    counter.name = std::move(name);
    counter.unit = std::move(unit);
    counter.accumulated = accumulated;
    counter.timing = timing;
}

void CounterStore::clearSamples()
{
    for (auto& [id, counter] : m_counters)
        counter.series.clear();
    m_sampleCount = 0;
    m_hasSamples = false;
    m_minimumTime = 0.0;
    m_maximumTime = 0.0;
}

const CounterStore::Counter* CounterStore::counter(std::int32_t id) const
{
    auto found = m_counters.find(id);
    return found == m_counters.end() ? nullptr : &found->second;
}

std::optional<std::pair<double, double>> CounterStore::timeRange() const
{
    if (!m_hasSamples)
        return std::nullopt;
    return std::make_pair(m_minimumTime, m_maximumTime);
}

CounterStore::Counter* CounterStore::receivingCounter(std::int32_t id)
{
    if (m_excluded.contains(id))
        return nullptr;
    auto found = m_counters.find(id);
    return found == m_counters.end() ? nullptr : &found->second;
}

void CounterStore::noteSampleTime(double time)
{
    // Folded one sample after the other, so that a NaN counts only as the
    // very first time.
    if (!m_hasSamples) {
        m_minimumTime = time;
        m_maximumTime = time;
        m_hasSamples = true;
    } else {
        m_minimumTime = std::min(m_minimumTime, time);
        m_maximumTime = std::max(m_maximumTime, time);
    }
    ++m_sampleCount;
}

namespace {

// Turns the sample at position i of series, whose points before i are final
// already, into its point. True when a point at time 0 went in before it
// (the sample is at i + 1 then).
bool settlePoint(const CounterStore::Counter& counter, CounterStore::Series& series, std::size_t i, bool absolute)
{
    CounterStore::Point& point = series[i];
    if (!absolute) {
        if (i > 0)
            point.value += series[i - 1].value;
        return false;
    }
    if (counter.timing != 0 || counter.accumulated != 0)
        return false;
    if (i > 0) {
        series[i - 1].value = point.value;
        return false;
    }
    if (point.time == 0.0)
        return false;
    const CounterStore::Point start { 0.0, point.value };
    series.insert(series.begin(), start);
    return true;
}

} // namespace

void addCounterSample(CounterStore& store, const UniFmtTypes::CounterSample& sample)
{
    CounterStore::Counter* counter = store.receivingCounter(sample.counter);
    if (!counter)
        return;
    CounterStore::Series& series = counter->series[sample.location];
    series.push_back({ sample.time, sample.value });
    settlePoint(*counter, series, series.size() - 1, sample.absolute);
    store.noteSampleTime(sample.time);
}

void addCounterSeries(CounterStore& store, std::int32_t counter, std::int32_t location, CounterStore::Series samples,
    const std::vector<bool>& relative)
{
    CounterStore::Counter* target = store.receivingCounter(counter);
    if (!target)
        return;
    CounterStore::Series& series = target->series[location];
    if (!series.empty()) {
        // Appended to a curve that has points already: one by one.
        for (std::size_t i = 0; i < samples.size(); ++i)
            addCounterSample(store, { location, samples[i].time, counter, samples[i].value, !relative[i] });
        return;
    }
    series = std::move(samples);
    std::size_t position = 0;
    for (std::size_t i = 0; i < relative.size(); ++i, ++position) {
        if (settlePoint(*target, series, position, !relative[i]))
            ++position;
        store.noteSampleTime(series[position].time);
    }
}

} // namespace Worker
