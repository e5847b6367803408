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

void addCounterSample(CounterStore& store, const UniFmtTypes::CounterSample& sample)
{
    if (store.m_excluded.contains(sample.counter))
        return;
    auto found = store.m_counters.find(sample.counter);
    if (found == store.m_counters.end())
        return;
    CounterStore::Counter& counter = found->second;
    CounterStore::Series& series = counter.series[sample.location];
    double value = sample.value;
    const double time = sample.time;
    if (!sample.absolute) {
        if (!series.empty())
            value += series.back().value;
    } else if (counter.timing == 0 && counter.accumulated == 0) {
        if (series.empty()) {
            if (time != 0.0)
                series.push_back({ 0.0, value });
        } else {
            series.back().value = value;
        }
    }
    series.push_back({ time, value });
    if (!store.m_hasSamples) {
        store.m_minimumTime = time;
        store.m_maximumTime = time;
        store.m_hasSamples = true;
    } else {
        store.m_minimumTime = std::min(store.m_minimumTime, time);
        store.m_maximumTime = std::max(store.m_maximumTime, time);
    }
    ++store.m_sampleCount;
}

} // namespace Worker
