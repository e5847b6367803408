#include "worker/store/WorkerDefinitionTables.h"

#include <utility>

namespace Worker {

namespace {

// The readers number the kinds of location as OTF2 does: 1 a CPU thread, 2
// an accelerator stream, 3 a metric source.
constexpr std::int32_t acceleratorStreamType = 2;

// A stream the reader placed on its device has a grouping pair; one it could
// not place (no device found, an unknown naming scheme) is a stream all the
// same.
bool isGpuLocation(const LocationTable& table, std::int32_t id, const LocationEntry& entry)
{
    return entry.type == acceleratorStreamType || table.groupingPairs().contains(id);
}

} // namespace

MessageTypeTable::MessageTypeTable()
{
    defineType(UniFmtTypes::MessageData::pointToPoint, pointToPointKind, "Point to point");
    defineType(-3, rmaPutKind, "RMA Put");
    defineType(-4, rmaGetKind, "RMA Get");
}

bool MessageTypeTable::defineType(std::int32_t id, std::int32_t kind, std::string name)
{
    return m_types.try_emplace(id, Type { kind, std::move(name) }).second;
}

Ctp::Context::MessageContext buildMessagesContext(const MessageTypeTable& types, const MessageStore& messages)
{
    Ctp::Context::MessageContext context;
    context.tags = messages.tags();
    context.communicators = messages.communicators();
    context.types.reserve(types.types().size());
    for (const auto& [id, type] : types.types())
        context.types.emplace(id, Ctp::Context::MessageType { type.kind, type.name });
    return context;
}

Ctp::Context::LocationContext buildLocationsContext(
    const LocationTable& table, const std::unordered_map<std::int32_t, AttributeList>& properties)
{
    Ctp::Context::LocationContext context;
    context.locations.reserve(table.size());
    for (std::uint32_t position = 0; position < table.size(); ++position) {
        const LocationEntry& entry = table.entry(position);
        if (entry.groupFlag != 0)
            continue;
        const std::int32_t id = table.ids().at(position);
        Ctp::Context::Location location;
        location.name = entry.name;
        location.type = isGpuLocation(table, id, entry) ? 1 : 0;
        location.parent = entry.parent;
        location.representative = entry.representative;
        if (const auto found = properties.find(id); found != properties.end()) {
            for (const auto& [key, value] : found->second)
                location.attributes.try_emplace(key, value);
        }
        context.locations.emplace(id, std::move(location));
    }
    return context;
}

} // namespace Worker
