// The handlers of the OTF definition records: what goes straight into the
// trace store, what the reader keeps for setting up the locations and for
// the event handlers, and which faults become warnings. No definition record
// stops the reading.

#include "formats/Otf1Format.h"
#include "formats/Otf1ReaderState.h"

#include <string>

namespace {

using Otf1::id32;
using Otf1::preciseTickLimit;

std::string textOf(const char* text)
{
    return text ? std::string(text) : std::string();
}

std::string nameOr(const char* text, const char* prefix, std::uint32_t number)
{
    return text ? std::string(text) : prefix + std::to_string(number);
}

} // namespace

int OtfFormat::handleDefTimerResolution(void* userData, std::uint32_t, std::uint64_t ticksPerSecond, OTF_KeyValueList*)
{
    return guarded(userData, [&](OtfFormat& format, ReaderState& state) {
        if (state.m_timerResolutionSeen) {
            format.recordGlobalWarning(PropertyRedefined, std::string());
            return;
        }
        // No tick length to derive from 0 ticks per second.
        if (ticksPerSecond == 0) {
            format.recordGlobalWarning(RangeViolated, std::string());
            return;
        }
        if (ticksPerSecond > preciseTickLimit)
            format.recordGlobalWarning(PrecisionReduced, std::string());
        format.setClockPeriod(1.0 / static_cast<double>(ticksPerSecond));
        state.m_timerResolutionSeen = true;
    });
}

int OtfFormat::handleDefTimeRange(
    void* userData, std::uint32_t, std::uint64_t minimum, std::uint64_t maximum, OTF_KeyValueList*)
{
    return guarded(userData, [&](OtfFormat& format, ReaderState& state) {
        // A range that ends before it begins would wrap every time stamp.
        if (maximum < minimum) {
            format.recordGlobalWarning(RangeViolated, std::string());
            return;
        }
        state.m_timeOffset = minimum;
        const std::uint64_t span = maximum - minimum;
        if (span > preciseTickLimit)
            format.recordGlobalWarning(PrecisionReduced, std::string());
        format.setTimeRange(0.0, static_cast<double>(span));
    });
}

int OtfFormat::handleDefProcess(
    void* userData, std::uint32_t, std::uint32_t process, const char* name, std::uint32_t parent, OTF_KeyValueList*)
{
    return guarded(userData, [&](OtfFormat& format, ReaderState& state) {
        std::string text = nameOr(name, "Process ", process - 1);
        auto [entry, added] = state.m_processes.try_emplace(id32(process));
        if (!added) {
            format.recordGlobalWarning(PropertyRedefined, std::string());
            entry->second.name = std::move(text);
            return;
        }
        entry->second.name = std::move(text);
        if (parent == 0)
            return;
        // A process of its own would be its own ancestor in the system tree.
        if (parent == process)
            format.recordGlobalWarning(RangeViolated, std::string());
        else if (state.m_processes.count(id32(parent)))
            entry->second.parent = id32(parent);
        else
            format.recordGlobalWarning(PropertyUndefined, std::string());
    });
}

int OtfFormat::handleDefProcessGroup(void* userData, std::uint32_t, std::uint32_t group, const char* name,
    std::uint32_t count, const std::uint32_t* members, OTF_KeyValueList*)
{
    return guarded(userData, [&](OtfFormat& format, ReaderState& state) {
        if (state.m_groups.count(id32(group))) {
            format.recordGlobalWarning(PropertyRedefined, std::string());
            return;
        }
        GroupRecord record;
        record.id = id32(group);
        record.name = textOf(name);
        for (std::uint32_t k = 0; members && k < count; ++k) {
            const std::int32_t member = id32(members[k]);
            if (state.m_groups.count(member))
                record.groups.push_back(member);
            else if (state.m_processes.count(member))
                record.processes.push_back(member);
            else
                format.recordGlobalWarning(PropertyUndefined, std::string());
        }
        state.m_groups.emplace(record.id, std::move(record));
    });
}

int OtfFormat::handleDefFunction(void* userData, std::uint32_t, std::uint32_t function, const char* name,
    std::uint32_t group, std::uint32_t source, OTF_KeyValueList*)
{
    return guarded(userData, [&](OtfFormat& format, ReaderState& state) {
        const std::int32_t scl = source == 0 ? -1 : id32(source);
        format.defineFunction(id32(function),
            FunctionDefinition { nameOr(name, "Function ", function), std::string(), id32(group), scl });
        state.m_functions.insert(id32(function));
    });
}

int OtfFormat::handleDefFunctionGroup(
    void* userData, std::uint32_t, std::uint32_t group, const char* name, OTF_KeyValueList*)
{
    return guarded(userData, [&](OtfFormat& format, ReaderState&) {
        format.defineStateGroup(id32(group), nameOr(name, "Activity ", group));
    });
}

int OtfFormat::handleDefCounter(void* userData, std::uint32_t, std::uint32_t counter, const char* name,
    std::uint32_t properties, std::uint32_t group, const char* unit, OTF_KeyValueList*)
{
    return guarded(userData, [&](OtfFormat& format, ReaderState& state) {
        const bool accumulated = (properties & 0x3) == 0;
        std::int32_t timing = 0;
        if ((properties & 0xC) == 0x4)
            timing = 2;
        else if ((properties & 0xC) == 0xC)
            timing = 1;
        std::int32_t valueBits = static_cast<std::int32_t>(properties & 0x1E0);
        switch (valueBits) {
        case 0x000:
        case 0x020:
        case 0x040:
        case 0x060:
        case 0x080:
        case 0x0A0:
        case 0x100:
        case 0x120:
            break;
        default:
            format.recordGlobalWarning(FeatureUnsupported, std::string());
            valueBits = 0;
        }
        state.m_counterValueTypes[id32(counter)] = valueBits;
        format.defineCounter(id32(counter), id32(group), textOf(name), textOf(unit), accumulated ? 1 : 0, timing);
    });
}

int OtfFormat::handleDefCounterGroup(
    void* userData, std::uint32_t, std::uint32_t group, const char* name, OTF_KeyValueList*)
{
    return guarded(
        userData, [&](OtfFormat& format, ReaderState&) { format.defineCounterGroup(id32(group), textOf(name)); });
}

int OtfFormat::handleDefCollectiveOperation(
    void* userData, std::uint32_t, std::uint32_t operation, const char* name, std::uint32_t, OTF_KeyValueList*)
{
    return guarded(
        userData, [&](OtfFormat& format, ReaderState&) { format.defineCollectiveType(id32(operation), textOf(name)); });
}

int OtfFormat::onSourceCodeLocation(
    void* userData, std::uint32_t, std::uint32_t source, std::uint32_t file, std::uint32_t line, OTF_KeyValueList*)
{
    return guarded(userData, [&](OtfFormat& format, ReaderState&) {
        format.defineSourceCodeLocation(id32(source), id32(file), id32(line));
    });
}

int OtfFormat::handleDefSclFile(void* userData, std::uint32_t, std::uint32_t file, const char* name, OTF_KeyValueList*)
{
    return guarded(
        userData, [&](OtfFormat& format, ReaderState&) { format.defineSourceFile(id32(file), textOf(name)); });
}

int OtfFormat::handleDefVersion(
    void* userData, std::uint32_t, std::uint8_t major, std::uint8_t minor, std::uint8_t sub, const char* text)
{
    return guarded(userData, [&](OtfFormat& format, ReaderState&) {
        format.setVersion(major, minor, sub);
        format.setVersionString(textOf(text));
    });
}

int OtfFormat::handleDefCreator(void* userData, std::uint32_t, const char* text, OTF_KeyValueList*)
{
    return guarded(userData, [&](OtfFormat& format, ReaderState&) { format.setCreator(textOf(text)); });
}

int OtfFormat::handleDefinitionComment(void* userData, std::uint32_t, const char* text, OTF_KeyValueList*)
{
    return guarded(userData, [&](OtfFormat& format, ReaderState&) { format.addComment(textOf(text)); });
}

int OtfFormat::handleDefUniqueId(void* userData, std::uint32_t, std::uint64_t id)
{
    return guarded(userData, [&](OtfFormat& format, ReaderState&) { format.setTraceId(std::to_string(id)); });
}

int OtfFormat::handleDefFileGroup(
    void* userData, std::uint32_t, std::uint32_t group, const char* name, OTF_KeyValueList*)
{
    return guarded(userData, [&](OtfFormat& format, ReaderState& state) {
        const std::string text = textOf(name);
        format.defineIoParadigm(id32(group), text, text == "MPI I/O" ? 1 : 0, 0);
        state.m_fileGroupNames[id32(group)] = text;
    });
}

int OtfFormat::handleDefFile(
    void* userData, std::uint32_t, std::uint32_t file, const char* name, std::uint32_t group, OTF_KeyValueList*)
{
    return guarded(userData, [&](OtfFormat& format, ReaderState& state) {
        format.defineIoFile(id32(file), textOf(name), 1, -1);
        std::string handleName;
        if (const auto known = state.m_fileGroupNames.find(id32(group)); known != state.m_fileGroupNames.end()) {
            handleName = known->second;
            handleName.push_back(' ');
        }
        handleName.push_back('#');
        handleName.append(std::to_string(file));
        // Every OTF file is its own I/O handle.
        format.defineIoHandle({ id32(file), std::move(handleName), id32(file), id32(group), -1, -1 });
    });
}

int OtfFormat::handleDefMarker(
    void* userData, std::uint32_t, std::uint32_t marker, const char* name, std::uint32_t type, OTF_KeyValueList*)
{
    return guarded(userData, [&](OtfFormat& format, ReaderState&) {
        if (format.session().isMaster())
            format.defineMarker(id32(marker), textOf(name), id32(type), id32(type));
    });
}

int OtfFormat::handleDefAttributeList(
    void* userData, std::uint32_t, std::uint32_t list, std::uint32_t count, OTF_ATTR_TYPE* values, OTF_KeyValueList*)
{
    return guarded(userData, [&](OtfFormat& format, ReaderState& state) {
        if (state.m_attributeLists.count(id32(list)))
            format.recordGlobalWarning(PropertyRedefined, std::string());
        std::set<std::int32_t> kinds;
        for (std::uint32_t k = 0; values && k < count; ++k) {
            const auto value = static_cast<std::int32_t>(values[k]);
            if (value >= 1 && value <= 7)
                kinds.insert(value - 1);
            else
                format.recordGlobalWarning(FeatureUnsupported, std::string());
        }
        state.m_attributeLists[id32(list)] = std::move(kinds);
    });
}

int OtfFormat::handleDefProcessOrGroupAttributes(
    void* userData, std::uint32_t, std::uint32_t id, std::uint32_t list, OTF_KeyValueList*)
{
    return guarded(userData, [&](OtfFormat& format, ReaderState& state) {
        const auto kinds = state.m_attributeLists.find(id32(list));
        if (kinds == state.m_attributeLists.end()) {
            format.recordGlobalWarning(PropertyUndefined, std::string());
            return;
        }
        if (const auto group = state.m_groups.find(id32(id)); group != state.m_groups.end())
            group->second.kinds = kinds->second;
        else if (const auto process = state.m_processes.find(id32(id)); process != state.m_processes.end())
            process->second.kinds = kinds->second;
        else
            format.recordGlobalWarning(PropertyUndefined, std::string());
    });
}

int OtfFormat::handleDefCounterAssignments(void* userData, std::uint32_t, std::uint32_t counter, std::uint32_t count,
    const std::uint32_t* members, OTF_KeyValueList*)
{
    return guarded(userData, [&](OtfFormat& format, ReaderState& state) {
        if (!state.m_counterValueTypes.count(id32(counter))) {
            format.recordGlobalWarning(PropertyUndefined, std::string());
            return;
        }
        std::vector<std::int32_t> assigned;
        for (std::uint32_t k = 0; members && k < count; ++k) {
            const std::int32_t member = id32(members[k]);
            if (state.m_groups.count(member) || state.m_processes.count(member))
                assigned.push_back(member);
            else
                format.recordGlobalWarning(PropertyUndefined, std::string());
        }
        format.defineCounterAssignment(id32(counter), std::move(assigned));
    });
}

int OtfFormat::handleDefProcessSubstitutes(void* userData, std::uint32_t, std::uint32_t representative,
    std::uint32_t count, const std::uint32_t* processes, OTF_KeyValueList*)
{
    return guarded(userData, [&](OtfFormat& format, ReaderState& state) {
        // Messages and collectives of a trace with substitutes name
        // processes that are no locations of their own.
        format.removeHandlers({ OTF_COLLOP_RECORD, OTF_BEGINCOLLOP_RECORD, OTF_ENDCOLLOP_RECORD, OTF_RECEIVE_RECORD,
            OTF_SEND_RECORD, OTF_RMAEND_RECORD, OTF_RMAGET_RECORD, OTF_RMAPUT_RECORD, OTF_RMAPUTRE_RECORD });
        if (!state.m_processes.count(id32(representative))) {
            format.recordGlobalWarning(PropertyUndefined, std::string());
            return;
        }
        for (std::uint32_t k = 0; processes && k < count; ++k) {
            if (processes[k] == representative)
                continue;
            const auto process = state.m_processes.find(id32(processes[k]));
            if (process == state.m_processes.end())
                format.recordGlobalWarning(PropertyUndefined, std::string());
            else
                process->second.representative = id32(representative);
        }
    });
}

int OtfFormat::handleDefKeyValue(void* userData, std::uint32_t, std::uint32_t key, OTF_Type type, const char* name,
    const char* description, OTF_KeyValueList*)
{
    return guarded(userData, [&](OtfFormat& format, ReaderState& state) {
        auto [entry, added]
            = state.m_keys.try_emplace(key, KeyDefinition { textOf(name), textOf(description), type, false });
        if (!added)
            format.recordGlobalWarning(PropertyRedefined, std::string());
        KeyDefinition& definition = entry->second;
        if (definition.name == "QEM::p2p-received-time") {
            if (definition.valueType == OTF_UINT64)
                state.m_receivedTimeKey = key;
            else
                format.recordGlobalWarning(PropertyIgnored, std::string());
            return;
        }
        if (definition.name == "QEM::p2p-received-scl") {
            if (definition.valueType == OTF_UINT32)
                state.m_receivedSourceKey = key;
            else
                format.recordGlobalWarning(PropertyIgnored, std::string());
            return;
        }
        std::int32_t valueKind = -1;
        if (definition.valueType >= OTF_CHAR && definition.valueType <= OTF_UINT64)
            valueKind = 0;
        else if (definition.valueType == OTF_FLOAT || definition.valueType == OTF_DOUBLE)
            valueKind = 2;
        if (valueKind < 0)
            return;
        definition.valid = true;
        format.defineAttribute(id32(key), valueKind, 0, definition.name, definition.description);
    });
}

int OtfFormat::handleUnknownRecord(void* userData, std::uint64_t, std::uint32_t, const char*)
{
    return guarded(userData, [&](OtfFormat& format, ReaderState&) {
        // Definitions are read by every worker: reported once for the trace.
        if (format.ownerKeysFixed())
            format.recordWarning(UnknownRecords, std::string(), 1, 0.0);
        else
            format.recordGlobalWarning(UnknownRecords, std::string());
    });
}

int OtfFormat::handleDefAuxSamplePoint(
    void* userData, std::uint32_t, std::uint64_t time, OTF_AuxSamplePointType type, OTF_KeyValueList*)
{
    return guarded(userData, [&](OtfFormat& format, ReaderState& state) {
        if (type != OTF_AUX_SAMPLE_POINT_SNAPSHOT && type != OTF_AUX_SAMPLE_POINT_INLINE_SNAPSHOT)
            return;
        // A point before the trace's start names no time of the trace.
        if (time < state.m_timeOffset) {
            format.recordWarning(RangeViolated, std::string(), 1, 0.0);
            return;
        }
        const std::uint64_t ticks = time - state.m_timeOffset;
        if (ticks > preciseTickLimit)
            format.recordWarning(PrecisionReduced, std::string(), 1, static_cast<double>(ticks));
        if (type == OTF_AUX_SAMPLE_POINT_SNAPSHOT) {
            if (!state.m_syncPointsOnly)
                state.m_samplePoints.push(ticks);
            return;
        }
        if (!state.m_syncPointsOnly) {
            state.m_syncPointsOnly = true;
            state.m_samplePoints = {};
        }
        state.m_samplePoints.push(ticks);
    });
}
