#pragma once

#include "worker/statedb/AttributeDefinitions.h"
#include "worker/store/AttributeCollector.h"
#include "worker/store/EventAttributeTable.h"
#include "worker/store/UniFmtTypes.h"

#include <cstdint>
#include <deque>
#include <optional>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <utility>
#include <vector>

// The I/O operations of the locations this worker owns, per location and
// per I/O paradigm of the operation's handle, with the operation's flags
// packed into a bit mask. Filled by the reading thread, read afterwards.
class IoEventStore : public AttributeCollector {
public:
    struct IoHandleInfo {
        std::string name;
        std::int32_t file = -1;
        std::int32_t paradigm = -1;
        std::int32_t communicator = -1;
        std::int32_t parent = -1;

        friend bool operator==(const IoHandleInfo&, const IoHandleInfo&) = default;
    };

    struct IoEventRecord {
        std::int32_t handle = -1;
        double start = 0.0;
        double end = 0.0;
        std::int32_t operation = -1;
        // Bit flagBit(f) set for every flag id f of the operation.
        std::uint32_t flags = 0;
        std::uint64_t bytes = 0;
    };

    struct IoEventGroup {
        // Per paradigm, in arrival order; sorted by start at the end of
        // reading unless sorted is still set.
        std::unordered_map<std::int32_t, std::deque<IoEventRecord>> lists;
        // Per paradigm, attributes under the record's position in its list.
        std::unordered_map<std::int32_t, EventAttributeTable> attributeTables;
        bool sorted = true;
    };

    struct IoFlag {
        std::int32_t id = -1;
        std::string name;
    };

    // Flags beyond this many have no bit in the mask.
    static constexpr std::size_t maskBits = 32;

    explicit IoEventStore(const AttributeDefinitions& definitions);

    // A flag's bit is the number of flags defined before it. A flag that is
    // defined again keeps its bit and takes the new name.
    void defineFlag(std::int32_t id, std::string name);
    // Writes the five fields, replacing an earlier entry of the handle.
    void defineHandle(const UniFmtTypes::IoHandleDefinition& definition);

    // Stores one operation of an owned location. std::invalid_argument for
    // a flag id that was never defined; then nothing is stored. Flags
    // defined beyond the 32 bits of the mask are left out of it (counted in
    // unpackedFlags()).
    void addEvent(const UniFmtTypes::IoEvent& event);

    const std::unordered_map<std::int32_t, IoHandleInfo>& handles() const { return m_handles; }
    const IoHandleInfo* findHandle(std::int32_t handle) const;
    std::unordered_map<std::int32_t, IoEventGroup>& groups() { return m_groups; }
    const std::unordered_map<std::int32_t, IoEventGroup>& groups() const { return m_groups; }
    const IoEventGroup* findGroup(std::int32_t location) const;
    // Flag id to bit position, for the flags that have a bit.
    const std::unordered_map<int, std::uint8_t>& flagBits() const { return m_flagBits; }
    // In order of definition: the flag at index b (< 32) stands for bit b.
    const std::vector<IoFlag>& flags() const { return m_flags; }

    // One per stored operation.
    std::uint64_t eventCount() const { return m_eventCount; }
    const std::optional<std::pair<double, double>>& timeRange() const { return m_timeRange; }
    std::uint64_t unpackedFlags() const { return m_unpackedFlags; }

private:
    const AttributeDefinitions& m_definitions;
    std::uint64_t m_eventCount = 0;
    std::unordered_map<std::int32_t, IoHandleInfo> m_handles;
    std::unordered_map<std::int32_t, IoEventGroup> m_groups;
    std::unordered_map<int, std::uint8_t> m_flagBits;
    std::vector<IoFlag> m_flags;
    // Flags defined after the mask was full.
    std::unordered_set<std::int32_t> m_flagsWithoutBit;
    std::optional<std::pair<double, double>> m_timeRange;
    std::uint64_t m_unpackedFlags = 0;
};

class LocationTable;

// The I/O record of a location: its representative's; none for a location
// the table does not know.
const IoEventStore::IoEventGroup* findIoRecord(
    const IoEventStore& store, const LocationTable& locations, std::int32_t location);
