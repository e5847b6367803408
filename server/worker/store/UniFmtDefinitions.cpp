// The trace store's operations for trace properties and definition tables.

#include "worker/store/UniFmt.h"

#include <utility>

namespace {

Worker::WorkerDefinitionTables& tablesOf(Worker::SessionInterface& session)
{
    return session.definitionTables();
}

} // namespace

// ----------------------------------------------------------- trace properties

void UniFmt::addTraceFeature(std::int32_t feature)
{
    tablesOf(*m_session).properties.traceFeatures.insert(feature);
}

void UniFmt::setStartUnixTime(double seconds)
{
    tablesOf(*m_session).properties.startUnixTime = seconds;
}

void UniFmt::setTraceIdLong(std::uint64_t value)
{
    tablesOf(*m_session).properties.traceIdLong = value;
}

void UniFmt::setTimeRange(double start, double stop)
{
    tablesOf(*m_session).properties.timeRange = std::pair { start, stop };
    WorkerTraceData& trace = m_session->traceData();
    trace.startTime = start;
    trace.endTime = stop;
}

bool UniFmt::hasTimeRange() const
{
    return tablesOf(*m_session).properties.timeRange.has_value();
}

void UniFmt::setClockPeriod(double secondsPerTick)
{
    tablesOf(*m_session).properties.clockPeriod = secondsPerTick;
}

void UniFmt::setSystemTreeRoot(std::uint32_t node)
{
    // The context carries the root as a signed 32-bit id.
    tablesOf(*m_session).locationGroups.systemTreeRoot = static_cast<std::int32_t>(node);
    tablesOf(*m_session).properties.systemTreeRoot = static_cast<std::int32_t>(node);
}

void UniFmt::setCreator(std::string text)
{
    tablesOf(*m_session).properties.creator = std::move(text);
}

void UniFmt::setVersion(std::uint8_t major, std::uint8_t minor, std::uint8_t sub)
{
    m_session->setTraceVersion(major, minor, sub);
}

void UniFmt::setVersionString(std::string text)
{
    tablesOf(*m_session).properties.versionString = std::move(text);
}

void UniFmt::setTraceId(std::string text)
{
    tablesOf(*m_session).properties.traceId = std::move(text);
}

const std::string& UniFmt::traceId() const
{
    return tablesOf(*m_session).properties.traceId;
}

void UniFmt::setTotalEventCount(std::uint64_t count)
{
    tablesOf(*m_session).properties.totalEventCount = count;
}

void UniFmt::addComment(const std::string& text)
{
    if (m_session->isMaster())
        tablesOf(*m_session).properties.comments.push_back(text);
}

std::uint64_t UniFmt::maxOpenFiles() const
{
    return m_session->maxOpenFiles();
}

std::optional<std::string> UniFmt::attributeString(std::int32_t id) const
{
    const Ctp::Context::NameTable& strings = tablesOf(*m_session).attributeStrings;
    const auto found = strings.find(id);
    if (found == strings.end())
        return std::nullopt;
    return found->second;
}

// ---------------------------------------------------------- definition tables

void UniFmt::defineStateGroup(std::int32_t id, std::string name)
{
    m_session->definitions().defineGroup(id, name);
    tablesOf(*m_session).stateGroups[id] = std::move(name);
}

void UniFmt::defineCommunicator(std::int32_t id, std::string name)
{
    tablesOf(*m_session).communicatorNames[id] = std::move(name);
}

void UniFmt::defineAttributeString(std::int32_t id, std::string text)
{
    tablesOf(*m_session).attributeStrings[id] = std::move(text);
}

void UniFmt::defineIoParadigm(std::int32_t id, std::string name, std::int32_t paradigmClass, std::int32_t flags)
{
    tablesOf(*m_session).io.defineParadigm(id, std::move(name), paradigmClass == 1, (flags & 1) != 0);
}

void UniFmt::defineIoOperation(std::int32_t id, std::string name, bool isMeta)
{
    tablesOf(*m_session).io.defineOperation(id, std::move(name), isMeta);
}

void UniFmt::defineCollectiveType(std::int32_t id, std::string name)
{
    tablesOf(*m_session).collectiveTypes.try_emplace(id, std::move(name));
}

void UniFmt::defineAttribute(
    std::int32_t id, std::int32_t type, std::int32_t source, std::string name, std::string description)
{
    // The state database reads the value type of its attributes.
    m_session->traceData().attributes.define(id, type, name, description);
    tablesOf(*m_session).attributes[id]
        = Ctp::Context::Attribute { type, static_cast<std::uint32_t>(source), std::move(name), std::move(description) };
}

void UniFmt::defineIoFile(std::int32_t id, std::string name, std::int32_t type, std::int32_t systemTreeNode)
{
    tablesOf(*m_session).io.defineFile(id, std::move(name), type, systemTreeNode);
}

void UniFmt::setIoFileProperties(std::int32_t id, const UniFmtTypes::PropertyMap& properties)
{
    tablesOf(*m_session).io.setFileProperties(id, properties);
}

void UniFmt::defineIoFlag(std::int32_t id, std::string name)
{
    // The I/O event store packs the flags of each operation by these bits.
    m_session->ioEvents().defineFlag(id, std::move(name));
}

void UniFmt::defineIoHandle(const UniFmtTypes::IoHandleDefinition& handle)
{
    m_session->ioEvents().defineHandle(handle);
}

void UniFmt::defineCounter(std::int32_t id, std::int32_t group, std::string name, std::string unit,
    std::int32_t accumulated, std::int32_t timing)
{
    tablesOf(*m_session).counters.defineCounter(id, group, std::move(name), std::move(unit), accumulated, timing);
}

void UniFmt::defineCounterGroup(std::int32_t id, std::string name)
{
    tablesOf(*m_session).counters.setGroupName(id, std::move(name));
}

void UniFmt::defineCounterAssignment(std::int32_t id, std::vector<std::int32_t> members)
{
    tablesOf(*m_session).counters.setAssignment(id, std::move(members));
}

void UniFmt::defineMarkerGroup(std::int32_t id, std::string name)
{
    m_session->markers().defineGroup(id, std::move(name));
}

void UniFmt::defineMarker(std::int32_t id, std::string name, std::int32_t group, std::int32_t severity)
{
    m_session->markers().defineMarker(id, std::move(name), group, severity);
}

void UniFmt::defineMessageType(std::int32_t id, std::int32_t kind, std::string name)
{
    tablesOf(*m_session).messageTypes.defineType(id, kind, std::move(name));
}

void UniFmt::defineOperationName(std::uint64_t category, std::uint64_t id, std::string name)
{
    tablesOf(*m_session).operationNames[{ category, id }] = std::move(name);
}

void UniFmt::defineSourceFile(std::int32_t id, std::string name)
{
    m_session->sourceCodeLocations().defineSourceFile(id, name);
    tablesOf(*m_session).sourceCodeLocations.files[id] = std::move(name);
}

Ctp::Context::LocationGroup& UniFmt::ensureCommunicator(std::int32_t id)
{
    return tablesOf(*m_session).locationGroups.groups[id];
}

void UniFmt::defineLocationGroup(std::int32_t id, Ctp::Context::LocationGroup group)
{
    Worker::WorkerDefinitionTables& tables = tablesOf(*m_session);
    // The same rule that routes the group's property records.
    if (ownerOf(id) == m_session->workerRank())
        tables.ownedLocationGroups.insert(id);
    auto [entry, added] = tables.locationGroups.groups.try_emplace(id, std::move(group));
    if (added)
        return;
    Ctp::Context::LocationGroup& stored = entry->second;
    stored.name = std::move(group.name);
    if (group.type != 0)
        stored.type = group.type;
    stored.paradigm = group.paradigm;
    stored.members = std::move(group.members);
    stored.subGroups = std::move(group.subGroups);
}
