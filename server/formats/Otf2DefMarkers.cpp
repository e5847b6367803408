// Marker definitions and markers: named, graded notes on the trace's time
// line, kept by the marker store.

#include "formats/Otf2Data.h"
#include "formats/Otf2Format.h"

OTF2_CallbackCode Otf2Data::HandleDefMarker(
    std::uint32_t self, const std::string& markerGroup, const std::string& markerCategory, std::uint32_t severity)
{
    auto group = m_markerGroups.find(markerGroup);
    if (group == m_markerGroups.end()) {
        group = m_markerGroups.emplace(markerGroup, static_cast<std::int32_t>(m_markerGroups.size())).first;
        traceStore().defineMarkerGroup(group->second, markerGroup);
    }
    // High and low change places in the store's scale.
    std::int32_t storeSeverity = 0;
    switch (severity) {
    case OTF2_SEVERITY_LOW:
        storeSeverity = 3;
        break;
    case OTF2_SEVERITY_MEDIUM:
        storeSeverity = 2;
        break;
    case OTF2_SEVERITY_HIGH:
        storeSeverity = 1;
        break;
    default:
        break;
    }
    traceStore().defineMarker(static_cast<std::int32_t>(self), markerCategory, group->second, storeSeverity);
    return OTF2_CALLBACK_SUCCESS;
}

OTF2_CallbackCode Otf2Data::HandleMarker(std::uint64_t timestamp, std::uint64_t duration, std::uint32_t marker,
    std::uint32_t scope, std::uint64_t scopeRef, const std::string& text)
{
    rawTimestamp = timestamp;
    const double begin = convertTime(timestamp);
    // Saturating: a duration near 2^64 must not wrap the end below the begin.
    const std::uint64_t endTick = timestamp > std::numeric_limits<std::uint64_t>::max() - duration
        ? std::numeric_limits<std::uint64_t>::max()
        : timestamp + duration;
    rawTimestamp = endTick;
    const double end = convertTime(endTick);
    recordTime = begin;

    auto drop = [&](auto&&... parts) {
        std::ostream& out = eventHead();
        (out << ... << parts);
        flushEventWarning(begin, UniFmt::EventIgnored);
        return OTF2_CALLBACK_SUCCESS;
    };
    std::int32_t scopeId = -1;
    if (scope == OTF2_MARKER_SCOPE_GLOBAL) {
        scopeId = -1;
    } else if (scope == OTF2_MARKER_SCOPE_LOCATION) {
        const LocationS* location = findLocation(scopeRef);
        if (!location)
            return drop("Invalid location #", scopeRef);
        if (location->number < 0)
            return drop("Location in scope #", scopeRef, " is virtual");
        scopeId = location->number;
    } else if (scope <= OTF2_MARKER_SCOPE_COMM) {
        static const char* const prefixes[] = { "", "", "Location group in scope #", "System tree node in scope #",
            "Group in scope #", "Communicator in scope #" };
        const char* prefix = prefixes[scope];
        if (scopeRef > std::numeric_limits<std::uint32_t>::max())
            return drop(prefix, scopeRef, " out of range");
        const auto ref = static_cast<std::uint32_t>(scopeRef);
        switch (scope) {
        case OTF2_MARKER_SCOPE_LOCATION_GROUP:
            scopeId = locationGroupHierarchyIndex(ref);
            break;
        case OTF2_MARKER_SCOPE_SYSTEM_TREE_NODE: {
            auto node = systemTreeNodes.find(ref);
            scopeId = node == systemTreeNodes.end() ? -1 : node->second.hierarchyIndex;
            break;
        }
        case OTF2_MARKER_SCOPE_GROUP: {
            auto group = m_groupSystemTreeEntries.find(ref);
            scopeId = group == m_groupSystemTreeEntries.end() ? -1 : group->second;
            break;
        }
        default: {
            const CommunicatorS* communicator = findCommunicator(ref);
            scopeId = communicator ? communicator->storeId : -1;
            break;
        }
        }
        if (scopeId < 0)
            return drop(prefix, scopeRef, " undefined");
    } else {
        return drop("Invalid scope type ", scope);
    }
    traceStore().addMarkerEvent(scopeId, static_cast<std::int32_t>(marker), text, begin, end - begin);
    return OTF2_CALLBACK_SUCCESS;
}
