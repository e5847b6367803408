#pragma once

#include "worker/store/UniFmtTypes.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <unordered_map>
#include <vector>

// The session's user markers in arrival order, at most 128 of them, and the
// marker definitions they refer to. Filled by the reading thread, read by
// the queries afterwards; no lock.
class MarkerStore {
public:
    static constexpr std::size_t maxMarkers = 128;

    struct MarkerDefinition {
        std::string name;
        std::int32_t group = -1;
        std::int32_t severity = 0;
    };

    // Appends a marker; false, keeping nothing, once the store is full.
    bool add(double time, double duration, std::int32_t scope, std::int32_t marker, std::string text);

    // A redefinition replaces the earlier one.
    void defineGroup(std::int32_t id, std::string name);
    void defineMarker(std::int32_t id, std::string name, std::int32_t group, std::int32_t severity);

    const std::vector<UniFmtTypes::MarkerEvent>& markers() const { return m_markers; }
    const std::unordered_map<std::int32_t, std::string>& groups() const { return m_groups; }
    const std::unordered_map<std::int32_t, MarkerDefinition>& definitions() const { return m_definitions; }

private:
    std::vector<UniFmtTypes::MarkerEvent> m_markers;
    std::unordered_map<std::int32_t, std::string> m_groups;
    std::unordered_map<std::int32_t, MarkerDefinition> m_definitions;
};
