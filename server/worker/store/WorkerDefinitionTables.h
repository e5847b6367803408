#pragma once

#include "worker/statedb/LocationTable.h"
#include "worker/statedb/StateDefinitions.h"
#include "worker/store/CounterIoDefinitions.h"
#include "worker/store/MessageStore.h"
#include "worker/store/UniFmtTypes.h"

#include "serialization/TraceContext.h"

#include <array>
#include <cstdint>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

namespace Worker {

// The message types a trace may use. A new table knows the three kinds of
// transfer every trace has; a type id keeps its first definition.
class MessageTypeTable {
public:
    static constexpr std::int32_t pointToPointKind = 1;
    static constexpr std::int32_t rmaPutKind = 2;
    static constexpr std::int32_t rmaGetKind = 3;
    static constexpr std::int32_t rmaAtomicKind = 4;

    struct Type {
        std::int32_t kind = 0;
        std::string name;
    };

    MessageTypeTable();

    // False, changing nothing, for an id that is defined already.
    bool defineType(std::int32_t id, std::int32_t kind, std::string name);
    const std::unordered_map<std::int32_t, Type>& types() const { return m_types; }

private:
    std::unordered_map<std::int32_t, Type> m_types;
};

// What the reader tells about the trace as a whole.
struct TraceProperties {
    double clockPeriod = 1e-10;
    std::string creator;
    std::array<std::uint8_t, 3> version { 0, 0, 0 };
    std::string versionString;
    std::string traceId;
    std::uint64_t traceIdLong = 0;
    std::vector<std::string> comments;
    // Unset until the reader gives one or the stores' records fix it.
    std::optional<std::pair<double, double>> timeRange;
    double startUnixTime = -1.0;
    std::int32_t systemTreeRoot = -1;
    // The number of events the reader reports for the whole trace.
    std::uint64_t totalEventCount = 0;
    std::set<std::int32_t> traceFeatures;
};

// The definition tables of a session that the trace context is built from,
// beside the location table, the state definitions and the marker store.
// Filled by the reading thread while definitions are read; read afterwards.
struct WorkerDefinitionTables {
    TraceProperties properties;
    MessageTypeTable messageTypes;
    Ctp::Context::NameTable stateGroups;
    Ctp::Context::NameTable communicatorNames;
    Ctp::Context::NameTable collectiveTypes;
    std::unordered_map<std::int32_t, Ctp::Context::Attribute> attributes;
    Ctp::Context::NameTable attributeStrings;
    Ctp::Context::LocationGroupContext locationGroups;
    // The location groups whose records this worker keeps.
    std::set<std::int32_t> ownedLocationGroups;
    Ctp::Context::SourceCodeLocationContext sourceCodeLocations;
    // (category, id) to name, e.g. the kinds of atomic remote memory operations.
    std::map<std::pair<std::uint64_t, std::uint64_t>, std::string> operationNames;
    CounterDefinitions counters;
    IoDefinitions io;
};

// The "Messages" member: tags and communicators of the messages kept here
// and every message type.
Ctp::Context::MessageContext buildMessagesContext(const MessageTypeTable& types, const MessageStore& messages);

// The "Locations" member: every entry of the table that stands for a
// location (not a location group), with its properties. Its type is 1 for
// a GPU location (an accelerator stream), 0 for any other.
Ctp::Context::LocationContext buildLocationsContext(
    const LocationTable& table, const std::unordered_map<std::int32_t, AttributeList>& properties);

} // namespace Worker
