#include "worker/store/CollectiveOperationStore.h"

#include <algorithm>

void CollectiveOperationStore::addOperation(const UniFmtTypes::CollectiveOperationEvent& event)
{
    LocationOperations& location = m_locations[event.location];
    const Descriptor& descriptor = event;

    std::uint64_t index = 0;
    auto& recent = location.recentDescriptors;
    const auto cached
        = std::find_if(recent.begin(), recent.end(), [&](const auto& entry) { return entry.first == descriptor; });
    if (cached != recent.end()) {
        index = cached->second;
        auto entry = *cached;
        recent.erase(cached);
        recent.push_front(entry);
    } else {
        index = location.descriptors.size();
        recent.emplace_front(descriptor, index);
        while (recent.size() > recentLimit)
            recent.pop_back();
        location.descriptors.push_back(descriptor);
    }

    location.operations.push_back(Operation { event.sequence, event.startTime, event.endTime, index });
    m_communicators.insert(event.communicator);
    m_types.insert(event.type);
    if (m_timeRange) {
        m_timeRange->first = std::min(m_timeRange->first, event.startTime);
        m_timeRange->second = std::max(m_timeRange->second, event.endTime);
    } else {
        m_timeRange.emplace(event.startTime, event.endTime);
    }
    m_eventCount += 2;
}

const CollectiveOperationStore::LocationOperations* CollectiveOperationStore::find(std::int32_t location) const
{
    const auto found = m_locations.find(location);
    return found == m_locations.end() ? nullptr : &found->second;
}
