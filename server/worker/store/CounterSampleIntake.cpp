#include "worker/store/CounterSampleIntake.h"

#include <algorithm>
#include <numeric>
#include <tuple>
#include <utility>

namespace Worker {

namespace {

// Locations and counters are numbered densely by the readers; ids beyond
// these are looked up in a map rather than sizing a table by them.
constexpr std::int32_t denseLocations = 1 << 20;
constexpr std::int32_t denseCounters = 1 << 12;

constexpr std::size_t smallSeriesBytes = std::size_t { 1 } << 20;

std::uint64_t seriesKey(std::int32_t location, std::int32_t counter)
{
    return (std::uint64_t { static_cast<std::uint32_t>(location) } << 32) | static_cast<std::uint32_t>(counter);
}

} // namespace

std::size_t CounterSampleIntake::addSeries(std::int32_t location, std::int32_t counter)
{
    Series& series = m_series.emplace_back();
    series.location = location;
    series.counter = counter;
    return m_series.size() - 1;
}

CounterSampleIntake::Series& CounterSampleIntake::seriesOf(std::int32_t location, std::int32_t counter)
{
    if (location >= 0 && location < denseLocations && counter >= 0 && counter < denseCounters) {
        const auto row = static_cast<std::size_t>(location);
        const auto column = static_cast<std::size_t>(counter);
        if (row >= m_denseIndex.size())
            m_denseIndex.resize(row + 1);
        std::vector<std::uint32_t>& counters = m_denseIndex[row];
        if (column >= counters.size())
            counters.resize(column + 1, 0);
        if (counters[column] == 0)
            counters[column] = static_cast<std::uint32_t>(addSeries(location, counter) + 1);
        return m_series[counters[column] - 1];
    }
    const auto [entry, added] = m_sparseIndex.try_emplace(seriesKey(location, counter), m_series.size());
    if (added)
        addSeries(location, counter);
    return m_series[entry->second];
}

void CounterSampleIntake::add(const UniFmtTypes::CounterSample& sample)
{
    Series& series = seriesOf(sample.location, sample.counter);
    series.points.push_back({ sample.time, sample.value });
    series.relative.push_back(!sample.absolute);
    ++m_sampleCount;
}

bool CounterSampleIntake::Series::inOrder() const
{
    const auto key = [this](std::size_t i) { return std::make_tuple(points[i].time, points[i].value, !relative[i]); };
    for (std::size_t i = 1; i < points.size(); ++i) {
        if (key(i) < key(i - 1))
            return false;
    }
    return true;
}

void CounterSampleIntake::Series::sort()
{
    std::vector<std::size_t> order(points.size());
    std::iota(order.begin(), order.end(), std::size_t { 0 });
    std::stable_sort(order.begin(), order.end(), [this](std::size_t a, std::size_t b) {
        return std::make_tuple(points[a].time, points[a].value, !relative[a])
            < std::make_tuple(points[b].time, points[b].value, !relative[b]);
    });
    CounterStore::Series sortedPoints;
    sortedPoints.reserve(points.size());
    std::vector<bool> sortedRelative;
    sortedRelative.reserve(points.size());
    for (const std::size_t from : order) {
        sortedPoints.push_back(points[from]);
        sortedRelative.push_back(relative[from]);
    }
    points = std::move(sortedPoints);
    relative = std::move(sortedRelative);
}

void CounterSampleIntake::fileInto(CounterStore& store)
{
    std::vector<std::size_t> order(m_series.size());
    std::iota(order.begin(), order.end(), std::size_t { 0 });
    const bool inOrder = std::all_of(m_series.begin(), m_series.end(), [](const Series& s) { return s.inOrder(); });
    if (!inOrder) {
        // Filing the samples in time order sorts every series, and a
        // counter's curves come into being in the order of their first
        // samples.
        for (Series& series : m_series)
            series.sort();
        std::stable_sort(order.begin(), order.end(), [this](std::size_t a, std::size_t b) {
            const Series& x = m_series[a];
            const Series& y = m_series[b];
            return std::make_tuple(x.points.front().time, x.location, x.counter)
                < std::make_tuple(y.points.front().time, y.location, y.counter);
        });
    }
    for (const std::size_t index : order) {
        Series& series = m_series[index];
        // The spare room of a small series lies in heap pages that stay
        // resident; that of a large one is never written and costs nothing,
        // while shrinking it would copy every point once more.
        if (series.points.capacity() * sizeof(CounterStore::Point) < smallSeriesBytes)
            series.points.shrink_to_fit();
        addCounterSeries(store, series.counter, series.location, std::move(series.points), series.relative);
    }
    clear();
}

void CounterSampleIntake::clear()
{
    m_series.clear();
    m_series.shrink_to_fit();
    m_denseIndex.clear();
    m_denseIndex.shrink_to_fit();
    m_sparseIndex.clear();
    m_sampleCount = 0;
}

} // namespace Worker
