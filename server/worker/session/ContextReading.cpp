// Reading a trace's definitions into a worker session and describing the
// trace to the boss.

#include "worker/session/TraceContextBuilder.h"
#include "worker/session/WorkerSession.h"
#include "worker/store/UniFmt.h"

#include "serialization/CtpError.h"

#include <cstring>
#include <exception>
#include <optional>
#include <stdexcept>
#include <utility>
#include <vector>

namespace Worker {

namespace {

// Location groups of this kind are communicators.
constexpr std::int32_t groupKindCommunicator = 2;

Ctp::Context::StateContext buildStatesContext(
    const StateDefinitions& definitions, const Ctp::Context::NameTable& groups)
{
    Ctp::Context::StateContext context;
    context.states.reserve(definitions.functionCount());
    for (const std::int32_t id : definitions.functionIds()) {
        const FunctionDefinition& function = definitions.function(id);
        context.states.emplace(id,
            Ctp::Context::State { function.name, function.canonicalName, function.group, function.sourceCodeLocation });
    }
    context.groups = groups;
    return context;
}

Ctp::Context::MarkerContext buildMarkersContext(const MarkerStore& markers)
{
    Ctp::Context::MarkerContext context;
    context.definitions.reserve(markers.definitions().size());
    for (const auto& [id, marker] : markers.definitions())
        context.definitions.emplace(id, Ctp::Context::MarkerDefinition { marker.name, marker.group, marker.severity });
    context.groups = Ctp::Context::NameTable(markers.groups().begin(), markers.groups().end());
    for (const UniFmtTypes::MarkerEvent& event : markers.markers()) {
        context.occurrences.insert(
            Ctp::Context::MarkerOccurrence { event.time, event.duration, event.scope, event.marker, event.text });
    }
    return context;
}

Ctp::Context::AttributeContext buildAttributesContext(
    const WorkerDefinitionTables& tables, const AttributeDefinitions& definitions)
{
    Ctp::Context::AttributeContext context;
    context.attributes = tables.attributes;
    context.attributeStrings = tables.attributeStrings;
    for (const auto& [id, attribute] : tables.attributes) {
        if (attribute.type != AttributeDefinitions::collectedValueType)
            continue;
        const std::vector<std::int32_t>& used = definitions.valueList(id);
        if (!used.empty())
            context.usedAttributeStrings.emplace(id, CompressedSet<int>::fromValues(used));
    }
    return context;
}

// The groups, with the properties their owner keeps merged in.
Ctp::Context::LocationGroupContext buildLocationGroupsContext(
    const WorkerDefinitionTables& tables, const UniFmtTypes::EventsPerWorker& owned)
{
    Ctp::Context::LocationGroupContext context = tables.locationGroups;
    for (const UniFmtTypes::LocationGroupProperties& record : owned.locationGroupProperties) {
        Ctp::Context::AttributeValues& attributes = context.groups[record.locationGroup].attributes;
        for (const auto& [key, value] : record.properties)
            attributes[key] = value;
    }
    return context;
}

} // namespace

Stp::TraceContext buildTraceContext(const SessionInterface& session)
{
    const WorkerDefinitionTables& tables = session.definitionTables();
    const TraceProperties& properties = tables.properties;
    const TraceState& state = session.state();

    Stp::TraceContext context;
    for (const auto& [id, group] : tables.locationGroups.groups) {
        if (group.type == groupKindCommunicator)
            context.communicators[id] = group.members;
    }
    context.clockPeriod = properties.clockPeriod;
    context.creator = properties.creator;
    context.version = properties.version;
    context.versionString = properties.versionString;
    context.comments = properties.comments;
    context.traceId = 0;
    context.traceIdLong = properties.traceId;
    context.startUnixTime = properties.startUnixTime;
    context.startTime = -1.0;
    context.stopTime = -1.0;
    context.locations = buildLocationsContext(state.trace.locations, state.locationProperties);
    context.states = buildStatesContext(state.definitions, tables.stateGroups);
    context.messages = buildMessagesContext(tables.messageTypes, session.messages());
    context.fileIo = buildFileIoContext(tables.io, session.ioEvents());
    context.locationGroups = buildLocationGroupsContext(tables, session.ownedRecords());
    context.collectiveCommunicators = session.collectiveOperations().communicators();
    context.collectiveTypes = tables.collectiveTypes;
    context.collectiveTypesUsed = session.collectiveOperations().types();
    context.counters = buildCountersContext(tables.counters);
    context.markers = buildMarkersContext(session.markers());
    context.sourceCodeLocations = tables.sourceCodeLocations;
    context.attributes = buildAttributesContext(tables, state.trace.attributes);
    context.eventCounts = session.eventCounts();
    return context;
}

std::map<std::int32_t, std::int32_t> locationFingerprints(
    const SessionInterface& session, const Ctp::Context::LocationContext& locations)
{
    const TraceState& state = session.state();
    const TdbState& database = state.definitions.contextCount() > 1 ? static_cast<const TdbState&>(state.tree)
                                                                    : static_cast<const TdbState&>(state.stack);
    const LocationTable& table = state.trace.locations;
    const auto& parts = database.locations();
    std::map<std::int32_t, std::int32_t> fingerprints;
    for (const auto& [location, definition] : locations.locations) {
        const std::optional<std::uint32_t> position = table.find(location);
        if (!position)
            throw std::out_of_range("Non-existing location token specified!");
        const std::optional<std::uint32_t> representative = table.find(table.entry(*position).representative);
        std::uint32_t value = 0;
        // Every part holds an initial event: more than one event of the
        // location's own means more than two.
        if (representative && *representative < parts.size() && parts[*representative]
            && parts[*representative]->eventCount() > 2)
            value = parts[*representative]->fingerprint();
        fingerprints.emplace(location, static_cast<std::int32_t>(value));
    }
    return fingerprints;
}

std::pair<double, double> Session::sessionTimeRange()
{
    if (!m_traceTimeRange) {
        const std::pair<double, double> range = traceTimeRange();
        if (range.first == -1.0 && range.second == -1.0)
            return range;
        m_traceTimeRange = range;
    }
    return *m_traceTimeRange;
}

Stp::OpenTrace::ReadContextReply Session::readContext(const Stp::OpenTrace::ContextData& request)
{
    std::optional<Ctp::Error> failure;
    const auto capture = [&failure](auto&& body) {
        try {
            body();
        } catch (const Ctp::Error& error) {
            if (!failure)
                failure = error;
        } catch (const std::exception& error) {
            if (!failure)
                failure = Ctp::Error(Ctp::Error::ServerException, error.what());
        } catch (...) {
            if (!failure)
                failure = Ctp::Error(Ctp::Error::ServerException, "Unknown exception");
        }
    };

    const bool master = isMaster();
    capture([&] {
        m_eventsReadWithDefinitions = request.loadEvents;
        UniFmt& format = openTraceFormat();
        if (!request.data.empty()) {
            std::vector<char> bytes(request.data.size());
            std::memcpy(bytes.data(), request.data.data(), bytes.size());
            format.setSharedData(std::move(bytes), request.compressed);
        }
        // A reader reports a failure by throwing; false means the same, from
        // a reader that had nothing more precise to say.
        if (!format.readDefinitions(request.loadEvents))
            throw Ctp::Error(Ctp::Error::TraceReadFailed,
                "Cannot read the definitions of '" + format.traceFileName() + "': the reader found no trace in it.");
        format.finishDefinitions();
        if (master) {
            UniFmt::Thumbnails thumbnails;
            format.readThumbnails(thumbnails);
            sendThumbnails(std::move(thumbnails));
        }
        setLoadStatus(1, 1.0);
    });

    if (request.loadEvents && m_traceFormat) {
        const bool success = !failure;
        // Only a range known before the exchange: one taken from this
        // worker's records now would miss what the others still send, and
        // would stay fixed.
        double endTime = -1.0;
        if (m_traceTimeRange)
            endTime = m_traceTimeRange->second;
        else if (const auto& known = definitionTables().properties.timeRange)
            endTime = known->second;
        if (m_traceFormat->session().isAborted())
            endTime = -1.0;
        capture([&] { finalizeEventReading(success, endTime); });
        // The final batches still owed, so that no other worker waits for
        // this one.
        if (failure)
            m_traceFormat->abandonExchange();
    }
    if (failure)
        throw Ctp::Error(*failure);

    Stp::OpenTrace::ReadContextReply reply;
    reply.isMaster = master;
    reply.traceFeatures = traceFeatures();
    reply.context = buildTraceContext(*this);
    reply.warnings = m_traceFormat->warnings();
    const std::pair<double, double> range = sessionTimeRange();
    reply.context.startTime = range.first;
    reply.context.stopTime = range.second;
    if (reply.context.traceIdLong.empty())
        reply.locationValues = locationFingerprints(*this, reply.context.locations);
    return reply;
}

} // namespace Worker
