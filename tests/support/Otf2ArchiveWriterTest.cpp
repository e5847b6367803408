#include "support/Otf2ArchiveWriter.h"
#include "support/Otf2MalformedArchive.h"
#include "support/TempDir.h"

#include <otf2/otf2.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <functional>
#include <map>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

namespace otf2test {
namespace {

namespace fs = std::filesystem;

// What the OTF2 reader API reports about an archive, read independently of
// the writer. Events are kept as short texts in the global time order, so
// that a test compares a whole sequence at once.
struct ReadBack {
    std::string failure; // the step that failed, empty when everything was read
    uint64_t announcedLocations = 0;
    std::string creator;
    std::map<std::string, std::string> traceProperties;
    uint64_t timerResolution = 0;
    uint64_t globalOffset = 0;
    uint64_t traceLength = 0;
    std::map<uint32_t, std::string> strings;
    std::vector<std::string> definitions; // every definition other than strings, as text
    std::vector<uint64_t> locationIds; // Location records in order, repeats included
    std::map<uint64_t, std::string> locationNames;
    std::map<uint64_t, uint64_t> announcedEvents;
    std::vector<std::string> clockOffsets;
    struct Event {
        uint64_t location;
        uint64_t time;
        std::string kind;
        std::string text;
    };
    std::vector<Event> events;

    std::string text(uint32_t ref) const
    {
        const auto found = strings.find(ref);
        return found == strings.end() ? "<undefined " + std::to_string(ref) + ">" : found->second;
    }

    size_t count(const std::string& kind, uint64_t location) const
    {
        size_t n = 0;
        for (const auto& event : events) {
            n += event.kind == kind && event.location == location;
        }
        return n;
    }

    std::vector<std::string> eventsOf(uint64_t location) const
    {
        std::vector<std::string> texts;
        for (const auto& event : events) {
            if (event.location == location) {
                texts.push_back("@" + std::to_string(event.time) + " " + event.text);
            }
        }
        return texts;
    }

    bool hasDefinition(const std::string& text) const
    {
        for (const auto& definition : definitions) {
            if (definition == text) {
                return true;
            }
        }
        return false;
    }
};

ReadBack& self(void* userData)
{
    return *static_cast<ReadBack*>(userData);
}

std::string valueText(const ReadBack& rb, OTF2_Type type, OTF2_AttributeValue value)
{
    switch (type) {
    case OTF2_TYPE_UINT8:
        return std::to_string(value.uint8);
    case OTF2_TYPE_UINT32:
        return std::to_string(value.uint32);
    case OTF2_TYPE_UINT64:
        return std::to_string(value.uint64);
    case OTF2_TYPE_INT64:
        return std::to_string(value.int64);
    case OTF2_TYPE_DOUBLE: {
        std::ostringstream out;
        out << value.float64;
        return out.str();
    }
    case OTF2_TYPE_STRING:
        return "'" + rb.text(value.stringRef) + "'";
    case OTF2_TYPE_LOCATION:
        return "location " + std::to_string(value.locationRef);
    default:
        return "type " + std::to_string(int(type)) + " " + std::to_string(value.uint32);
    }
}

void addEvent(void* userData, OTF2_LocationRef location, OTF2_TimeStamp time, OTF2_AttributeList* attributes,
    const std::string& kind, const std::string& arguments)
{
    auto& rb = self(userData);
    std::string text = kind + (arguments.empty() ? "" : " " + arguments);
    const uint32_t n = attributes ? OTF2_AttributeList_GetNumberOfElements(attributes) : 0;
    for (uint32_t i = 0; i < n; ++i) {
        OTF2_AttributeRef attribute;
        OTF2_Type type;
        OTF2_AttributeValue value;
        OTF2_AttributeList_GetAttributeByIndex(attributes, i, &attribute, &type, &value);
        text += " [" + std::to_string(attribute) + "=" + valueText(rb, type, value) + "]";
    }
    rb.events.push_back({ location, time, kind, text });
}

template <class... T> std::string join(const T&... values)
{
    std::ostringstream out;
    [[maybe_unused]] const char* separator = "";
    ((out << separator << values, separator = " "), ...);
    return out.str();
}

OTF2_CallbackCode onClock(void* u, uint64_t resolution, uint64_t offset, uint64_t length, uint64_t)
{
    self(u).timerResolution = resolution;
    self(u).globalOffset = offset;
    self(u).traceLength = length;
    return OTF2_CALLBACK_SUCCESS;
}

OTF2_CallbackCode onString(void* u, OTF2_StringRef ref, const char* text)
{
    self(u).strings[ref] = text;
    return OTF2_CALLBACK_SUCCESS;
}

OTF2_CallbackCode onParadigm(void* u, OTF2_Paradigm paradigm, OTF2_StringRef name, OTF2_ParadigmClass paradigmClass)
{
    self(u).definitions.push_back(join("paradigm", int(paradigm), self(u).text(name), int(paradigmClass)));
    return OTF2_CALLBACK_SUCCESS;
}

OTF2_CallbackCode onParadigmProperty(
    void* u, OTF2_Paradigm paradigm, OTF2_ParadigmProperty property, OTF2_Type type, OTF2_AttributeValue value)
{
    self(u).definitions.push_back(
        join("paradigm property", int(paradigm), int(property), valueText(self(u), type, value)));
    return OTF2_CALLBACK_SUCCESS;
}

OTF2_CallbackCode onAttribute(void* u, OTF2_AttributeRef ref, OTF2_StringRef name, OTF2_StringRef, OTF2_Type type)
{
    self(u).definitions.push_back(join("attribute", ref, self(u).text(name), int(type)));
    return OTF2_CALLBACK_SUCCESS;
}

OTF2_CallbackCode onNode(
    void* u, OTF2_SystemTreeNodeRef ref, OTF2_StringRef name, OTF2_StringRef className, OTF2_SystemTreeNodeRef parent)
{
    self(u).definitions.push_back(
        join("node", ref, self(u).text(name), self(u).text(className), "parent", int64_t(int32_t(parent))));
    return OTF2_CALLBACK_SUCCESS;
}

OTF2_CallbackCode onNodeDomain(void* u, OTF2_SystemTreeNodeRef node, OTF2_SystemTreeDomain domain)
{
    self(u).definitions.push_back(join("node domain", node, int(domain)));
    return OTF2_CALLBACK_SUCCESS;
}

OTF2_CallbackCode onNodeProperty(
    void* u, OTF2_SystemTreeNodeRef node, OTF2_StringRef name, OTF2_Type type, OTF2_AttributeValue value)
{
    self(u).definitions.push_back(
        join("node property", node, self(u).text(name), "=", valueText(self(u), type, value)));
    return OTF2_CALLBACK_SUCCESS;
}

OTF2_CallbackCode onLocationGroup(void* u, OTF2_LocationGroupRef ref, OTF2_StringRef name, OTF2_LocationGroupType type,
    OTF2_SystemTreeNodeRef parent, OTF2_LocationGroupRef creator)
{
    self(u).definitions.push_back(join("location group", ref, self(u).text(name), "type", int(type), "parent",
        int64_t(int32_t(parent)), "creator", int64_t(int32_t(creator))));
    return OTF2_CALLBACK_SUCCESS;
}

OTF2_CallbackCode onLocationGroupProperty(
    void* u, OTF2_LocationGroupRef group, OTF2_StringRef name, OTF2_Type type, OTF2_AttributeValue value)
{
    self(u).definitions.push_back(
        join("location group property", group, self(u).text(name), "=", valueText(self(u), type, value)));
    return OTF2_CALLBACK_SUCCESS;
}

OTF2_CallbackCode onLocation(void* u, OTF2_LocationRef ref, OTF2_StringRef name, OTF2_LocationType type,
    uint64_t numberOfEvents, OTF2_LocationGroupRef group)
{
    auto& rb = self(u);
    rb.locationIds.push_back(ref);
    rb.locationNames[ref] = rb.text(name);
    rb.announcedEvents[ref] = numberOfEvents;
    rb.definitions.push_back(join("location", ref, "type", int(type), "group", int64_t(int32_t(group))));
    return OTF2_CALLBACK_SUCCESS;
}

OTF2_CallbackCode onLocationProperty(
    void* u, OTF2_LocationRef location, OTF2_StringRef name, OTF2_Type type, OTF2_AttributeValue value)
{
    self(u).definitions.push_back(
        join("location property", location, self(u).text(name), "=", valueText(self(u), type, value)));
    return OTF2_CALLBACK_SUCCESS;
}

OTF2_CallbackCode onRegion(void* u, OTF2_RegionRef ref, OTF2_StringRef name, OTF2_StringRef canonicalName,
    OTF2_StringRef, OTF2_RegionRole role, OTF2_Paradigm paradigm, OTF2_RegionFlag, OTF2_StringRef file, uint32_t begin,
    uint32_t end)
{
    auto& rb = self(u);
    rb.definitions.push_back(join("region", ref, rb.text(name), "aka", rb.text(canonicalName), "role", int(role),
        "paradigm", int(paradigm), "in", rb.text(file), begin, end));
    return OTF2_CALLBACK_SUCCESS;
}

OTF2_CallbackCode onGroup(void* u, OTF2_GroupRef ref, OTF2_StringRef name, OTF2_GroupType type, OTF2_Paradigm paradigm,
    OTF2_GroupFlag, uint32_t count, const uint64_t* members)
{
    std::string text
        = join("group", ref, "'" + self(u).text(name) + "'", "type", int(type), "paradigm", int(paradigm), "members");
    for (uint32_t i = 0; i < count; ++i) {
        text += ' ';
        text += std::to_string(members[i]);
    }
    self(u).definitions.push_back(text);
    return OTF2_CALLBACK_SUCCESS;
}

OTF2_CallbackCode onComm(
    void* u, OTF2_CommRef ref, OTF2_StringRef name, OTF2_GroupRef group, OTF2_CommRef parent, OTF2_CommFlag)
{
    self(u).definitions.push_back(
        join("comm", ref, self(u).text(name), "group", group, "parent", int64_t(int32_t(parent))));
    return OTF2_CALLBACK_SUCCESS;
}

OTF2_CallbackCode onMetricMember(void* u, OTF2_MetricMemberRef ref, OTF2_StringRef name, OTF2_StringRef,
    OTF2_MetricType type, OTF2_MetricMode mode, OTF2_Type valueType, OTF2_Base, int64_t, OTF2_StringRef unit)
{
    self(u).definitions.push_back(join("metric member", ref, self(u).text(name), "type", int(type), "mode", int(mode),
        "value", int(valueType), "unit", self(u).text(unit)));
    return OTF2_CALLBACK_SUCCESS;
}

OTF2_CallbackCode onMetricClass(void* u, OTF2_MetricRef ref, uint8_t count, const OTF2_MetricMemberRef* members,
    OTF2_MetricOccurrence, OTF2_RecorderKind kind)
{
    std::string text = join("metric class", ref, "kind", int(kind), "members");
    for (uint8_t i = 0; i < count; ++i) {
        text += ' ';
        text += std::to_string(members[i]);
    }
    self(u).definitions.push_back(text);
    return OTF2_CALLBACK_SUCCESS;
}

OTF2_CallbackCode onMetricInstance(void* u, OTF2_MetricRef ref, OTF2_MetricRef metricClass, OTF2_LocationRef recorder,
    OTF2_MetricScope scope, uint64_t scopeRef)
{
    self(u).definitions.push_back(
        join("metric instance", ref, "class", metricClass, "recorder", recorder, "scope", int(scope), scopeRef));
    return OTF2_CALLBACK_SUCCESS;
}

OTF2_CallbackCode onInterruptGenerator(void* u, OTF2_InterruptGeneratorRef ref, OTF2_StringRef name,
    OTF2_InterruptGeneratorMode mode, OTF2_Base, int64_t, uint64_t period)
{
    self(u).definitions.push_back(join("interrupt generator", ref, self(u).text(name), int(mode), period));
    return OTF2_CALLBACK_SUCCESS;
}

OTF2_CallbackCode onCallingContext(void* u, OTF2_CallingContextRef ref, OTF2_RegionRef region,
    OTF2_SourceCodeLocationRef, OTF2_CallingContextRef parent)
{
    self(u).definitions.push_back(join("calling context", ref, "region", region, "parent", int64_t(int32_t(parent))));
    return OTF2_CALLBACK_SUCCESS;
}

OTF2_CallbackCode onClockOffset(void* u, OTF2_TimeStamp time, int64_t offset, double deviation)
{
    self(u).clockOffsets.push_back(join(time, offset, deviation));
    return OTF2_CALLBACK_SUCCESS;
}

#define EVENT_ARGS OTF2_LocationRef l, OTF2_TimeStamp t, void *u, OTF2_AttributeList *a
#define EVENT(kind, ...) (addEvent(u, l, t, a, kind, join(__VA_ARGS__)), OTF2_CALLBACK_SUCCESS)

OTF2_CallbackCode onEnter(EVENT_ARGS, OTF2_RegionRef r)
{
    return EVENT("Enter", r);
}
OTF2_CallbackCode onLeave(EVENT_ARGS, OTF2_RegionRef r)
{
    return EVENT("Leave", r);
}
OTF2_CallbackCode onMpiSend(EVENT_ARGS, uint32_t to, OTF2_CommRef c, uint32_t tag, uint64_t n)
{
    return EVENT("MpiSend", to, c, tag, n);
}
OTF2_CallbackCode onMpiRecv(EVENT_ARGS, uint32_t from, OTF2_CommRef c, uint32_t tag, uint64_t n)
{
    return EVENT("MpiRecv", from, c, tag, n);
}
OTF2_CallbackCode onMpiIsend(EVENT_ARGS, uint32_t to, OTF2_CommRef c, uint32_t tag, uint64_t n, uint64_t request)
{
    return EVENT("MpiIsend", to, c, tag, n, request);
}
OTF2_CallbackCode onMpiIsendComplete(EVENT_ARGS, uint64_t request)
{
    return EVENT("MpiIsendComplete", request);
}
OTF2_CallbackCode onMpiIrecvRequest(EVENT_ARGS, uint64_t request)
{
    return EVENT("MpiIrecvRequest", request);
}
OTF2_CallbackCode onMpiIrecv(EVENT_ARGS, uint32_t from, OTF2_CommRef c, uint32_t tag, uint64_t n, uint64_t request)
{
    return EVENT("MpiIrecv", from, c, tag, n, request);
}
OTF2_CallbackCode onMpiRequestTest(EVENT_ARGS, uint64_t request)
{
    return EVENT("MpiRequestTest", request);
}
OTF2_CallbackCode onMpiRequestCancelled(EVENT_ARGS, uint64_t request)
{
    return EVENT("MpiRequestCancelled", request);
}
OTF2_CallbackCode onMpiCollectiveBegin(EVENT_ARGS)
{
    return EVENT("MpiCollectiveBegin");
}
OTF2_CallbackCode onMpiCollectiveEnd(
    EVENT_ARGS, OTF2_CollectiveOp op, OTF2_CommRef c, uint32_t root, uint64_t sent, uint64_t received)
{
    return EVENT("MpiCollectiveEnd", int(op), c, int64_t(int32_t(root)), sent, received);
}
OTF2_CallbackCode onNonBlockingCollectiveRequest(EVENT_ARGS, uint64_t request)
{
    return EVENT("NonBlockingCollectiveRequest", request);
}
OTF2_CallbackCode onNonBlockingCollectiveComplete(
    EVENT_ARGS, OTF2_CollectiveOp op, OTF2_CommRef c, uint32_t root, uint64_t sent, uint64_t received, uint64_t request)
{
    return EVENT("NonBlockingCollectiveComplete", int(op), c, int64_t(int32_t(root)), sent, received, request);
}
OTF2_CallbackCode onProgramBegin(EVENT_ARGS, OTF2_StringRef name, uint32_t count, const OTF2_StringRef* arguments)
{
    std::string text = self(u).text(name);
    for (uint32_t i = 0; i < count; ++i) {
        text += ' ';
        text += self(u).text(arguments[i]);
    }
    return EVENT("ProgramBegin", text);
}
OTF2_CallbackCode onProgramEnd(EVENT_ARGS, int64_t status)
{
    return EVENT("ProgramEnd", status);
}
OTF2_CallbackCode onMetric(
    EVENT_ARGS, OTF2_MetricRef metric, uint8_t count, const OTF2_Type* types, const OTF2_MetricValue* values)
{
    std::ostringstream text;
    text << metric;
    for (uint8_t i = 0; i < count; ++i) {
        switch (types[i]) {
        case OTF2_TYPE_INT64:
            text << " i" << values[i].signed_int;
            break;
        case OTF2_TYPE_UINT64:
            text << " u" << values[i].unsigned_int;
            break;
        default:
            text << " d" << values[i].floating_point;
            break;
        }
    }
    return EVENT("Metric", text.str());
}
OTF2_CallbackCode onMeasurementOnOff(EVENT_ARGS, OTF2_MeasurementMode mode)
{
    return EVENT("MeasurementOnOff", mode == OTF2_MEASUREMENT_ON ? "on" : "off");
}
OTF2_CallbackCode onBufferFlush(EVENT_ARGS, OTF2_TimeStamp stop)
{
    return EVENT("BufferFlush", stop);
}
OTF2_CallbackCode onCallingContextEnter(EVENT_ARGS, OTF2_CallingContextRef c, uint32_t unwind)
{
    return EVENT("CallingContextEnter", c, unwind);
}
OTF2_CallbackCode onCallingContextLeave(EVENT_ARGS, OTF2_CallingContextRef c)
{
    return EVENT("CallingContextLeave", c);
}
OTF2_CallbackCode onCallingContextSample(
    EVENT_ARGS, OTF2_CallingContextRef c, uint32_t unwind, OTF2_InterruptGeneratorRef generator)
{
    return EVENT("CallingContextSample", c, unwind, generator);
}

#undef EVENT
#undef EVENT_ARGS

std::string failed(const std::string& step, OTF2_ErrorCode code)
{
    return step + ": " + OTF2_Error_GetName(code);
}

void readEvents(OTF2_Reader* reader, ReadBack& rb)
{
    std::vector<uint64_t> locations(rb.locationIds);
    for (uint64_t location : locations) {
        OTF2_Reader_SelectLocation(reader, location);
    }
    if (auto code = OTF2_Reader_OpenDefFiles(reader); code != OTF2_SUCCESS) {
        rb.failure = failed("local definitions", code);
        return;
    }
    OTF2_DefReaderCallbacks* defCallbacks = OTF2_DefReaderCallbacks_New();
    OTF2_DefReaderCallbacks_SetClockOffsetCallback(defCallbacks, onClockOffset);
    for (uint64_t location : locations) {
        OTF2_DefReader* defReader = OTF2_Reader_GetDefReader(reader, location);
        if (!defReader) {
            rb.failure = "local definitions: no reader for " + std::to_string(location);
            break;
        }
        OTF2_Reader_RegisterDefCallbacks(reader, defReader, defCallbacks, &rb);
        uint64_t read = 0;
        if (auto code = OTF2_Reader_ReadAllLocalDefinitions(reader, defReader, &read); code != OTF2_SUCCESS) {
            rb.failure = failed("local definitions", code);
        }
        OTF2_Reader_CloseDefReader(reader, defReader);
        if (!rb.failure.empty()) {
            break;
        }
    }
    OTF2_DefReaderCallbacks_Delete(defCallbacks);
    OTF2_Reader_CloseDefFiles(reader);
    if (!rb.failure.empty()) {
        return;
    }

    if (auto code = OTF2_Reader_OpenEvtFiles(reader); code != OTF2_SUCCESS) {
        rb.failure = failed("events", code);
        return;
    }
    for (uint64_t location : locations) {
        if (!OTF2_Reader_GetEvtReader(reader, location)) {
            rb.failure = "events: no reader for " + std::to_string(location);
            OTF2_Reader_CloseEvtFiles(reader);
            return;
        }
    }
    OTF2_GlobalEvtReader* events = OTF2_Reader_GetGlobalEvtReader(reader);
    if (!events) {
        rb.failure = "events: no global event reader";
        OTF2_Reader_CloseEvtFiles(reader);
        return;
    }
    OTF2_GlobalEvtReaderCallbacks* callbacks = OTF2_GlobalEvtReaderCallbacks_New();
    OTF2_GlobalEvtReaderCallbacks_SetEnterCallback(callbacks, onEnter);
    OTF2_GlobalEvtReaderCallbacks_SetLeaveCallback(callbacks, onLeave);
    OTF2_GlobalEvtReaderCallbacks_SetMpiSendCallback(callbacks, onMpiSend);
    OTF2_GlobalEvtReaderCallbacks_SetMpiRecvCallback(callbacks, onMpiRecv);
    OTF2_GlobalEvtReaderCallbacks_SetMpiIsendCallback(callbacks, onMpiIsend);
    OTF2_GlobalEvtReaderCallbacks_SetMpiIsendCompleteCallback(callbacks, onMpiIsendComplete);
    OTF2_GlobalEvtReaderCallbacks_SetMpiIrecvRequestCallback(callbacks, onMpiIrecvRequest);
    OTF2_GlobalEvtReaderCallbacks_SetMpiIrecvCallback(callbacks, onMpiIrecv);
    OTF2_GlobalEvtReaderCallbacks_SetMpiRequestTestCallback(callbacks, onMpiRequestTest);
    OTF2_GlobalEvtReaderCallbacks_SetMpiRequestCancelledCallback(callbacks, onMpiRequestCancelled);
    OTF2_GlobalEvtReaderCallbacks_SetMpiCollectiveBeginCallback(callbacks, onMpiCollectiveBegin);
    OTF2_GlobalEvtReaderCallbacks_SetMpiCollectiveEndCallback(callbacks, onMpiCollectiveEnd);
    OTF2_GlobalEvtReaderCallbacks_SetNonBlockingCollectiveRequestCallback(callbacks, onNonBlockingCollectiveRequest);
    OTF2_GlobalEvtReaderCallbacks_SetNonBlockingCollectiveCompleteCallback(callbacks, onNonBlockingCollectiveComplete);
    OTF2_GlobalEvtReaderCallbacks_SetProgramBeginCallback(callbacks, onProgramBegin);
    OTF2_GlobalEvtReaderCallbacks_SetProgramEndCallback(callbacks, onProgramEnd);
    OTF2_GlobalEvtReaderCallbacks_SetMetricCallback(callbacks, onMetric);
    OTF2_GlobalEvtReaderCallbacks_SetMeasurementOnOffCallback(callbacks, onMeasurementOnOff);
    OTF2_GlobalEvtReaderCallbacks_SetBufferFlushCallback(callbacks, onBufferFlush);
    OTF2_GlobalEvtReaderCallbacks_SetCallingContextEnterCallback(callbacks, onCallingContextEnter);
    OTF2_GlobalEvtReaderCallbacks_SetCallingContextLeaveCallback(callbacks, onCallingContextLeave);
    OTF2_GlobalEvtReaderCallbacks_SetCallingContextSampleCallback(callbacks, onCallingContextSample);
    OTF2_Reader_RegisterGlobalEvtCallbacks(reader, events, callbacks, &rb);
    OTF2_GlobalEvtReaderCallbacks_Delete(callbacks);
    uint64_t read = 0;
    if (auto code = OTF2_Reader_ReadAllGlobalEvents(reader, events, &read); code != OTF2_SUCCESS) {
        rb.failure = failed("events", code);
    }
    OTF2_Reader_CloseGlobalEvtReader(reader, events);
    OTF2_Reader_CloseEvtFiles(reader);
}

ReadBack readArchive(const fs::path& anchor)
{
    ReadBack rb;
    OTF2_Reader* reader = OTF2_Reader_Open(anchor.c_str());
    if (!reader) {
        rb.failure = "open";
        return rb;
    }
    OTF2_Reader_SetSerialCollectiveCallbacks(reader);
    OTF2_Reader_GetNumberOfLocations(reader, &rb.announcedLocations);
    char* creator = nullptr;
    if (OTF2_Reader_GetCreator(reader, &creator) == OTF2_SUCCESS && creator) {
        rb.creator = creator;
        std::free(creator);
    }
    uint32_t propertyCount = 0;
    char** names = nullptr;
    if (OTF2_Reader_GetPropertyNames(reader, &propertyCount, &names) == OTF2_SUCCESS) {
        for (uint32_t i = 0; i < propertyCount; ++i) {
            char* value = nullptr;
            if (OTF2_Reader_GetProperty(reader, names[i], &value) == OTF2_SUCCESS) {
                rb.traceProperties[names[i]] = value;
                std::free(value);
            }
        }
        std::free(names);
    }

    OTF2_GlobalDefReader* definitions = OTF2_Reader_GetGlobalDefReader(reader);
    if (!definitions) {
        rb.failure = "definitions: no reader";
        OTF2_Reader_Close(reader);
        return rb;
    }
    OTF2_GlobalDefReaderCallbacks* callbacks = OTF2_GlobalDefReaderCallbacks_New();
    OTF2_GlobalDefReaderCallbacks_SetClockPropertiesCallback(callbacks, onClock);
    OTF2_GlobalDefReaderCallbacks_SetStringCallback(callbacks, onString);
    OTF2_GlobalDefReaderCallbacks_SetParadigmCallback(callbacks, onParadigm);
    OTF2_GlobalDefReaderCallbacks_SetParadigmPropertyCallback(callbacks, onParadigmProperty);
    OTF2_GlobalDefReaderCallbacks_SetAttributeCallback(callbacks, onAttribute);
    OTF2_GlobalDefReaderCallbacks_SetSystemTreeNodeCallback(callbacks, onNode);
    OTF2_GlobalDefReaderCallbacks_SetSystemTreeNodeDomainCallback(callbacks, onNodeDomain);
    OTF2_GlobalDefReaderCallbacks_SetSystemTreeNodePropertyCallback(callbacks, onNodeProperty);
    OTF2_GlobalDefReaderCallbacks_SetLocationGroupCallback(callbacks, onLocationGroup);
    OTF2_GlobalDefReaderCallbacks_SetLocationGroupPropertyCallback(callbacks, onLocationGroupProperty);
    OTF2_GlobalDefReaderCallbacks_SetLocationCallback(callbacks, onLocation);
    OTF2_GlobalDefReaderCallbacks_SetLocationPropertyCallback(callbacks, onLocationProperty);
    OTF2_GlobalDefReaderCallbacks_SetRegionCallback(callbacks, onRegion);
    OTF2_GlobalDefReaderCallbacks_SetGroupCallback(callbacks, onGroup);
    OTF2_GlobalDefReaderCallbacks_SetCommCallback(callbacks, onComm);
    OTF2_GlobalDefReaderCallbacks_SetMetricMemberCallback(callbacks, onMetricMember);
    OTF2_GlobalDefReaderCallbacks_SetMetricClassCallback(callbacks, onMetricClass);
    OTF2_GlobalDefReaderCallbacks_SetMetricInstanceCallback(callbacks, onMetricInstance);
    OTF2_GlobalDefReaderCallbacks_SetInterruptGeneratorCallback(callbacks, onInterruptGenerator);
    OTF2_GlobalDefReaderCallbacks_SetCallingContextCallback(callbacks, onCallingContext);
    OTF2_Reader_RegisterGlobalDefCallbacks(reader, definitions, callbacks, &rb);
    OTF2_GlobalDefReaderCallbacks_Delete(callbacks);
    uint64_t read = 0;
    const OTF2_ErrorCode code = OTF2_Reader_ReadAllGlobalDefinitions(reader, definitions, &read);
    OTF2_Reader_CloseGlobalDefReader(reader, definitions);
    if (code != OTF2_SUCCESS) {
        rb.failure = failed("definitions", code);
    } else {
        readEvents(reader, rb);
    }
    OTF2_Reader_Close(reader);
    return rb;
}

constexpr uint64_t kRank1 = uint64_t { 1 } << 32; // sparse ids: rank << 32 | thread

// Definitions of a small MPI + threads program: 2 processes with 2 threads
// each on one node, ranks in MPI_COMM_WORLD and a sub-communicator.
enum : uint32_t { kMain = 1, kSend = 2, kRecv = 3, kParallel = 4 };
enum : uint32_t { kWorld = 0, kHalf = 1 };
enum : uint32_t { kProcessId = 0 };

Otf2ArchiveWriter twoProcessesTwoThreads()
{
    Otf2ArchiveWriter w;
    w.creator("fixture test").traceProperty("OTF2::MPI_COMMUNICATION_COMPLETE", "true");
    w.systemTreeNode({ .id = 0,
        .name = "cluster",
        .className = "machine",
        .domains = { SystemTreeDomain::Machine },
        .properties = { { .name = "platform", .value = std::string("Linux") } } });
    w.systemTreeNode(
        { .id = 1, .name = "node0", .className = "node", .parent = 0, .domains = { SystemTreeDomain::SharedMemory } });
    w.locationGroup({ .id = 0, .name = "MPI Rank 0", .systemTreeParent = 1 });
    w.locationGroup({ .id = 1, .name = "MPI Rank 1", .systemTreeParent = 1 });
    w.location({ .id = 0, .name = "Master thread", .group = 0 });
    w.location({ .id = 1, .name = "OMP thread 1", .group = 0 });
    w.location({ .id = kRank1, .name = "Master thread", .group = 1 });
    w.location({ .id = kRank1 | 1, .name = "OMP thread 1", .group = 1 });
    w.region({ .id = kMain,
        .name = "int main(int, char**)",
        .canonicalName = "main",
        .paradigm = Paradigm::Compiler,
        .sourceFile = "ping-pong.c",
        .beginLine = 5,
        .endLine = 80 });
    w.region({ .id = kSend, .name = "MPI_Send", .role = RegionRole::Point2Point, .paradigm = Paradigm::Mpi });
    w.region({ .id = kRecv, .name = "MPI_Recv", .role = RegionRole::Point2Point, .paradigm = Paradigm::Mpi });
    w.region({ .id = kParallel, .name = "!$omp parallel", .role = RegionRole::Parallel, .paradigm = Paradigm::OpenMp });
    w.attribute({ .id = kProcessId, .name = "ProcessId", .description = "Process identifier" });
    w.group({ .id = 0, .name = "", .type = GroupType::CommLocations, .members = { 0, kRank1 } });
    w.group({ .id = 1, .name = "", .type = GroupType::CommGroup, .members = { 0, 1 } });
    w.group({ .id = 2, .name = "", .type = GroupType::CommGroup, .members = { 1 } });
    w.comm({ .id = kWorld, .name = "MPI_COMM_WORLD", .group = 1 });
    w.comm({ .id = kHalf, .name = "upper half", .group = 2, .parent = kWorld });

    w.programBegin(0, 1000, "ping-pong", { "-n", "3" }, { { kProcessId, uint64_t { 26601 } } })
        .enter(0, 1010, kMain)
        .enter(0, 1100, kSend)
        .mpiSend(0, 1110, 1, kWorld, 10, 16384)
        .leave(0, 1120, kSend)
        .enter(0, 1200, kRecv)
        .mpiRecv(0, 1290, 1, kWorld, 20, 16384)
        .leave(0, 1300, kRecv)
        .leave(0, 1900, kMain)
        .programEnd(0, 2000, 0);
    w.enter(1, 1050, kParallel).leave(1, 1060, kParallel);
    w.programBegin(kRank1, 1001, "ping-pong", { "-n", "3" }, { { kProcessId, uint64_t { 26602 } } })
        .enter(kRank1, 1011, kMain)
        .enter(kRank1, 1105, kRecv)
        .mpiRecv(kRank1, 1150, 0, kWorld, 10, 16384)
        .leave(kRank1, 1160, kRecv)
        .enter(kRank1, 1170, kSend)
        .mpiSend(kRank1, 1180, 0, kWorld, 20, 16384)
        .leave(kRank1, 1190, kSend)
        .leave(kRank1, 1950, kMain)
        .programEnd(kRank1, 2001, 0);
    w.enter(kRank1 | 1, 1055, kParallel).leave(kRank1 | 1, 1065, kParallel);
    return w;
}

class Otf2ArchiveWriterTest : public ::testing::Test {
protected:
    const fs::path& dir() const { return m_dir.path(); }

    testsupport::TempDir m_dir;
};

TEST_F(Otf2ArchiveWriterTest, TwoProcessesWithTwoThreadsReadBackThroughTheOtf2Reader)
{
    const auto anchor = twoProcessesTwoThreads().write(dir() / "run");
    EXPECT_EQ(anchor, dir() / "run" / "traces.otf2");
    EXPECT_TRUE(fs::exists(dir() / "run" / "traces.def"));
    EXPECT_TRUE(fs::exists(locationEventsPath(anchor, kRank1 | 1)));

    const ReadBack rb = readArchive(anchor);
    ASSERT_EQ(rb.failure, "");
    EXPECT_EQ(rb.creator, "fixture test");
    EXPECT_EQ(rb.traceProperties.at("OTF2::MPI_COMMUNICATION_COMPLETE"), "true");
    EXPECT_EQ(rb.announcedLocations, 4u);
    EXPECT_EQ(rb.locationIds, (std::vector<uint64_t> { 0, 1, kRank1, kRank1 | 1 }));
    EXPECT_EQ(rb.locationNames.at(kRank1 | 1), "OMP thread 1");
    EXPECT_EQ(
        rb.announcedEvents, (std::map<uint64_t, uint64_t> { { 0, 10 }, { 1, 2 }, { kRank1, 10 }, { kRank1 | 1, 2 } }));
    EXPECT_TRUE(rb.hasDefinition("location 4294967297 type 1 group 1"));
    EXPECT_TRUE(rb.hasDefinition("location group 1 MPI Rank 1 type 1 parent 1 creator -1"));
    EXPECT_TRUE(rb.hasDefinition("node 1 node0 node parent 0"));
    EXPECT_TRUE(rb.hasDefinition("node domain 1 1"));
    EXPECT_TRUE(rb.hasDefinition("node property 0 platform = 'Linux'"));
    EXPECT_TRUE(rb.hasDefinition("region 1 int main(int, char**) aka main role 1 paradigm 2 in ping-pong.c 5 80"));
    EXPECT_TRUE(rb.hasDefinition("region 4 !$omp parallel aka !$omp parallel role 5 paradigm 3 in <undefined "
                                 "4294967295> 0 0"));
    EXPECT_TRUE(rb.hasDefinition("group 0 '' type 4 paradigm 4 members 0 4294967296"));
    EXPECT_TRUE(rb.hasDefinition("comm 1 upper half group 2 parent 0"));

    // Without given clock properties: nanoseconds from the first event on.
    EXPECT_EQ(rb.timerResolution, 1'000'000'000u);
    EXPECT_EQ(rb.globalOffset, 1000u);
    EXPECT_EQ(rb.traceLength, 1001u);

    for (uint64_t location : { uint64_t { 0 }, kRank1 }) {
        EXPECT_EQ(rb.count("Enter", location), 3u) << location;
        EXPECT_EQ(rb.count("Leave", location), 3u) << location;
        EXPECT_EQ(rb.count("MpiSend", location), 1u) << location;
        EXPECT_EQ(rb.count("MpiRecv", location), 1u) << location;
    }
    EXPECT_EQ(rb.count("Enter", 1), 1u);
    EXPECT_EQ(rb.count("Leave", kRank1 | 1), 1u);
    EXPECT_EQ(rb.eventsOf(kRank1),
        (std::vector<std::string> {
            "@1001 ProgramBegin ping-pong -n 3 [0=26602]",
            "@1011 Enter 1",
            "@1105 Enter 3",
            "@1150 MpiRecv 0 0 10 16384",
            "@1160 Leave 3",
            "@1170 Enter 2",
            "@1180 MpiSend 0 0 20 16384",
            "@1190 Leave 2",
            "@1950 Leave 1",
            "@2001 ProgramEnd 0",
        }));
    EXPECT_EQ(rb.eventsOf(kRank1 | 1), (std::vector<std::string> { "@1055 Enter 4", "@1065 Leave 4" }));
}

TEST_F(Otf2ArchiveWriterTest, EveryEventKindRoundTrips)
{
    Otf2ArchiveWriter w;
    w.clockProperties({ .timerResolution = 1000, .globalOffset = 50, .traceLength = 500 });
    w.locationGroup({ .id = 3, .name = "MPI Rank 3" });
    w.location({ .id = 3, .name = "Master thread", .group = 3 });
    w.region({ .id = 0, .name = "MPI_Allreduce", .role = RegionRole::CollAll2All, .paradigm = Paradigm::Mpi });
    w.group({ .id = 0, .name = "", .type = GroupType::CommLocations, .members = { 3 } });
    w.group({ .id = 1, .name = "", .type = GroupType::CommGroup, .members = { 0 } });
    w.comm({ .id = 5, .name = "MPI_COMM_WORLD", .group = 1 });
    w.attribute({ .id = 0, .name = "note", .description = "", .type = ValueType::String });
    w.attribute({ .id = 1, .name = "delta", .description = "", .type = ValueType::Int64 });
    w.attribute({ .id = 2, .name = "ratio", .description = "", .type = ValueType::Double });
    w.attribute({ .id = 3, .name = "peer", .description = "", .type = ValueType::Location });
    w.metricMember({ .id = 0, .name = "PAPI_TOT_CYC", .type = MetricType::Papi });
    w.metricMember({ .id = 1,
        .name = "temperature",
        .mode = MetricMode::AbsolutePoint,
        .valueType = ValueType::Double,
        .unit = "C" });
    w.metricClass({ .id = 0, .members = { 0, 1 } });
    w.metricInstance({ .id = 1, .metricClass = 0, .recorder = 3, .scope = MetricScope::Location, .scopeRef = 3 });
    w.interruptGenerator({ .id = 0, .name = "timer", .period = 1000 });
    w.callingContext({ .id = 0, .region = 0 });
    w.callingContext({ .id = 1, .region = 0, .parent = 0 });

    w.programBegin(3, 100, "a.out")
        .measurementOnOff(3, 105, false)
        .measurementOnOff(3, 106, true)
        .bufferFlush(3, 107, 108)
        .enter(
            3, 110, 0, { { 0, std::string("hello") }, { 1, int64_t { -5 } }, { 2, 0.5 }, { 3, uint64_t { kRank1 } } })
        .mpiCollectiveBegin(3, 120)
        .mpiCollectiveEnd(3, 130, CollectiveOp::Allreduce, 5, kUndefined, 64, 64)
        .mpiCollectiveEnd(3, 131, CollectiveOp::Bcast, 5, 0, 8, 0)
        .leave(3, 140, 0)
        .mpiIsend(3, 150, 0, 5, 7, 100, 42)
        .mpiIrecvRequest(3, 151, 43)
        .mpiRequestTest(3, 152, 42)
        .mpiIsendComplete(3, 153, 42)
        .mpiIrecv(3, 154, 0, 5, 8, 200, 43)
        .mpiIrecvRequest(3, 155, 44)
        .mpiRequestCancelled(3, 156, 44)
        .nonBlockingCollectiveRequest(3, 157, 45)
        .nonBlockingCollectiveComplete(3, 158, CollectiveOp::Barrier, 5, kUndefined, 0, 0, 45)
        .metric(3, 160, 0, { uint64_t { 123456 }, 36.5 })
        .metric(3, 161, 1, { int64_t { -1 }, 0.25 })
        .callingContextEnter(3, 170, 1, 2)
        .callingContextSample(3, 175, 1, 0, 0)
        .callingContextLeave(3, 180, 0)
        .programEnd(3, 190, 3);

    const ReadBack rb = readArchive(w.write(dir()));
    ASSERT_EQ(rb.failure, "");
    EXPECT_EQ(rb.timerResolution, 1000u);
    EXPECT_EQ(rb.globalOffset, 50u);
    EXPECT_EQ(rb.traceLength, 500u);
    EXPECT_EQ(rb.eventsOf(3),
        (std::vector<std::string> {
            "@100 ProgramBegin a.out",
            "@105 MeasurementOnOff off",
            "@106 MeasurementOnOff on",
            "@107 BufferFlush 108",
            "@110 Enter 0 [0='hello'] [1=-5] [2=0.5] [3=location 4294967296]",
            "@120 MpiCollectiveBegin",
            "@130 MpiCollectiveEnd 11 5 -1 64 64",
            "@131 MpiCollectiveEnd 1 5 0 8 0",
            "@140 Leave 0",
            "@150 MpiIsend 0 5 7 100 42",
            "@151 MpiIrecvRequest 43",
            "@152 MpiRequestTest 42",
            "@153 MpiIsendComplete 42",
            "@154 MpiIrecv 0 5 8 200 43",
            "@155 MpiIrecvRequest 44",
            "@156 MpiRequestCancelled 44",
            "@157 NonBlockingCollectiveRequest 45",
            "@158 NonBlockingCollectiveComplete 0 5 -1 0 0 45",
            "@160 Metric 0 u123456 d36.5",
            "@161 Metric 1 i-1 d0.25",
            "@170 CallingContextEnter 1 2",
            "@175 CallingContextSample 1 0 0",
            "@180 CallingContextLeave 0",
            "@190 ProgramEnd 3",
        }));
    EXPECT_EQ(rb.announcedEvents.at(3), 24u);
}

TEST_F(Otf2ArchiveWriterTest, DefinitionsRoundTrip)
{
    Otf2ArchiveWriter w;
    w.paradigm({ .paradigm = Paradigm::Mpi,
        .name = "MPI",
        .paradigmClass = ParadigmClass::Process,
        .properties = { { .property = ParadigmProperty::CommNameTemplate, .value = std::string("Comm ${id}") } } });
    w.systemTreeNode({ .id = 0, .name = "host", .className = "node", .domains = { SystemTreeDomain::SharedMemory } });
    w.systemTreeNode({ .id = 1,
        .name = "GPU 0",
        .className = "device",
        .parent = 0,
        .domains = { SystemTreeDomain::AcceleratorDevice } });
    w.locationGroup({ .id = 0,
        .name = "Process 0",
        .systemTreeParent = 0,
        .properties = { { .name = "rank", .value = uint64_t { 0 }, .type = ValueType::Uint32 } } });
    w.locationGroup({ .id = 1,
        .name = "CUDA context",
        .type = LocationGroupType::Accelerator,
        .systemTreeParent = 1,
        .creatingLocationGroup = 0 });
    w.location({ .id = 0,
        .name = "Master thread",
        .group = 0,
        .properties = { { .name = "affinity", .value = int64_t { -3 } } } });
    w.location({ .id = 7, .name = "CUDA[0:1]", .type = LocationType::AcceleratorStream, .group = 1 });
    w.location({ .id = 8, .name = "counters", .type = LocationType::Metric, .group = 0, .numberOfEvents = 0 });
    w.clockOffset(0, 100, 0).clockOffset(0, 900, -20, 1.5);
    w.enter(0, 100, 9).leave(0, 900, 9);
    w.region({ .id = 9, .name = "kernel" });

    const ReadBack rb = readArchive(w.write(dir()));
    ASSERT_EQ(rb.failure, "");
    EXPECT_EQ(rb.announcedLocations, 3u);
    for (const char* expected : {
             "paradigm 4 MPI 0",
             "paradigm property 4 0 'Comm ${id}'",
             "node domain 1 7",
             "location group 1 CUDA context type 2 parent 1 creator 0",
             "location group property 0 rank = 0",
             "location property 0 affinity = -3",
             "location 7 type 2 group 1",
             "location 8 type 3 group 0",
         }) {
        EXPECT_TRUE(rb.hasDefinition(expected)) << expected;
    }
    EXPECT_EQ(rb.clockOffsets, (std::vector<std::string> { "100 0 0", "900 -20 1.5" }));
    // The OTF2 event reader corrects timestamps by the clock offsets unless
    // told not to (OTF2_EvtReader_ApplyClockOffsets).
    EXPECT_EQ(rb.eventsOf(0), (std::vector<std::string> { "@100 Enter 9", "@880 Leave 9" }));
}

TEST_F(Otf2ArchiveWriterTest, UndefinedReferencesAreRefusedUnlessAllowed)
{
    struct Row {
        const char* what;
        std::function<void(Otf2ArchiveWriter&)> fault;
        const char* expectedProblem;
    };
    const std::vector<Row> rows = {
        { "enter names no region", [](auto& w) { w.enter(0, 10, 99); }, "names undefined region 99" },
        { "leave names no region", [](auto& w) { w.leave(0, 10, 99); }, "names undefined region 99" },
        { "calling context enter names no context", [](auto& w) { w.callingContextEnter(0, 10, 77, 1); },
            "names undefined calling context 77" },
        { "calling context of no region", [](auto& w) { w.callingContext({ .id = 0, .region = 98 }); },
            "calling context 0 names undefined region 98" },
        { "send over no comm", [](auto& w) { w.mpiSend(0, 10, 1, 4, 0, 8); }, "names undefined comm 4" },
        { "events of no location", [](auto& w) { w.enter(5, 10, 1); }, "names undefined location 5" },
        { "location of no group", [](auto& w) { w.location({ .id = 6, .name = "t", .group = 9 }); },
            "location 6 names undefined location group 9" },
        { "attribute never defined",
            [](auto& w) {
                w.enter(0, 10, 1, { { 3, uint64_t { 1 } } });
            },
            "names undefined attribute 3" },
        { "parameter never defined", [](auto& w) { w.parameterInt(0, 10, 4, 1); }, "names undefined parameter 4" },
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.what);
        Otf2ArchiveWriter w;
        w.locationGroup({ .id = 0, .name = "p" }).location({ .id = 0, .name = "t", .group = 0 });
        w.region({ .id = 1, .name = "main" });
        row.fault(w);
        try {
            w.write(dir() / "refused");
            ADD_FAILURE() << "write accepted the fault";
        } catch (const std::logic_error& error) {
            EXPECT_NE(std::string(error.what()).find(row.expectedProblem), std::string::npos) << error.what();
        }
        EXPECT_FALSE(fs::exists(dir() / "refused" / "traces.otf2"));
    }

    // Allowed, the archive holds exactly what the test wrote; OTF2 itself
    // does not check references.
    Otf2ArchiveWriter w;
    w.allowUndefinedReferences();
    w.locationGroup({ .id = 0, .name = "p" }).location({ .id = 0, .name = "t", .group = 0 });
    w.region({ .id = 1, .name = "main" });
    w.enter(0, 10, 1).enter(0, 20, 99).callingContextEnter(0, 25, 77, 1).leave(0, 30, 99).leave(0, 40, 1);
    const ReadBack rb = readArchive(w.write(dir() / "allowed"));
    ASSERT_EQ(rb.failure, "");
    EXPECT_EQ(rb.eventsOf(0),
        (std::vector<std::string> {
            "@10 Enter 1", "@20 Enter 99", "@25 CallingContextEnter 77 1", "@30 Leave 99", "@40 Leave 1" }));
}

TEST_F(Otf2ArchiveWriterTest, LocationDefinedTwiceOnlyWhenAllowed)
{
    auto build = [](Otf2ArchiveWriter& w) {
        w.locationGroup({ .id = 0, .name = "p" });
        w.location({ .id = 5, .name = "first", .group = 0 });
        w.location({ .id = 5, .name = "second", .group = 0 });
        w.region({ .id = 0, .name = "main" });
        w.enter(5, 1, 0).leave(5, 2, 0);
    };
    Otf2ArchiveWriter refused;
    build(refused);
    EXPECT_THROW(refused.write(dir() / "refused"), std::logic_error);

    Otf2ArchiveWriter w;
    w.allowDuplicateDefinitions();
    build(w);
    const ReadBack rb = readArchive(w.write(dir() / "allowed"));
    ASSERT_EQ(rb.failure, "");
    // Both records reach the reader, and the anchor file counts both.
    EXPECT_EQ(rb.locationIds, (std::vector<uint64_t> { 5, 5 }));
    EXPECT_EQ(rb.announcedLocations, 2u);
    EXPECT_EQ(rb.locationNames.at(5), "second");
    EXPECT_EQ(rb.count("Enter", 5), 1u);
}

TEST_F(Otf2ArchiveWriterTest, VeryLongLocationNameRoundTrips)
{
    const std::string name(100 * 1024, 'x');
    Otf2ArchiveWriter w;
    w.locationGroup({ .id = 0, .name = "p" }).location({ .id = 0, .name = name, .group = 0 });
    const ReadBack rb = readArchive(w.write(dir()));
    ASSERT_EQ(rb.failure, "");
    EXPECT_EQ(rb.locationNames.at(0), name);
}

TEST_F(Otf2ArchiveWriterTest, WriteNeverOverwritesAnArchive)
{
    const auto anchor = twoProcessesTwoThreads().write(dir());
    Otf2ArchiveWriter other;
    other.locationGroup({ .id = 0, .name = "p" }).location({ .id = 0, .name = "t", .group = 0 });
    EXPECT_THROW(other.write(dir()), std::runtime_error);
    EXPECT_EQ(readArchive(anchor).announcedLocations, 4u);
    // Another name in the same directory is another archive.
    EXPECT_EQ(readArchive(other.archiveName("second").write(dir())).announcedLocations, 1u);
}

TEST_F(Otf2ArchiveWriterTest, FailedWriteLeavesNothingBehind)
{
    auto archiveFiles = [&] {
        std::vector<std::string> names;
        for (const auto& entry : fs::directory_iterator(dir())) {
            names.push_back(entry.path().filename().string());
        }
        return names;
    };
    Otf2ArchiveWriter backwards;
    backwards.locationGroup({ .id = 0, .name = "p" }).location({ .id = 0, .name = "t", .group = 0 });
    backwards.region({ .id = 0, .name = "r" });
    backwards.enter(0, 100, 0).leave(0, 50, 0);
    try {
        backwards.write(dir());
        ADD_FAILURE() << "write accepted time going backwards";
    } catch (const std::logic_error& error) {
        EXPECT_NE(std::string(error.what()).find("location 0 at 50 goes back in time"), std::string::npos)
            << error.what();
    }
    EXPECT_EQ(archiveFiles(), std::vector<std::string> {});

    // OTF2 itself refuses this property name after the archive was begun.
    Otf2ArchiveWriter refusedByOtf2 = twoProcessesTwoThreads();
    refusedByOtf2.traceProperty("no namespace", "x");
    try {
        refusedByOtf2.write(dir());
        ADD_FAILURE() << "OTF2 accepted the property name";
    } catch (const std::runtime_error& error) {
        EXPECT_NE(std::string(error.what()).find("setting property no namespace"), std::string::npos) << error.what();
    }
    EXPECT_EQ(archiveFiles(), std::vector<std::string> {});
}

// Each damage, and the first step at which the OTF2 reader refuses the
// archive ("" = OTF2 reads it without complaint).
struct Damage {
    const char* name;
    std::function<void(const fs::path& anchor)> apply;
    const char* refusedAt;
};

void PrintTo(const Damage& damage, std::ostream* out)
{
    *out << damage.name;
}

class Otf2MalformedArchiveTest : public Otf2ArchiveWriterTest, public ::testing::WithParamInterface<Damage> { };

TEST_P(Otf2MalformedArchiveTest, Otf2ReaderStopsAtTheExpectedStep)
{
    const auto anchor = twoProcessesTwoThreads().write(dir());
    ASSERT_EQ(readArchive(anchor).failure, "");
    GetParam().apply(anchor);
    const std::string failure = readArchive(anchor).failure;
    const std::string expected = GetParam().refusedAt;
    if (expected.empty()) {
        EXPECT_EQ(failure, "");
    } else {
        EXPECT_EQ(failure.substr(0, expected.size()), expected) << failure;
    }
}

INSTANTIATE_TEST_SUITE_P(Damages, Otf2MalformedArchiveTest,
    ::testing::Values(Damage { "TruncatedAnchor", [](const fs::path& a) { truncateAnchorFile(a); }, "open" },
        Damage { "EmptyAnchor", [](const fs::path& a) { truncateAnchorFile(a, 0); }, "open" },
        Damage { "DeletedAnchor", [](const fs::path& a) { deleteFile(a); }, "open" },
        Damage { "TruncatedGlobalDefinitions", [](const fs::path& a) { truncateGlobalDefinitions(a); }, "definitions" },
        Damage { "GlobalDefinitionsCutAfterFewBytes", [](const fs::path& a) { truncateGlobalDefinitions(a, 10); },
            "definitions" },
        Damage { "DeletedGlobalDefinitions", [](const fs::path& a) { deleteFile(globalDefinitionsPath(a)); },
            "definitions" },
        Damage { "GarbledGlobalDefinitions",
            [](const fs::path& a) { overwriteWithGarbage(globalDefinitionsPath(a), 0, 32); }, "definitions" },
        Damage {
            "TruncatedEvents", [](const fs::path& a) { truncateFile(locationEventsPath(a, kRank1), 40); }, "events" },
        Damage { "DeletedEvents", [](const fs::path& a) { deleteFile(locationEventsPath(a, kRank1 | 1)); }, "events" },
        Damage { "GarbledAnchor", [](const fs::path& a) { overwriteWithGarbage(a, 0, 16); }, "open" },
        // OTF2 stops at its end-of-file records and never looks further.
        Damage { "GarbageAfterAnchorIsIgnored", [](const fs::path& a) { appendGarbage(a); }, "" },
        Damage { "GarbageAfterGlobalDefinitionsIsIgnored",
            [](const fs::path& a) { appendGarbage(globalDefinitionsPath(a)); }, "" },
        Damage {
            "GarbageAfterEventsIsIgnored", [](const fs::path& a) { appendGarbage(locationEventsPath(a, 0)); }, "" }),
    [](const auto& info) { return std::string(info.param.name); });

TEST(Otf2MalformedArchiveHelpers, RefuseToDamageMissingFilesOrGrowByTruncation)
{
    const fs::path missing = fs::temp_directory_path() / "orvane-otf2-no-such-archive" / "traces.otf2";
    EXPECT_EQ(globalDefinitionsPath(missing).filename(), "traces.def");
    EXPECT_EQ(locationEventsPath(missing, kRank1).filename(), "4294967296.evt");
    EXPECT_EQ(locationEventsPath(missing, 3).parent_path().filename(), "traces");
    EXPECT_THROW(truncateAnchorFile(missing), std::runtime_error);
    EXPECT_THROW(deleteFile(missing), std::runtime_error);
    EXPECT_THROW(appendGarbage(missing), std::runtime_error);
}

} // namespace
} // namespace otf2test
