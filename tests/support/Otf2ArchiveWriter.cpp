#include "support/Otf2ArchiveWriter.h"

#include <otf2/otf2.h>

#include <algorithm>
#include <cstring>
#include <map>
#include <optional>
#include <set>
#include <stdexcept>
#include <type_traits>
#include <unordered_map>
#include <utility>
#include <variant>

namespace otf2test {

// The plain enumerations must keep OTF2's numbers.
static_assert(uint8_t(LocationType::CpuThread) == OTF2_LOCATION_TYPE_CPU_THREAD);
static_assert(uint8_t(LocationType::AcceleratorStream) == OTF2_LOCATION_TYPE_ACCELERATOR_STREAM);
static_assert(uint8_t(LocationType::Metric) == OTF2_LOCATION_TYPE_METRIC);
static_assert(uint8_t(LocationGroupType::Process) == OTF2_LOCATION_GROUP_TYPE_PROCESS);
static_assert(uint8_t(LocationGroupType::Accelerator) == OTF2_LOCATION_GROUP_TYPE_ACCELERATOR);
static_assert(uint8_t(SystemTreeDomain::SharedMemory) == OTF2_SYSTEM_TREE_DOMAIN_SHARED_MEMORY);
static_assert(uint8_t(SystemTreeDomain::AcceleratorDevice) == OTF2_SYSTEM_TREE_DOMAIN_ACCELERATOR_DEVICE);
static_assert(uint8_t(SystemTreeDomain::NetworkingDevice) == OTF2_SYSTEM_TREE_DOMAIN_NETWORKING_DEVICE);
static_assert(uint8_t(RegionRole::Function) == OTF2_REGION_ROLE_FUNCTION);
static_assert(uint8_t(RegionRole::Barrier) == OTF2_REGION_ROLE_BARRIER);
static_assert(uint8_t(RegionRole::Task) == OTF2_REGION_ROLE_TASK);
static_assert(uint8_t(RegionRole::CollOne2All) == OTF2_REGION_ROLE_COLL_ONE2ALL);
static_assert(uint8_t(RegionRole::FileIo) == OTF2_REGION_ROLE_FILE_IO);
static_assert(uint8_t(RegionRole::Point2Point) == OTF2_REGION_ROLE_POINT2POINT);
static_assert(uint8_t(RegionRole::Artificial) == OTF2_REGION_ROLE_ARTIFICIAL);
static_assert(uint8_t(RegionRole::ThreadWait) == OTF2_REGION_ROLE_THREAD_WAIT);
static_assert(uint8_t(Paradigm::Compiler) == OTF2_PARADIGM_COMPILER);
static_assert(uint8_t(Paradigm::Mpi) == OTF2_PARADIGM_MPI);
static_assert(uint8_t(Paradigm::MeasurementSystem) == OTF2_PARADIGM_MEASUREMENT_SYSTEM);
static_assert(uint8_t(Paradigm::Hardware) == OTF2_PARADIGM_HARDWARE);
static_assert(uint8_t(Paradigm::Shmem) == OTF2_PARADIGM_SHMEM);
static_assert(uint8_t(Paradigm::Sampling) == OTF2_PARADIGM_SAMPLING);
static_assert(uint8_t(Paradigm::None) == OTF2_PARADIGM_NONE);
static_assert(uint8_t(ParadigmClass::Accelerator) == OTF2_PARADIGM_CLASS_ACCELERATOR);
static_assert(uint8_t(ParadigmProperty::RmaOnly) == OTF2_PARADIGM_PROPERTY_RMA_ONLY);
static_assert(uint8_t(GroupType::CommLocations) == OTF2_GROUP_TYPE_COMM_LOCATIONS);
static_assert(uint8_t(GroupType::CommSelf) == OTF2_GROUP_TYPE_COMM_SELF);
static_assert(uint8_t(ValueType::String) == OTF2_TYPE_STRING);
static_assert(uint8_t(ValueType::Location) == OTF2_TYPE_LOCATION);
static_assert(uint8_t(ValueType::LocationGroup) == OTF2_TYPE_LOCATION_GROUP);
static_assert(uint8_t(MetricType::Papi) == OTF2_METRIC_TYPE_PAPI);
static_assert(uint8_t(MetricMode::AccumulatedStart) == OTF2_METRIC_ACCUMULATED_START);
static_assert(uint8_t(MetricMode::AbsolutePoint) == OTF2_METRIC_ABSOLUTE_POINT);
static_assert(uint8_t(MetricMode::RelativeNext) == OTF2_METRIC_RELATIVE_NEXT);
static_assert(uint8_t(Base::Decimal) == OTF2_BASE_DECIMAL);
static_assert(uint8_t(MetricOccurrence::Asynchronous) == OTF2_METRIC_ASYNCHRONOUS);
static_assert(uint8_t(RecorderKind::Gpu) == OTF2_RECORDER_KIND_GPU);
static_assert(uint8_t(MetricScope::Group) == OTF2_SCOPE_GROUP);
static_assert(uint8_t(CollectiveOp::Allreduce) == OTF2_COLLECTIVE_OP_ALLREDUCE);
static_assert(uint8_t(CollectiveOp::ReduceScatterBlock) == OTF2_COLLECTIVE_OP_REDUCE_SCATTER_BLOCK);
static_assert(uint8_t(InterruptGeneratorMode::Count) == OTF2_INTERRUPT_GENERATOR_MODE_COUNT);
static_assert(kUndefined == OTF2_UNDEFINED_UINT32 && kUndefinedLocation == OTF2_UNDEFINED_LOCATION);

namespace {

struct EnterEvent {
    uint32_t region;
};
struct LeaveEvent {
    uint32_t region;
};
struct MpiSendEvent {
    uint32_t receiver, comm, tag;
    uint64_t length;
};
struct MpiRecvEvent {
    uint32_t sender, comm, tag;
    uint64_t length;
};
struct MpiIsendEvent {
    uint32_t receiver, comm, tag;
    uint64_t length, request;
};
struct MpiIsendCompleteEvent {
    uint64_t request;
};
struct MpiIrecvRequestEvent {
    uint64_t request;
};
struct MpiIrecvEvent {
    uint32_t sender, comm, tag;
    uint64_t length, request;
};
struct MpiRequestTestEvent {
    uint64_t request;
};
struct MpiRequestCancelledEvent {
    uint64_t request;
};
struct MpiCollectiveBeginEvent { };
struct MpiCollectiveEndEvent {
    CollectiveOp op;
    uint32_t comm, root;
    uint64_t sent, received;
};
struct NonBlockingCollectiveRequestEvent {
    uint64_t request;
};
struct NonBlockingCollectiveCompleteEvent {
    CollectiveOp op;
    uint32_t comm, root;
    uint64_t sent, received, request;
};
struct ProgramBeginEvent {
    uint32_t name;
    std::vector<uint32_t> arguments;
};
struct ProgramEndEvent {
    int64_t exitStatus;
};
struct MetricEvent {
    uint32_t metric;
    std::vector<MetricValue> values;
};
struct ParameterStringEvent {
    uint32_t parameter, string;
};
struct ParameterIntEvent {
    uint32_t parameter;
    int64_t value;
};
struct ParameterUnsignedIntEvent {
    uint32_t parameter;
    uint64_t value;
};
struct MeasurementOnOffEvent {
    bool on;
};
struct BufferFlushEvent {
    uint64_t stopTime;
};
struct CallingContextEnterEvent {
    uint32_t callingContext, unwindDistance;
};
struct CallingContextLeaveEvent {
    uint32_t callingContext;
};
struct CallingContextSampleEvent {
    uint32_t callingContext, unwindDistance, interruptGenerator;
};
struct RawEventPayload {
    Otf2ArchiveWriter::RawEvent write;
};

using EventPayload = std::variant<EnterEvent, LeaveEvent, MpiSendEvent, MpiRecvEvent, MpiIsendEvent,
    MpiIsendCompleteEvent, MpiIrecvRequestEvent, MpiIrecvEvent, MpiRequestTestEvent, MpiRequestCancelledEvent,
    MpiCollectiveBeginEvent, MpiCollectiveEndEvent, ProgramBeginEvent, ProgramEndEvent, MetricEvent,
    MeasurementOnOffEvent, BufferFlushEvent, CallingContextEnterEvent, CallingContextLeaveEvent,
    CallingContextSampleEvent, NonBlockingCollectiveRequestEvent, NonBlockingCollectiveCompleteEvent,
    ParameterStringEvent, ParameterIntEvent, ParameterUnsignedIntEvent, RawEventPayload>;

struct Event {
    uint64_t time;
    EventPayload payload;
    EventAttributes attributes;
};

struct ClockOffset {
    uint64_t time;
    int64_t offset;
    double standardDeviation;
};

template <class... F> struct Overloaded : F... {
    using F::operator()...;
};
template <class... F> Overloaded(F...) -> Overloaded<F...>;

void check(OTF2_ErrorCode code, const std::string& what)
{
    if (code != OTF2_SUCCESS) {
        throw std::runtime_error(
            "OTF2 " + what + " failed: " + OTF2_Error_GetName(code) + " (" + OTF2_Error_GetDescription(code) + ")");
    }
}

template <class T> T numberOf(const Scalar& value)
{
    return std::visit(
        [](const auto& held) -> T {
            if constexpr (std::is_same_v<std::decay_t<decltype(held)>, std::string>) {
                return T {};
            } else {
                return static_cast<T>(held);
            }
        },
        value);
}

ValueType typeOf(const Scalar& value, ValueType given)
{
    if (given != ValueType::None) {
        return given;
    }
    static constexpr ValueType byAlternative[]
        = { ValueType::Uint64, ValueType::Int64, ValueType::Double, ValueType::String };
    return byAlternative[value.index()];
}

OTF2_FlushType preFlush(void*, OTF2_FileType, OTF2_LocationRef, void*, bool)
{
    return OTF2_FLUSH;
}

// No post-flush callback: OTF2 would otherwise add BufferFlush events of its
// own to long event lists.
const OTF2_FlushCallbacks kFlushCallbacks = { preFlush, nullptr };

constexpr uint64_t kEventChunkSize = 1024 * 1024;
// Large enough for the very long names that tests of limits write.
constexpr uint64_t kDefinitionChunkSize = 4 * 1024 * 1024;

} // namespace

struct Otf2ArchiveWriter::State {
    std::string name = "traces";
    std::string creator;
    std::string description;
    std::string machineName;
    std::vector<std::pair<std::string, std::string>> traceProperties;
    std::optional<ClockProperties> clock;

    std::vector<std::string> strings; // index is the string id
    std::unordered_map<std::string, uint32_t> stringIds;

    std::vector<ParadigmDefinition> paradigms;
    std::vector<Attribute> attributes;
    std::vector<SystemTreeNode> systemTreeNodes;
    std::vector<LocationGroup> locationGroups;
    std::vector<Location> locations;
    std::vector<Region> regions;
    std::vector<Group> groups;
    std::vector<Comm> comms;
    std::vector<MetricMember> metricMembers;
    std::vector<MetricClass> metricClasses;
    std::vector<MetricInstance> metricInstances;
    std::vector<Parameter> parameters;
    std::vector<InterruptGenerator> interruptGenerators;
    std::vector<CallingContext> callingContexts;
    std::vector<Thumbnail> thumbnails;
    std::vector<Otf2ArchiveWriter::RawDefinition> rawDefinitions;
    std::map<uint64_t, std::vector<Otf2ArchiveWriter::RawSnapshots>> rawSnapshots;

    std::map<uint64_t, std::vector<ClockOffset>> clockOffsets;
    std::map<uint64_t, std::vector<Event>> events;

    bool allowUndefinedReferences = false;
    bool allowDuplicateDefinitions = false;

    uint32_t intern(const std::string& text)
    {
        auto [it, added] = stringIds.emplace(text, static_cast<uint32_t>(strings.size()));
        if (added) {
            strings.push_back(text);
        }
        return it->second;
    }

    void intern(const Scalar& value)
    {
        if (const auto* text = std::get_if<std::string>(&value)) {
            intern(*text);
        }
    }

    void intern(const std::vector<Property>& properties)
    {
        for (const auto& property : properties) {
            intern(property.name);
            intern(property.value);
        }
    }

    // Empty texts where OTF2 allows an undefined string stay undefined.
    uint32_t refOrUndefined(const std::string& text) const
    {
        return text.empty() ? OTF2_UNDEFINED_STRING : stringIds.at(text);
    }

    void addEvent(uint64_t location, uint64_t time, EventPayload payload, EventAttributes attributes)
    {
        for (const auto& attribute : attributes) {
            intern(attribute.value);
        }
        events[location].push_back({ time, std::move(payload), std::move(attributes) });
    }

    OTF2_AttributeValue attributeValue(ValueType type, const Scalar& value) const;
    std::vector<std::string> problems() const;
    void writeEvents(OTF2_EvtWriter* writer, const std::vector<Event>& list) const;
    void writeGlobalDefinitions(OTF2_GlobalDefWriter* writer) const;
    void writeArchive(const std::filesystem::path& directory) const;
};

OTF2_AttributeValue Otf2ArchiveWriter::State::attributeValue(ValueType type, const Scalar& value) const
{
    OTF2_AttributeValue result;
    std::memset(&result, 0, sizeof result);
    switch (type) {
    case ValueType::Uint8:
        result.uint8 = numberOf<uint8_t>(value);
        break;
    case ValueType::Uint16:
        result.uint16 = numberOf<uint16_t>(value);
        break;
    case ValueType::Uint32:
        result.uint32 = numberOf<uint32_t>(value);
        break;
    case ValueType::Uint64:
        result.uint64 = numberOf<uint64_t>(value);
        break;
    case ValueType::Int8:
        result.int8 = numberOf<int8_t>(value);
        break;
    case ValueType::Int16:
        result.int16 = numberOf<int16_t>(value);
        break;
    case ValueType::Int32:
        result.int32 = numberOf<int32_t>(value);
        break;
    case ValueType::Int64:
        result.int64 = numberOf<int64_t>(value);
        break;
    case ValueType::Float:
        result.float32 = numberOf<float>(value);
        break;
    case ValueType::Double:
        result.float64 = numberOf<double>(value);
        break;
    case ValueType::String:
        // A number given for a string is a raw string reference.
        if (const auto* text = std::get_if<std::string>(&value)) {
            result.stringRef = stringIds.at(*text);
        } else {
            result.stringRef = numberOf<uint32_t>(value);
        }
        break;
    case ValueType::Location:
        result.locationRef = numberOf<uint64_t>(value);
        break;
    default:
        result.uint32 = numberOf<uint32_t>(value);
        break; // all other references are 32 bits
    }
    return result;
}

std::vector<std::string> Otf2ArchiveWriter::State::problems() const
{
    std::vector<std::string> found;
    auto collect = [&](const auto& definitions, const char* kind, auto idOf) {
        std::set<uint64_t> ids;
        for (const auto& definition : definitions) {
            if (!ids.insert(uint64_t(idOf(definition))).second && !allowDuplicateDefinitions) {
                found.push_back(std::string(kind) + " " + std::to_string(idOf(definition)) + " defined twice");
            }
        }
        return ids;
    };
    auto byId = [](const auto& definition) { return definition.id; };
    const auto nodeIds = collect(systemTreeNodes, "system tree node", byId);
    const auto groupIds = collect(locationGroups, "location group", byId);
    const auto locationIds = collect(locations, "location", byId);
    const auto regionIds = collect(regions, "region", byId);
    const auto commGroupIds = collect(groups, "group", byId);
    const auto commIds = collect(comms, "comm", byId);
    const auto attributeIds = collect(attributes, "attribute", byId);
    const auto memberIds = collect(metricMembers, "metric member", byId);
    const auto classIds = collect(metricClasses, "metric", byId);
    const auto generatorIds = collect(interruptGenerators, "interrupt generator", byId);
    const auto contextIds = collect(callingContexts, "calling context", byId);
    const auto parameterIds = collect(parameters, "parameter", byId);
    collect(paradigms, "paradigm", [](const auto& d) { return uint8_t(d.paradigm); });
    auto metricIds = classIds;
    for (const auto& instance : metricInstances) {
        if (!metricIds.insert(instance.id).second && !allowDuplicateDefinitions) {
            found.push_back("metric " + std::to_string(instance.id) + " defined twice");
        }
    }
    // OTF2 refuses to write these, so no option allows them.
    for (const auto& [location, list] : events) {
        for (size_t i = 1; i < list.size(); ++i) {
            if (list[i].time < list[i - 1].time) {
                found.push_back("event of location " + std::to_string(location) + " at " + std::to_string(list[i].time)
                    + " goes back in time");
            }
        }
    }
    if (allowUndefinedReferences) {
        return found;
    }

    auto need = [&](const std::set<uint64_t>& ids, uint64_t id, const char* kind, const std::string& user) {
        if (!ids.count(id)) {
            found.push_back(user + " names undefined " + kind + " " + std::to_string(id));
        }
    };
    auto needIfSet = [&](const std::set<uint64_t>& ids, uint32_t id, const char* kind, const std::string& user) {
        if (id != kUndefined) {
            need(ids, id, kind, user);
        }
    };
    for (const auto& node : systemTreeNodes) {
        needIfSet(nodeIds, node.parent, "system tree node", "system tree node " + std::to_string(node.id));
    }
    for (const auto& group : locationGroups) {
        const auto user = "location group " + std::to_string(group.id);
        needIfSet(nodeIds, group.systemTreeParent, "system tree node", user);
        needIfSet(groupIds, group.creatingLocationGroup, "location group", user);
    }
    for (const auto& location : locations) {
        need(groupIds, location.group, "location group", "location " + std::to_string(location.id));
    }
    for (const auto& group : groups) {
        const auto user = "group " + std::to_string(group.id);
        for (uint64_t member : group.members) {
            switch (group.type) {
            case GroupType::Locations:
            case GroupType::CommLocations:
                need(locationIds, member, "location", user);
                break;
            case GroupType::Regions:
                need(regionIds, member, "region", user);
                break;
            case GroupType::Metric:
                need(metricIds, member, "metric", user);
                break;
            default:
                break; // ranks, checked by nobody
            }
        }
    }
    for (const auto& comm : comms) {
        const auto user = "comm " + std::to_string(comm.id);
        need(commGroupIds, comm.group, "group", user);
        needIfSet(commIds, comm.parent, "comm", user);
    }
    for (const auto& metricClass : metricClasses) {
        for (uint32_t member : metricClass.members) {
            need(memberIds, member, "metric member", "metric " + std::to_string(metricClass.id));
        }
    }
    for (const auto& instance : metricInstances) {
        const auto user = "metric instance " + std::to_string(instance.id);
        need(classIds, instance.metricClass, "metric class", user);
        need(locationIds, instance.recorder, "location", user);
    }
    for (const auto& context : callingContexts) {
        const auto user = "calling context " + std::to_string(context.id);
        need(regionIds, context.region, "region", user);
        needIfSet(contextIds, context.parent, "calling context", user);
    }
    for (const auto& [location, offsets] : clockOffsets) {
        need(locationIds, location, "location", "clock offset");
    }
    for (const auto& [location, list] : events) {
        const auto where = "event of location " + std::to_string(location);
        need(locationIds, location, "location", where);
        for (const auto& event : list) {
            const auto user = where + " at " + std::to_string(event.time);
            for (const auto& attribute : event.attributes) {
                need(attributeIds, attribute.attribute, "attribute", user);
            }
            std::visit(
                Overloaded {
                    [&](const EnterEvent& e) { need(regionIds, e.region, "region", user); },
                    [&](const LeaveEvent& e) { need(regionIds, e.region, "region", user); },
                    [&](const MpiSendEvent& e) { need(commIds, e.comm, "comm", user); },
                    [&](const MpiRecvEvent& e) { need(commIds, e.comm, "comm", user); },
                    [&](const MpiIsendEvent& e) { need(commIds, e.comm, "comm", user); },
                    [&](const MpiIrecvEvent& e) { need(commIds, e.comm, "comm", user); },
                    [&](const MpiCollectiveEndEvent& e) { need(commIds, e.comm, "comm", user); },
                    [&](const NonBlockingCollectiveCompleteEvent& e) { need(commIds, e.comm, "comm", user); },
                    [&](const MetricEvent& e) { need(metricIds, e.metric, "metric", user); },
                    [&](const ParameterStringEvent& e) { need(parameterIds, e.parameter, "parameter", user); },
                    [&](const ParameterIntEvent& e) { need(parameterIds, e.parameter, "parameter", user); },
                    [&](const ParameterUnsignedIntEvent& e) { need(parameterIds, e.parameter, "parameter", user); },
                    [&](const CallingContextEnterEvent& e) {
                        need(contextIds, e.callingContext, "calling context", user);
                    },
                    [&](const CallingContextLeaveEvent& e) {
                        need(contextIds, e.callingContext, "calling context", user);
                    },
                    [&](const CallingContextSampleEvent& e) {
                        need(contextIds, e.callingContext, "calling context", user);
                        need(generatorIds, e.interruptGenerator, "interrupt generator", user);
                    },
                    [](const auto&) {},
                },
                event.payload);
        }
    }
    return found;
}

void Otf2ArchiveWriter::State::writeEvents(OTF2_EvtWriter* writer, const std::vector<Event>& list) const
{
    std::unique_ptr<OTF2_AttributeList, decltype(&OTF2_AttributeList_Delete)> attributeList(
        OTF2_AttributeList_New(), &OTF2_AttributeList_Delete);
    if (!attributeList) {
        throw std::runtime_error("OTF2 attribute list could not be made");
    }
    std::unordered_map<uint32_t, ValueType> attributeTypes;
    for (const auto& attribute : attributes) {
        attributeTypes[attribute.id] = attribute.type;
    }

    for (const auto& event : list) {
        // The writer empties the list with every event.
        OTF2_AttributeList* eventAttributes = nullptr;
        if (!event.attributes.empty()) {
            eventAttributes = attributeList.get();
            for (const auto& attribute : event.attributes) {
                const auto known = attributeTypes.find(attribute.attribute);
                const ValueType type
                    = typeOf(attribute.value, known != attributeTypes.end() ? known->second : ValueType::None);
                check(OTF2_AttributeList_AddAttribute(
                          eventAttributes, attribute.attribute, OTF2_Type(type), attributeValue(type, attribute.value)),
                    "adding an event attribute");
            }
        }
        const OTF2_TimeStamp t = event.time;
        const OTF2_ErrorCode code = std::visit(
            Overloaded {
                [&](const RawEventPayload& e) { return e.write(writer, eventAttributes, t); },
                [&](const EnterEvent& e) { return OTF2_EvtWriter_Enter(writer, eventAttributes, t, e.region); },
                [&](const LeaveEvent& e) { return OTF2_EvtWriter_Leave(writer, eventAttributes, t, e.region); },
                [&](const MpiSendEvent& e) {
                    return OTF2_EvtWriter_MpiSend(writer, eventAttributes, t, e.receiver, e.comm, e.tag, e.length);
                },
                [&](const MpiRecvEvent& e) {
                    return OTF2_EvtWriter_MpiRecv(writer, eventAttributes, t, e.sender, e.comm, e.tag, e.length);
                },
                [&](const MpiIsendEvent& e) {
                    return OTF2_EvtWriter_MpiIsend(
                        writer, eventAttributes, t, e.receiver, e.comm, e.tag, e.length, e.request);
                },
                [&](const MpiIsendCompleteEvent& e) {
                    return OTF2_EvtWriter_MpiIsendComplete(writer, eventAttributes, t, e.request);
                },
                [&](const MpiIrecvRequestEvent& e) {
                    return OTF2_EvtWriter_MpiIrecvRequest(writer, eventAttributes, t, e.request);
                },
                [&](const MpiIrecvEvent& e) {
                    return OTF2_EvtWriter_MpiIrecv(
                        writer, eventAttributes, t, e.sender, e.comm, e.tag, e.length, e.request);
                },
                [&](const MpiRequestTestEvent& e) {
                    return OTF2_EvtWriter_MpiRequestTest(writer, eventAttributes, t, e.request);
                },
                [&](const MpiRequestCancelledEvent& e) {
                    return OTF2_EvtWriter_MpiRequestCancelled(writer, eventAttributes, t, e.request);
                },
                [&](const MpiCollectiveBeginEvent&) {
                    return OTF2_EvtWriter_MpiCollectiveBegin(writer, eventAttributes, t);
                },
                [&](const MpiCollectiveEndEvent& e) {
                    return OTF2_EvtWriter_MpiCollectiveEnd(
                        writer, eventAttributes, t, OTF2_CollectiveOp(e.op), e.comm, e.root, e.sent, e.received);
                },
                [&](const NonBlockingCollectiveRequestEvent& e) {
                    return OTF2_EvtWriter_NonBlockingCollectiveRequest(writer, eventAttributes, t, e.request);
                },
                [&](const NonBlockingCollectiveCompleteEvent& e) {
                    return OTF2_EvtWriter_NonBlockingCollectiveComplete(writer, eventAttributes, t,
                        OTF2_CollectiveOp(e.op), e.comm, e.root, e.sent, e.received, e.request);
                },
                [&](const ProgramBeginEvent& e) {
                    return OTF2_EvtWriter_ProgramBegin(
                        writer, eventAttributes, t, e.name, uint32_t(e.arguments.size()), e.arguments.data());
                },
                [&](const ProgramEndEvent& e) {
                    return OTF2_EvtWriter_ProgramEnd(writer, eventAttributes, t, e.exitStatus);
                },
                [&](const MetricEvent& e) {
                    std::vector<OTF2_Type> types;
                    std::vector<OTF2_MetricValue> values;
                    for (const auto& value : e.values) {
                        OTF2_MetricValue v;
                        if (const auto* i = std::get_if<int64_t>(&value)) {
                            types.push_back(OTF2_TYPE_INT64);
                            v.signed_int = *i;
                        } else if (const auto* u = std::get_if<uint64_t>(&value)) {
                            types.push_back(OTF2_TYPE_UINT64);
                            v.unsigned_int = *u;
                        } else {
                            types.push_back(OTF2_TYPE_DOUBLE);
                            v.floating_point = std::get<double>(value);
                        }
                        values.push_back(v);
                    }
                    return OTF2_EvtWriter_Metric(
                        writer, eventAttributes, t, e.metric, uint8_t(values.size()), types.data(), values.data());
                },
                [&](const ParameterStringEvent& e) {
                    return OTF2_EvtWriter_ParameterString(writer, eventAttributes, t, e.parameter, e.string);
                },
                [&](const ParameterIntEvent& e) {
                    return OTF2_EvtWriter_ParameterInt(writer, eventAttributes, t, e.parameter, e.value);
                },
                [&](const ParameterUnsignedIntEvent& e) {
                    return OTF2_EvtWriter_ParameterUnsignedInt(writer, eventAttributes, t, e.parameter, e.value);
                },
                [&](const MeasurementOnOffEvent& e) {
                    return OTF2_EvtWriter_MeasurementOnOff(
                        writer, eventAttributes, t, e.on ? OTF2_MEASUREMENT_ON : OTF2_MEASUREMENT_OFF);
                },
                [&](const BufferFlushEvent& e) {
                    return OTF2_EvtWriter_BufferFlush(writer, eventAttributes, t, e.stopTime);
                },
                [&](const CallingContextEnterEvent& e) {
                    return OTF2_EvtWriter_CallingContextEnter(
                        writer, eventAttributes, t, e.callingContext, e.unwindDistance);
                },
                [&](const CallingContextLeaveEvent& e) {
                    return OTF2_EvtWriter_CallingContextLeave(writer, eventAttributes, t, e.callingContext);
                },
                [&](const CallingContextSampleEvent& e) {
                    return OTF2_EvtWriter_CallingContextSample(
                        writer, eventAttributes, t, e.callingContext, e.unwindDistance, e.interruptGenerator);
                },
            },
            event.payload);
        check(code, "writing an event at " + std::to_string(t));
    }
}

void Otf2ArchiveWriter::State::writeGlobalDefinitions(OTF2_GlobalDefWriter* writer) const
{
    ClockProperties clockToWrite;
    if (clock) {
        clockToWrite = *clock;
    } else {
        uint64_t first = UINT64_MAX;
        uint64_t last = 0;
        for (const auto& [location, list] : events) {
            for (const auto& event : list) {
                first = std::min(first, event.time);
                last = std::max(last, event.time);
            }
        }
        clockToWrite.globalOffset = first == UINT64_MAX ? 0 : first;
        clockToWrite.traceLength = first == UINT64_MAX ? 0 : last - first;
    }
    check(OTF2_GlobalDefWriter_WriteClockProperties(writer, clockToWrite.timerResolution, clockToWrite.globalOffset,
              clockToWrite.traceLength, OTF2_UNDEFINED_TIMESTAMP),
        "writing the clock properties");

    for (size_t id = 0; id < strings.size(); ++id) {
        check(OTF2_GlobalDefWriter_WriteString(writer, OTF2_StringRef(id), strings[id].c_str()), "writing a string");
    }

    auto writeProperties = [&](const std::vector<Property>& properties, auto writeOne) {
        for (const auto& property : properties) {
            const ValueType type = typeOf(property.value, property.type);
            check(writeOne(stringIds.at(property.name), OTF2_Type(type), attributeValue(type, property.value)),
                "writing property " + property.name);
        }
    };

    for (const auto& paradigm : paradigms) {
        const auto p = OTF2_Paradigm(paradigm.paradigm);
        check(OTF2_GlobalDefWriter_WriteParadigm(
                  writer, p, stringIds.at(paradigm.name), OTF2_ParadigmClass(paradigm.paradigmClass)),
            "writing a paradigm");
        for (const auto& property : paradigm.properties) {
            const ValueType type = typeOf(property.value, property.type);
            check(OTF2_GlobalDefWriter_WriteParadigmProperty(writer, p, OTF2_ParadigmProperty(property.property),
                      OTF2_Type(type), attributeValue(type, property.value)),
                "writing a paradigm property");
        }
    }
    for (const auto& attribute : attributes) {
        check(OTF2_GlobalDefWriter_WriteAttribute(writer, attribute.id, stringIds.at(attribute.name),
                  stringIds.at(attribute.description), OTF2_Type(attribute.type)),
            "writing an attribute");
    }
    for (const auto& node : systemTreeNodes) {
        check(OTF2_GlobalDefWriter_WriteSystemTreeNode(
                  writer, node.id, stringIds.at(node.name), stringIds.at(node.className), node.parent),
            "writing a system tree node");
        for (auto domain : node.domains) {
            check(OTF2_GlobalDefWriter_WriteSystemTreeNodeDomain(writer, node.id, OTF2_SystemTreeDomain(domain)),
                "writing a system tree node domain");
        }
        writeProperties(node.properties, [&](OTF2_StringRef name, OTF2_Type type, OTF2_AttributeValue value) {
            return OTF2_GlobalDefWriter_WriteSystemTreeNodeProperty(writer, node.id, name, type, value);
        });
    }
    for (const auto& group : locationGroups) {
        check(OTF2_GlobalDefWriter_WriteLocationGroup(writer, group.id, stringIds.at(group.name),
                  OTF2_LocationGroupType(group.type), group.systemTreeParent, group.creatingLocationGroup),
            "writing a location group");
        writeProperties(group.properties, [&](OTF2_StringRef name, OTF2_Type type, OTF2_AttributeValue value) {
            return OTF2_GlobalDefWriter_WriteLocationGroupProperty(writer, group.id, name, type, value);
        });
    }
    for (const auto& location : locations) {
        const auto listed = events.find(location.id);
        const uint64_t count = location.numberOfEvents.value_or(listed == events.end() ? 0 : listed->second.size());
        check(OTF2_GlobalDefWriter_WriteLocation(writer, location.id, stringIds.at(location.name),
                  OTF2_LocationType(location.type), count, location.group),
            "writing a location");
        writeProperties(location.properties, [&](OTF2_StringRef name, OTF2_Type type, OTF2_AttributeValue value) {
            return OTF2_GlobalDefWriter_WriteLocationProperty(writer, location.id, name, type, value);
        });
    }
    for (const auto& region : regions) {
        check(OTF2_GlobalDefWriter_WriteRegion(writer, region.id, stringIds.at(region.name),
                  stringIds.at(region.canonicalName.empty() ? region.name : region.canonicalName),
                  stringIds.at(region.description), OTF2_RegionRole(region.role), OTF2_Paradigm(region.paradigm),
                  OTF2_REGION_FLAG_NONE, refOrUndefined(region.sourceFile), region.beginLine, region.endLine),
            "writing a region");
    }
    for (const auto& group : groups) {
        check(OTF2_GlobalDefWriter_WriteGroup(writer, group.id, stringIds.at(group.name), OTF2_GroupType(group.type),
                  OTF2_Paradigm(group.paradigm),
                  group.globalMembers ? OTF2_GROUP_FLAG_GLOBAL_MEMBERS : OTF2_GROUP_FLAG_NONE,
                  uint32_t(group.members.size()), group.members.data()),
            "writing a group");
    }
    for (const auto& comm : comms) {
        check(OTF2_GlobalDefWriter_WriteComm(
                  writer, comm.id, stringIds.at(comm.name), comm.group, comm.parent, OTF2_COMM_FLAG_NONE),
            "writing a comm");
    }
    for (const auto& member : metricMembers) {
        check(OTF2_GlobalDefWriter_WriteMetricMember(writer, member.id, stringIds.at(member.name),
                  stringIds.at(member.description), OTF2_MetricType(member.type), OTF2_MetricMode(member.mode),
                  OTF2_Type(member.valueType), OTF2_Base(member.base), member.exponent, stringIds.at(member.unit)),
            "writing a metric member");
    }
    for (const auto& metricClass : metricClasses) {
        check(OTF2_GlobalDefWriter_WriteMetricClass(writer, metricClass.id, uint8_t(metricClass.members.size()),
                  metricClass.members.data(), OTF2_MetricOccurrence(metricClass.occurrence),
                  OTF2_RecorderKind(metricClass.recorderKind)),
            "writing a metric class");
    }
    for (const auto& instance : metricInstances) {
        check(OTF2_GlobalDefWriter_WriteMetricInstance(writer, instance.id, instance.metricClass, instance.recorder,
                  OTF2_MetricScope(instance.scope), instance.scopeRef),
            "writing a metric instance");
    }
    for (const auto& parameter : parameters) {
        check(OTF2_GlobalDefWriter_WriteParameter(
                  writer, parameter.id, stringIds.at(parameter.name), OTF2_ParameterType(parameter.type)),
            "writing a parameter");
    }
    for (const auto& generator : interruptGenerators) {
        check(OTF2_GlobalDefWriter_WriteInterruptGenerator(writer, generator.id, stringIds.at(generator.name),
                  OTF2_InterruptGeneratorMode(generator.mode), OTF2_Base(generator.base), generator.exponent,
                  generator.period),
            "writing an interrupt generator");
    }
    for (const auto& context : callingContexts) {
        check(OTF2_GlobalDefWriter_WriteCallingContext(
                  writer, context.id, context.region, OTF2_UNDEFINED_SOURCE_CODE_LOCATION, context.parent),
            "writing a calling context");
    }
    for (const auto& write : rawDefinitions) {
        check(write(writer), "writing a raw global definition");
    }
}

Otf2ArchiveWriter::Otf2ArchiveWriter()
    : m_state(std::make_unique<State>())
{
}
Otf2ArchiveWriter::~Otf2ArchiveWriter() = default;
Otf2ArchiveWriter::Otf2ArchiveWriter(Otf2ArchiveWriter&&) noexcept = default;
Otf2ArchiveWriter& Otf2ArchiveWriter::operator=(Otf2ArchiveWriter&&) noexcept = default;

Otf2ArchiveWriter& Otf2ArchiveWriter::archiveName(std::string name)
{
    m_state->name = std::move(name);
    return *this;
}

Otf2ArchiveWriter& Otf2ArchiveWriter::creator(std::string text)
{
    m_state->creator = std::move(text);
    return *this;
}

Otf2ArchiveWriter& Otf2ArchiveWriter::description(std::string text)
{
    m_state->description = std::move(text);
    return *this;
}

Otf2ArchiveWriter& Otf2ArchiveWriter::machineName(std::string text)
{
    m_state->machineName = std::move(text);
    return *this;
}

Otf2ArchiveWriter& Otf2ArchiveWriter::thumbnail(Thumbnail definition)
{
    m_state->thumbnails.push_back(std::move(definition));
    return *this;
}

Otf2ArchiveWriter& Otf2ArchiveWriter::traceProperty(std::string name, std::string value)
{
    m_state->traceProperties.emplace_back(std::move(name), std::move(value));
    return *this;
}

Otf2ArchiveWriter& Otf2ArchiveWriter::clockProperties(ClockProperties clock)
{
    m_state->clock = clock;
    return *this;
}

uint32_t Otf2ArchiveWriter::string(const std::string& text)
{
    return m_state->intern(text);
}

Otf2ArchiveWriter& Otf2ArchiveWriter::paradigm(ParadigmDefinition definition)
{
    m_state->intern(definition.name);
    for (const auto& property : definition.properties) {
        m_state->intern(property.value);
    }
    m_state->paradigms.push_back(std::move(definition));
    return *this;
}

Otf2ArchiveWriter& Otf2ArchiveWriter::attribute(Attribute definition)
{
    m_state->intern(definition.name);
    m_state->intern(definition.description);
    m_state->attributes.push_back(std::move(definition));
    return *this;
}

Otf2ArchiveWriter& Otf2ArchiveWriter::systemTreeNode(SystemTreeNode definition)
{
    m_state->intern(definition.name);
    m_state->intern(definition.className);
    m_state->intern(definition.properties);
    m_state->systemTreeNodes.push_back(std::move(definition));
    return *this;
}

Otf2ArchiveWriter& Otf2ArchiveWriter::locationGroup(LocationGroup definition)
{
    m_state->intern(definition.name);
    m_state->intern(definition.properties);
    m_state->locationGroups.push_back(std::move(definition));
    return *this;
}

Otf2ArchiveWriter& Otf2ArchiveWriter::location(Location definition)
{
    m_state->intern(definition.name);
    m_state->intern(definition.properties);
    m_state->locations.push_back(std::move(definition));
    return *this;
}

Otf2ArchiveWriter& Otf2ArchiveWriter::region(Region definition)
{
    m_state->intern(definition.name);
    if (!definition.canonicalName.empty()) {
        m_state->intern(definition.canonicalName);
    }
    m_state->intern(definition.description);
    if (!definition.sourceFile.empty()) {
        m_state->intern(definition.sourceFile);
    }
    m_state->regions.push_back(std::move(definition));
    return *this;
}

Otf2ArchiveWriter& Otf2ArchiveWriter::group(Group definition)
{
    m_state->intern(definition.name);
    m_state->groups.push_back(std::move(definition));
    return *this;
}

Otf2ArchiveWriter& Otf2ArchiveWriter::comm(Comm definition)
{
    m_state->intern(definition.name);
    m_state->comms.push_back(std::move(definition));
    return *this;
}

Otf2ArchiveWriter& Otf2ArchiveWriter::metricMember(MetricMember definition)
{
    m_state->intern(definition.name);
    m_state->intern(definition.description);
    m_state->intern(definition.unit);
    m_state->metricMembers.push_back(std::move(definition));
    return *this;
}

Otf2ArchiveWriter& Otf2ArchiveWriter::metricClass(MetricClass definition)
{
    if (definition.members.size() > UINT8_MAX) {
        throw std::logic_error("a metric class has at most 255 members");
    }
    m_state->metricClasses.push_back(std::move(definition));
    return *this;
}

Otf2ArchiveWriter& Otf2ArchiveWriter::metricInstance(MetricInstance definition)
{
    m_state->metricInstances.push_back(definition);
    return *this;
}

Otf2ArchiveWriter& Otf2ArchiveWriter::parameter(Parameter definition)
{
    m_state->intern(definition.name);
    m_state->parameters.push_back(std::move(definition));
    return *this;
}

Otf2ArchiveWriter& Otf2ArchiveWriter::interruptGenerator(InterruptGenerator definition)
{
    m_state->intern(definition.name);
    m_state->interruptGenerators.push_back(std::move(definition));
    return *this;
}

Otf2ArchiveWriter& Otf2ArchiveWriter::callingContext(CallingContext definition)
{
    m_state->callingContexts.push_back(definition);
    return *this;
}

Otf2ArchiveWriter& Otf2ArchiveWriter::clockOffset(
    uint64_t location, uint64_t time, int64_t offset, double standardDeviation)
{
    m_state->clockOffsets[location].push_back({ time, offset, standardDeviation });
    return *this;
}

Otf2ArchiveWriter& Otf2ArchiveWriter::enter(
    uint64_t location, uint64_t time, uint32_t region, EventAttributes attributes)
{
    m_state->addEvent(location, time, EnterEvent { region }, std::move(attributes));
    return *this;
}

Otf2ArchiveWriter& Otf2ArchiveWriter::leave(
    uint64_t location, uint64_t time, uint32_t region, EventAttributes attributes)
{
    m_state->addEvent(location, time, LeaveEvent { region }, std::move(attributes));
    return *this;
}

Otf2ArchiveWriter& Otf2ArchiveWriter::mpiSend(uint64_t location, uint64_t time, uint32_t receiver, uint32_t comm,
    uint32_t tag, uint64_t length, EventAttributes attributes)
{
    m_state->addEvent(location, time, MpiSendEvent { receiver, comm, tag, length }, std::move(attributes));
    return *this;
}

Otf2ArchiveWriter& Otf2ArchiveWriter::mpiRecv(uint64_t location, uint64_t time, uint32_t sender, uint32_t comm,
    uint32_t tag, uint64_t length, EventAttributes attributes)
{
    m_state->addEvent(location, time, MpiRecvEvent { sender, comm, tag, length }, std::move(attributes));
    return *this;
}

Otf2ArchiveWriter& Otf2ArchiveWriter::mpiIsend(uint64_t location, uint64_t time, uint32_t receiver, uint32_t comm,
    uint32_t tag, uint64_t length, uint64_t request, EventAttributes attributes)
{
    m_state->addEvent(location, time, MpiIsendEvent { receiver, comm, tag, length, request }, std::move(attributes));
    return *this;
}

Otf2ArchiveWriter& Otf2ArchiveWriter::mpiIsendComplete(
    uint64_t location, uint64_t time, uint64_t request, EventAttributes attributes)
{
    m_state->addEvent(location, time, MpiIsendCompleteEvent { request }, std::move(attributes));
    return *this;
}

Otf2ArchiveWriter& Otf2ArchiveWriter::mpiIrecvRequest(
    uint64_t location, uint64_t time, uint64_t request, EventAttributes attributes)
{
    m_state->addEvent(location, time, MpiIrecvRequestEvent { request }, std::move(attributes));
    return *this;
}

Otf2ArchiveWriter& Otf2ArchiveWriter::mpiIrecv(uint64_t location, uint64_t time, uint32_t sender, uint32_t comm,
    uint32_t tag, uint64_t length, uint64_t request, EventAttributes attributes)
{
    m_state->addEvent(location, time, MpiIrecvEvent { sender, comm, tag, length, request }, std::move(attributes));
    return *this;
}

Otf2ArchiveWriter& Otf2ArchiveWriter::mpiRequestTest(
    uint64_t location, uint64_t time, uint64_t request, EventAttributes attributes)
{
    m_state->addEvent(location, time, MpiRequestTestEvent { request }, std::move(attributes));
    return *this;
}

Otf2ArchiveWriter& Otf2ArchiveWriter::mpiRequestCancelled(
    uint64_t location, uint64_t time, uint64_t request, EventAttributes attributes)
{
    m_state->addEvent(location, time, MpiRequestCancelledEvent { request }, std::move(attributes));
    return *this;
}

Otf2ArchiveWriter& Otf2ArchiveWriter::nonBlockingCollectiveRequest(
    uint64_t location, uint64_t time, uint64_t request, EventAttributes attributes)
{
    m_state->addEvent(location, time, NonBlockingCollectiveRequestEvent { request }, std::move(attributes));
    return *this;
}

Otf2ArchiveWriter& Otf2ArchiveWriter::nonBlockingCollectiveComplete(uint64_t location, uint64_t time, CollectiveOp op,
    uint32_t comm, uint32_t root, uint64_t sizeSent, uint64_t sizeReceived, uint64_t request,
    EventAttributes attributes)
{
    m_state->addEvent(location, time,
        NonBlockingCollectiveCompleteEvent { op, comm, root, sizeSent, sizeReceived, request }, std::move(attributes));
    return *this;
}

Otf2ArchiveWriter& Otf2ArchiveWriter::mpiCollectiveBegin(uint64_t location, uint64_t time, EventAttributes attributes)
{
    m_state->addEvent(location, time, MpiCollectiveBeginEvent {}, std::move(attributes));
    return *this;
}

Otf2ArchiveWriter& Otf2ArchiveWriter::mpiCollectiveEnd(uint64_t location, uint64_t time, CollectiveOp op, uint32_t comm,
    uint32_t root, uint64_t sizeSent, uint64_t sizeReceived, EventAttributes attributes)
{
    m_state->addEvent(
        location, time, MpiCollectiveEndEvent { op, comm, root, sizeSent, sizeReceived }, std::move(attributes));
    return *this;
}

Otf2ArchiveWriter& Otf2ArchiveWriter::programBegin(uint64_t location, uint64_t time, const std::string& programName,
    const std::vector<std::string>& arguments, EventAttributes attributes)
{
    ProgramBeginEvent event { m_state->intern(programName), {} };
    for (const auto& argument : arguments) {
        event.arguments.push_back(m_state->intern(argument));
    }
    m_state->addEvent(location, time, std::move(event), std::move(attributes));
    return *this;
}

Otf2ArchiveWriter& Otf2ArchiveWriter::programEnd(
    uint64_t location, uint64_t time, int64_t exitStatus, EventAttributes attributes)
{
    m_state->addEvent(location, time, ProgramEndEvent { exitStatus }, std::move(attributes));
    return *this;
}

Otf2ArchiveWriter& Otf2ArchiveWriter::parameterString(
    uint64_t location, uint64_t time, uint32_t parameter, const std::string& text, EventAttributes attributes)
{
    m_state->addEvent(location, time, ParameterStringEvent { parameter, m_state->intern(text) }, std::move(attributes));
    return *this;
}

Otf2ArchiveWriter& Otf2ArchiveWriter::parameterInt(
    uint64_t location, uint64_t time, uint32_t parameter, int64_t value, EventAttributes attributes)
{
    m_state->addEvent(location, time, ParameterIntEvent { parameter, value }, std::move(attributes));
    return *this;
}

Otf2ArchiveWriter& Otf2ArchiveWriter::parameterUnsignedInt(
    uint64_t location, uint64_t time, uint32_t parameter, uint64_t value, EventAttributes attributes)
{
    m_state->addEvent(location, time, ParameterUnsignedIntEvent { parameter, value }, std::move(attributes));
    return *this;
}

Otf2ArchiveWriter& Otf2ArchiveWriter::metric(
    uint64_t location, uint64_t time, uint32_t metric, std::vector<MetricValue> values, EventAttributes attributes)
{
    if (values.size() > UINT8_MAX) {
        throw std::logic_error("a metric event carries at most 255 values");
    }
    m_state->addEvent(location, time, MetricEvent { metric, std::move(values) }, std::move(attributes));
    return *this;
}

Otf2ArchiveWriter& Otf2ArchiveWriter::measurementOnOff(
    uint64_t location, uint64_t time, bool on, EventAttributes attributes)
{
    m_state->addEvent(location, time, MeasurementOnOffEvent { on }, std::move(attributes));
    return *this;
}

Otf2ArchiveWriter& Otf2ArchiveWriter::bufferFlush(
    uint64_t location, uint64_t time, uint64_t stopTime, EventAttributes attributes)
{
    m_state->addEvent(location, time, BufferFlushEvent { stopTime }, std::move(attributes));
    return *this;
}

Otf2ArchiveWriter& Otf2ArchiveWriter::callingContextEnter(
    uint64_t location, uint64_t time, uint32_t callingContext, uint32_t unwindDistance, EventAttributes attributes)
{
    m_state->addEvent(
        location, time, CallingContextEnterEvent { callingContext, unwindDistance }, std::move(attributes));
    return *this;
}

Otf2ArchiveWriter& Otf2ArchiveWriter::callingContextLeave(
    uint64_t location, uint64_t time, uint32_t callingContext, EventAttributes attributes)
{
    m_state->addEvent(location, time, CallingContextLeaveEvent { callingContext }, std::move(attributes));
    return *this;
}

Otf2ArchiveWriter& Otf2ArchiveWriter::callingContextSample(uint64_t location, uint64_t time, uint32_t callingContext,
    uint32_t unwindDistance, uint32_t interruptGenerator, EventAttributes attributes)
{
    m_state->addEvent(location, time, CallingContextSampleEvent { callingContext, unwindDistance, interruptGenerator },
        std::move(attributes));
    return *this;
}

Otf2ArchiveWriter& Otf2ArchiveWriter::rawEvent(
    uint64_t location, uint64_t time, RawEvent write, EventAttributes attributes)
{
    m_state->addEvent(location, time, RawEventPayload { std::move(write) }, std::move(attributes));
    return *this;
}

Otf2ArchiveWriter& Otf2ArchiveWriter::rawDefinition(RawDefinition write)
{
    m_state->rawDefinitions.push_back(std::move(write));
    return *this;
}

Otf2ArchiveWriter& Otf2ArchiveWriter::rawSnapshots(uint64_t location, RawSnapshots write)
{
    m_state->rawSnapshots[location].push_back(std::move(write));
    return *this;
}

Otf2ArchiveWriter& Otf2ArchiveWriter::allowUndefinedReferences(bool allow)
{
    m_state->allowUndefinedReferences = allow;
    return *this;
}

Otf2ArchiveWriter& Otf2ArchiveWriter::allowDuplicateDefinitions(bool allow)
{
    m_state->allowDuplicateDefinitions = allow;
    return *this;
}

std::filesystem::path Otf2ArchiveWriter::write(const std::filesystem::path& directory) const
{
    const State& s = *m_state;
    if (const auto found = s.problems(); !found.empty()) {
        std::string text = "the archive is not what the test meant:";
        for (const auto& problem : found) {
            text += "\n  " + problem;
        }
        throw std::logic_error(text);
    }

    std::filesystem::create_directories(directory);
    const auto anchor = directory / (s.name + ".otf2");
    for (const auto& existing : { anchor, directory / (s.name + ".def"), directory / s.name }) {
        if (std::filesystem::exists(existing)) {
            throw std::runtime_error("an archive exists already at " + existing.string());
        }
    }

    try {
        s.writeArchive(directory);
    } catch (...) {
        // A half-written archive would pass for a test's deliberate damage.
        std::error_code ignored;
        std::filesystem::remove(anchor, ignored);
        std::filesystem::remove(directory / (s.name + ".def"), ignored);
        std::filesystem::remove_all(directory / s.name, ignored);
        throw;
    }
    return anchor;
}

void Otf2ArchiveWriter::State::writeArchive(const std::filesystem::path& directory) const
{
    struct ArchiveCloser {
        void operator()(OTF2_Archive* archive) const { OTF2_Archive_Close(archive); }
    };
    std::unique_ptr<OTF2_Archive, ArchiveCloser> archive(OTF2_Archive_Open(directory.c_str(), name.c_str(),
        OTF2_FILEMODE_WRITE, kEventChunkSize, kDefinitionChunkSize, OTF2_SUBSTRATE_POSIX, OTF2_COMPRESSION_NONE));
    if (!archive) {
        throw std::runtime_error("OTF2 could not open an archive in " + directory.string() + " for writing");
    }
    OTF2_Archive* a = archive.get();
    check(OTF2_Archive_SetFlushCallbacks(a, &kFlushCallbacks, nullptr), "setting the flush callbacks");
    check(OTF2_Archive_SetSerialCollectiveCallbacks(a), "setting the collective callbacks");
    if (!creator.empty()) {
        check(OTF2_Archive_SetCreator(a, creator.c_str()), "setting the creator");
    }
    if (!description.empty()) {
        check(OTF2_Archive_SetDescription(a, description.c_str()), "setting the description");
    }
    if (!machineName.empty()) {
        check(OTF2_Archive_SetMachineName(a, machineName.c_str()), "setting the machine name");
    }
    for (const auto& [key, value] : traceProperties) {
        check(OTF2_Archive_SetProperty(a, key.c_str(), value.c_str(), true), "setting property " + key);
    }

    // Every location gets its files, also without events, as measurement
    // systems write them.
    std::set<uint64_t> locationIds;
    for (const auto& location : locations) {
        locationIds.insert(location.id);
    }
    for (const auto& [location, list] : events) {
        locationIds.insert(location);
    }

    check(OTF2_Archive_OpenEvtFiles(a), "opening the event files");
    static const std::vector<Event> noEvents;
    for (uint64_t location : locationIds) {
        OTF2_EvtWriter* writer = OTF2_Archive_GetEvtWriter(a, location);
        if (!writer) {
            throw std::runtime_error("OTF2 gave no event writer for location " + std::to_string(location));
        }
        const auto listed = events.find(location);
        writeEvents(writer, listed == events.end() ? noEvents : listed->second);
        check(OTF2_Archive_CloseEvtWriter(a, writer), "closing an event writer");
    }
    check(OTF2_Archive_CloseEvtFiles(a), "closing the event files");

    if (!rawSnapshots.empty()) {
        check(OTF2_Archive_OpenSnapFiles(a), "opening the snapshot files");
        for (const auto& [location, writes] : rawSnapshots) {
            OTF2_SnapWriter* writer = OTF2_Archive_GetSnapWriter(a, location);
            if (!writer) {
                throw std::runtime_error("OTF2 gave no snapshot writer for location " + std::to_string(location));
            }
            for (const auto& write : writes) {
                check(write(writer), "writing raw snapshot records");
            }
            check(OTF2_Archive_CloseSnapWriter(a, writer), "closing a snapshot writer");
        }
        check(OTF2_Archive_CloseSnapFiles(a), "closing the snapshot files");
    }

    check(OTF2_Archive_OpenDefFiles(a), "opening the local definition files");
    for (uint64_t location : locationIds) {
        OTF2_DefWriter* writer = OTF2_Archive_GetDefWriter(a, location);
        if (!writer) {
            throw std::runtime_error("OTF2 gave no definition writer for location " + std::to_string(location));
        }
        if (const auto offsets = clockOffsets.find(location); offsets != clockOffsets.end()) {
            for (const auto& offset : offsets->second) {
                check(OTF2_DefWriter_WriteClockOffset(writer, offset.time, offset.offset, offset.standardDeviation),
                    "writing a clock offset");
            }
        }
        check(OTF2_Archive_CloseDefWriter(a, writer), "closing a definition writer");
    }
    check(OTF2_Archive_CloseDefFiles(a), "closing the local definition files");

    OTF2_GlobalDefWriter* globalWriter = OTF2_Archive_GetGlobalDefWriter(a);
    if (!globalWriter) {
        throw std::runtime_error("OTF2 gave no global definition writer");
    }
    writeGlobalDefinitions(globalWriter);
    check(OTF2_Archive_CloseGlobalDefWriter(a, globalWriter), "closing the global definition writer");

    for (const auto& thumb : thumbnails) {
        OTF2_ThumbWriter* writer = OTF2_Archive_GetThumbWriter(a, thumb.name.c_str(), thumb.description.c_str(),
            thumb.type, static_cast<uint32_t>(thumb.samples.size()), static_cast<uint32_t>(thumb.refs.size()),
            thumb.refs.data());
        if (!writer) {
            throw std::runtime_error("OTF2 gave no thumbnail writer for " + thumb.name);
        }
        for (const auto& sample : thumb.samples) {
            check(OTF2_ThumbWriter_WriteSample(
                      writer, sample.baseline, static_cast<uint32_t>(sample.values.size()), sample.values.data()),
                "writing a thumbnail sample");
        }
    }

    check(OTF2_Archive_Close(archive.release()), "closing the archive");
}

} // namespace otf2test
