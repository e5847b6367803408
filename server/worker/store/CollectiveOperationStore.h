#pragma once

#include "worker/store/UniFmtTypes.h"

#include <compare>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <optional>
#include <set>
#include <unordered_map>
#include <utility>
#include <vector>

// The collective operations of the locations this worker owns. Each
// location keeps its distinct operation descriptions once and refers to them
// by index; a small most-recently-used cache makes the lookup cheap for the
// usual repetitive patterns. Filled by the reading thread, read afterwards.
class CollectiveOperationStore {
public:
    using Descriptor = UniFmtTypes::CollectiveDescriptor;

    struct Operation {
        std::int64_t sequence = -1;
        double startTime = 0.0;
        double endTime = 0.0;
        std::uint64_t descriptor = 0;
    };

    struct LocationOperations {
        std::deque<Operation> operations;
        // Equal descriptors may occur twice once one dropped out of the cache.
        std::vector<Descriptor> descriptors;
        std::deque<std::pair<Descriptor, std::uint64_t>> recentDescriptors;
    };

    static constexpr std::size_t recentLimit = 128;

    void addOperation(const UniFmtTypes::CollectiveOperationEvent& event);

    const std::unordered_map<std::int32_t, LocationOperations>& locations() const { return m_locations; }
    const LocationOperations* find(std::int32_t location) const;
    const std::set<std::int32_t>& communicators() const { return m_communicators; }
    const std::set<std::int32_t>& types() const { return m_types; }
    const std::optional<std::pair<double, double>>& timeRange() const { return m_timeRange; }
    // Two per operation: its begin and its end.
    std::uint64_t eventCount() const { return m_eventCount; }
    std::uint64_t operationCount() const { return m_eventCount / 2; }

private:
    std::uint64_t m_eventCount = 0;
    std::unordered_map<std::int32_t, LocationOperations> m_locations;
    std::set<std::int32_t> m_communicators;
    std::set<std::int32_t> m_types;
    std::optional<std::pair<double, double>> m_timeRange;
};
