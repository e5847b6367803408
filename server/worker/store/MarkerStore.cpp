#include "worker/store/MarkerStore.h"

#include <utility>

bool MarkerStore::add(double time, double duration, std::int32_t scope, std::int32_t marker, std::string text)
{
    if (m_markers.size() >= maxMarkers)
        return false;
    m_markers.push_back(UniFmtTypes::MarkerEvent { time, duration, scope, marker, std::move(text) });
    return true;
}

void MarkerStore::defineGroup(std::int32_t id, std::string name)
{
    m_groups[id] = std::move(name);
}

void MarkerStore::defineMarker(std::int32_t id, std::string name, std::int32_t group, std::int32_t severity)
{
    m_definitions[id] = MarkerDefinition { std::move(name), group, severity };
}
