#include "worker/store/IoEventStore.h"

#include "worker/statedb/LocationTable.h"

#include "utils/FlagMask.h"

#include <algorithm>

IoEventStore::IoEventStore(const AttributeDefinitions& definitions)
    : m_definitions(definitions)
{
}

void IoEventStore::defineFlag(std::int32_t id, std::string name)
{
    for (IoFlag& flag : m_flags) {
        if (flag.id == id) {
            flag.name = std::move(name);
            return;
        }
    }
    const std::size_t position = m_flags.size();
    m_flags.push_back(IoFlag { id, std::move(name) });
    if (position < maskBits)
        m_flagBits[id] = static_cast<std::uint8_t>(position);
    else
        m_flagsWithoutBit.insert(id);
}

void IoEventStore::defineHandle(const UniFmtTypes::IoHandleDefinition& definition)
{
    m_handles[definition.handle] = IoHandleInfo { definition.name, definition.file, definition.paradigm,
        definition.communicator, definition.parent };
}

const IoEventStore::IoHandleInfo* IoEventStore::findHandle(std::int32_t handle) const
{
    const auto found = m_handles.find(handle);
    return found == m_handles.end() ? nullptr : &found->second;
}

const IoEventStore::IoEventGroup* IoEventStore::findGroup(std::int32_t location) const
{
    const auto found = m_groups.find(location);
    return found == m_groups.end() ? nullptr : &found->second;
}

void IoEventStore::addEvent(const UniFmtTypes::IoEvent& event)
{
    IoEventRecord record { event.handle, event.startTime, event.endTime, event.operation, 0, event.bytes };

    // The only step that can fail comes first, so that a refused event
    // leaves the store as it was.
    std::uint64_t unpacked = 0;
    if (m_flagsWithoutBit.empty()) {
        record.flags = utils::encodeFlagBits(event.flags, m_flagBits);
    } else {
        std::vector<int> packable;
        packable.reserve(event.flags.size());
        for (const int flag : event.flags) {
            if (m_flagsWithoutBit.contains(flag))
                ++unpacked;
            else
                packable.push_back(flag);
        }
        record.flags = utils::encodeFlagBits(packable, m_flagBits);
    }
    m_unpackedFlags += unpacked;

    // Operations on handles that were never defined land under paradigm -1.
    const IoHandleInfo& handle = m_handles.try_emplace(event.handle).first->second;

    collectAttributes(event.attributes, m_definitions);

    IoEventGroup& group = m_groups[event.location];
    std::deque<IoEventRecord>& list = group.lists[handle.paradigm];
    if (!list.empty() && list.back().start > record.start)
        group.sorted = false;
    list.push_back(record);
    if (!event.attributes.empty())
        group.attributeTables[handle.paradigm].add(list.size() - 1, event.attributes);

    if (m_timeRange) {
        // A comparison with a NaN keeps the stored value.
        if (record.start < m_timeRange->first)
            m_timeRange->first = record.start;
        if (record.end > m_timeRange->second)
            m_timeRange->second = record.end;
    } else {
        m_timeRange.emplace(record.start, record.end);
    }
    ++m_eventCount;
}

const IoEventStore::IoEventGroup* findIoRecord(
    const IoEventStore& store, const LocationTable& locations, std::int32_t location)
{
    const std::optional<std::uint32_t> position = locations.find(location);
    if (!position)
        return nullptr;
    return store.findGroup(locations.entry(*position).representative);
}
