#pragma once

#include "worker/store/CounterStore.h"
#include "worker/store/UniFmtTypes.h"

#include <cstddef>
#include <cstdint>
#include <unordered_map>
#include <vector>

namespace Worker {

// The counter samples a worker owns while a load reads them: kept per series
// (a counter at one location) in arrival order, as compact points, until the
// counter store takes them at the end of reading. Samples from other workers
// arrive later than the worker's own, so a series may need a sort then.
// Filled and emptied by the reading thread.
class CounterSampleIntake {
public:
    void add(const UniFmtTypes::CounterSample& sample);
    std::uint64_t sampleCount() const { return m_sampleCount; }

    // Files every sample into store and leaves the intake empty. The store
    // ends as it would after addCounterSample for each sample in arrival
    // order; or, when some series is out of time order, for each sample in
    // the order of (time, location, counter, value, absolute).
    void fileInto(CounterStore& store);

private:
    struct Series {
        std::int32_t location = -1;
        std::int32_t counter = -1;
        // Time and the sample's own value.
        CounterStore::Series points;
        std::vector<bool> relative;

        bool inOrder() const;
        // By (time, value, absolute), equal samples in arrival order.
        void sort();
    };

    Series& seriesOf(std::int32_t location, std::int32_t counter);
    std::size_t addSeries(std::int32_t location, std::int32_t counter);
    void clear();

    // In order of their first sample's arrival.
    std::vector<Series> m_series;
    // Series index + 1 by location and counter (0: none yet), for the small
    // non-negative ids the readers hand out; other ids go to the map.
    std::vector<std::vector<std::uint32_t>> m_denseIndex;
    std::unordered_map<std::uint64_t, std::size_t> m_sparseIndex;
    std::uint64_t m_sampleCount = 0;
};

} // namespace Worker
