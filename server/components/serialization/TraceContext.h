#pragma once

// The trace context: everything known about an opened trace apart from its
// events. One record of 25 members that travels from the workers to the
// boss, from the boss to the workers and to the client, and inside batched
// trace summaries. Every record here is a map with the keys and key order
// of its fields() ("Occurences" is spelled so on the wire).

#include "serialization/CompressedSetWire.h"
#include "serialization/RecordRules.h"

#include <array>
#include <compare>
#include <cstdint>
#include <set>
#include <string>
#include <unordered_map>
#include <vector>

namespace Ctp::Context {

// Attribute id (of AttributeContext::attributes) to value.
using AttributeValues = std::unordered_map<std::int32_t, double>;
using NameTable = std::unordered_map<std::int32_t, std::string>;
using IdSet = std::set<std::int32_t>;
using IdList = std::vector<std::int32_t>;

struct Location {
    std::string name;
    std::int32_t type = 0;
    std::int32_t parent = -1;
    std::int32_t representative = -1;
    AttributeValues attributes;

    template <typename Self, typename Fields> static void fields(Self& self, Fields& f)
    {
        f("Name", self.name)("Type", self.type)("Parent", self.parent)("Representative", self.representative)(
            "Attributes", self.attributes);
    }
    ORVANE_MAP_HOOKS_OUT_OF_LINE

    friend bool operator==(const Location&, const Location&) = default;
};

struct LocationContext {
    std::unordered_map<std::int32_t, Location> locations;

    template <typename Self, typename Fields> static void fields(Self& self, Fields& f)
    {
        f("Locations", self.locations);
    }
    ORVANE_MAP_HOOKS_OUT_OF_LINE

    friend bool operator==(const LocationContext&, const LocationContext&) = default;
};

struct State {
    std::string name;
    std::string mangledName;
    std::int32_t group = -1;
    std::int32_t sourceCodeLocation = -1;

    template <typename Self, typename Fields> static void fields(Self& self, Fields& f)
    {
        f("Name", self.name)("MangledName", self.mangledName)("Group", self.group)(
            "SourceCodeLocation", self.sourceCodeLocation);
    }
    ORVANE_MAP_HOOKS_OUT_OF_LINE

    friend bool operator==(const State&, const State&) = default;
};

struct StateContext {
    std::unordered_map<std::int32_t, State> states;
    NameTable groups;

    template <typename Self, typename Fields> static void fields(Self& self, Fields& f)
    {
        f("States", self.states)("Groups", self.groups);
    }
    ORVANE_MAP_HOOKS_OUT_OF_LINE

    friend bool operator==(const StateContext&, const StateContext&) = default;
};

struct MessageType {
    std::int32_t messageClass = 0;
    std::string name;

    template <typename Self, typename Fields> static void fields(Self& self, Fields& f)
    {
        f("Class", self.messageClass)("Name", self.name);
    }
    ORVANE_MAP_HOOKS_OUT_OF_LINE

    friend bool operator==(const MessageType&, const MessageType&) = default;
};

struct MessageContext {
    IdSet tags;
    IdSet communicators;
    std::unordered_map<std::int32_t, MessageType> types;

    template <typename Self, typename Fields> static void fields(Self& self, Fields& f)
    {
        f("Tags", self.tags)("Communicators", self.communicators)("Types", self.types);
    }
    ORVANE_MAP_HOOKS_OUT_OF_LINE

    friend bool operator==(const MessageContext&, const MessageContext&) = default;
};

struct IoFile {
    std::string name;
    std::int32_t type = -1;
    std::int32_t systemTreeNode = -1;
    AttributeValues attributes;

    template <typename Self, typename Fields> static void fields(Self& self, Fields& f)
    {
        f("Name", self.name)("Type", self.type)("SystemTreeNode", self.systemTreeNode)("Attributes", self.attributes);
    }
    ORVANE_MAP_HOOKS_OUT_OF_LINE

    friend bool operator==(const IoFile&, const IoFile&) = default;
};

struct IoHandle {
    std::string name;
    std::int32_t file = -1;
    std::int32_t paradigm = -1;
    std::int32_t communicator = -1;
    std::int32_t parent = -1;

    template <typename Self, typename Fields> static void fields(Self& self, Fields& f)
    {
        f("Name", self.name)("File", self.file)("Paradigm", self.paradigm)("Communicator", self.communicator)(
            "Parent", self.parent);
    }
    ORVANE_MAP_HOOKS_OUT_OF_LINE

    friend bool operator==(const IoHandle&, const IoHandle&) = default;
};

struct IoOperationType {
    std::string name;
    bool isMeta = false;

    template <typename Self, typename Fields> static void fields(Self& self, Fields& f)
    {
        f("Name", self.name)("IsMeta", self.isMeta);
    }
    ORVANE_MAP_HOOKS_OUT_OF_LINE

    friend bool operator==(const IoOperationType&, const IoOperationType&) = default;
};

struct FileIoContext {
    std::unordered_map<std::int32_t, IoFile> files;
    std::unordered_map<std::int32_t, IoHandle> handles;
    std::unordered_map<std::int32_t, IoOperationType> operationTypes;
    NameTable paradigms;
    NameTable flags;
    std::int32_t defaultParadigm = -1;

    template <typename Self, typename Fields> static void fields(Self& self, Fields& f)
    {
        f("Files", self.files)("Handles", self.handles)("OperationTypes", self.operationTypes)(
            "Paradigms", self.paradigms)("Flags", self.flags)("DefaultParadigm", self.defaultParadigm);
    }
    ORVANE_MAP_HOOKS_OUT_OF_LINE

    friend bool operator==(const FileIoContext&, const FileIoContext&) = default;
};

struct LocationGroup {
    std::string name;
    std::int32_t type = 0;
    std::int32_t paradigm = -1;
    IdList members;
    IdList subGroups;
    AttributeValues attributes;

    template <typename Self, typename Fields> static void fields(Self& self, Fields& f)
    {
        f("Name", self.name)("Type", self.type)("Paradigm", self.paradigm)("Members", self.members)(
            "SubGroups", self.subGroups)("Attributes", self.attributes);
    }
    ORVANE_MAP_HOOKS_OUT_OF_LINE

    friend bool operator==(const LocationGroup&, const LocationGroup&) = default;
};

struct LocationGroupContext {
    std::unordered_map<std::int32_t, LocationGroup> groups;
    NameTable paradigms;
    std::int32_t systemTreeRoot = -1;

    template <typename Self, typename Fields> static void fields(Self& self, Fields& f)
    {
        f("Groups", self.groups)("Paradigms", self.paradigms)("SystemTreeRoot", self.systemTreeRoot);
    }
    ORVANE_MAP_HOOKS_OUT_OF_LINE

    friend bool operator==(const LocationGroupContext&, const LocationGroupContext&) = default;
};

struct Counter {
    std::string name;
    std::string unit;
    std::uint32_t properties = 0;
    std::int32_t group = -1;
    IdList assignments;

    template <typename Self, typename Fields> static void fields(Self& self, Fields& f)
    {
        f("Name", self.name)("Unit", self.unit)("Properties", self.properties)("Group", self.group)(
            "Assignments", self.assignments);
    }
    ORVANE_MAP_HOOKS_OUT_OF_LINE

    friend bool operator==(const Counter&, const Counter&) = default;
};

struct CounterContext {
    std::unordered_map<std::int32_t, Counter> counter;
    NameTable group;

    template <typename Self, typename Fields> static void fields(Self& self, Fields& f)
    {
        f("Counter", self.counter)("Group", self.group);
    }
    ORVANE_MAP_HOOKS_OUT_OF_LINE

    friend bool operator==(const CounterContext&, const CounterContext&) = default;
};

struct MarkerDefinition {
    std::string name;
    std::int32_t group = -1;
    std::int32_t severity = 0;

    template <typename Self, typename Fields> static void fields(Self& self, Fields& f)
    {
        f("Name", self.name)("Group", self.group)("Severity", self.severity);
    }
    ORVANE_MAP_HOOKS_OUT_OF_LINE

    friend bool operator==(const MarkerDefinition&, const MarkerDefinition&) = default;
};

// Ordered by timestamp, duration, location, token, then description
// (byte-wise). The times are ordered totally (a NaN after every number, all
// NaNs alike), so that a peer's NaN cannot break the ordered set.
struct MarkerOccurrence {
    double timestamp = 0.0;
    double duration = 0.0;
    std::int32_t location = -1;
    std::int32_t token = -1;
    std::string description;

    template <typename Self, typename Fields> static void fields(Self& self, Fields& f)
    {
        f("Timestamp", self.timestamp)("Duration", self.duration)("Location", self.location)("Token", self.token)(
            "Description", self.description);
    }
    ORVANE_MAP_HOOKS_OUT_OF_LINE

    friend std::weak_ordering operator<=>(const MarkerOccurrence& a, const MarkerOccurrence& b);
    friend bool operator==(const MarkerOccurrence& a, const MarkerOccurrence& b) { return (a <=> b) == 0; }
};

struct MarkerContext {
    std::unordered_map<std::int32_t, MarkerDefinition> definitions;
    NameTable groups;
    std::set<MarkerOccurrence> occurrences;

    template <typename Self, typename Fields> static void fields(Self& self, Fields& f)
    {
        f("Definitions", self.definitions)("Groups", self.groups)("Occurences", self.occurrences);
    }
    ORVANE_MAP_HOOKS_OUT_OF_LINE

    friend bool operator==(const MarkerContext&, const MarkerContext&) = default;
};

struct SourceCodeLocation {
    std::int32_t file = -1;
    std::int32_t line = 0;

    template <typename Self, typename Fields> static void fields(Self& self, Fields& f)
    {
        f("File", self.file)("Line", self.line);
    }
    ORVANE_MAP_HOOKS_OUT_OF_LINE

    friend bool operator==(const SourceCodeLocation&, const SourceCodeLocation&) = default;
};

struct SourceCodeLocationContext {
    NameTable files;
    std::unordered_map<std::int32_t, SourceCodeLocation> sourceCodeLocations;

    template <typename Self, typename Fields> static void fields(Self& self, Fields& f)
    {
        f("Files", self.files)("SourceCodeLocations", self.sourceCodeLocations);
    }
    ORVANE_MAP_HOOKS_OUT_OF_LINE

    friend bool operator==(const SourceCodeLocationContext&, const SourceCodeLocationContext&) = default;
};

struct Attribute {
    std::int32_t type = -1;
    std::uint32_t source = 0;
    std::string name;
    std::string description;

    template <typename Self, typename Fields> static void fields(Self& self, Fields& f)
    {
        f("Type", self.type)("Source", self.source)("Name", self.name)("Description", self.description);
    }
    ORVANE_MAP_HOOKS_OUT_OF_LINE

    friend bool operator==(const Attribute&, const Attribute&) = default;
};

struct AttributeContext {
    std::unordered_map<std::int32_t, Attribute> attributes;
    NameTable attributeStrings;
    // Attribute id to the ids of the attribute strings in use.
    std::unordered_map<std::int32_t, CompressedSet<int>> usedAttributeStrings;

    template <typename Self, typename Fields> static void fields(Self& self, Fields& f)
    {
        f("Attributes", self.attributes)("AttributeStrings", self.attributeStrings)(
            "UsedAttributeStrings", self.usedAttributeStrings);
    }
    ORVANE_MAP_HOOKS_OUT_OF_LINE

    friend bool operator==(const AttributeContext&, const AttributeContext&) = default;
};

struct EventCounts {
    std::uint64_t totalInTrace = 0;
    std::uint64_t states = 0;
    std::uint64_t messages = 0;
    std::uint64_t collectives = 0;
    std::uint64_t fileIo = 0;
    std::uint64_t counter = 0;

    template <typename Self, typename Fields> static void fields(Self& self, Fields& f)
    {
        f("TotalInTrace", self.totalInTrace)("States", self.states)("Messages", self.messages)(
            "Collectives", self.collectives)("FileIO", self.fileIo)("Counter", self.counter);
    }
    ORVANE_MAP_HOOKS_OUT_OF_LINE

    friend bool operator==(const EventCounts&, const EventCounts&) = default;
};

} // namespace Ctp::Context

namespace Stp {

// The 25-member trace context. Copies share nothing.
struct TraceContext {
    double clockPeriod = 0.0;
    std::string creator;
    // Trace format version: major, minor, sub.
    std::array<std::uint8_t, 3> version { 0, 0, 0 };
    std::string versionString;
    std::vector<std::string> comments;
    std::uint32_t traceId = 0;
    std::string traceIdLong;
    // -1.0: not set.
    double startUnixTime = -1.0;
    double startTime = -1.0;
    double stopTime = -1.0;
    Ctp::Context::LocationContext locations;
    Ctp::Context::StateContext states;
    Ctp::Context::MessageContext messages;
    Ctp::Context::FileIoContext fileIo;
    Ctp::Context::LocationGroupContext locationGroups;
    // Communicator id to its member list.
    std::unordered_map<std::int32_t, Ctp::Context::IdList> communicators;
    Ctp::Context::IdSet collectiveCommunicators;
    Ctp::Context::NameTable collectiveTypes;
    Ctp::Context::IdSet collectiveTypesUsed;
    Ctp::Context::CounterContext counters;
    Ctp::Context::MarkerContext markers;
    Ctp::Context::SourceCodeLocationContext sourceCodeLocations;
    Ctp::Context::AttributeContext attributes;
    Ctp::Context::EventCounts eventCounts;
    Ctp::Context::NameTable messageTagNames;

    template <typename Self, typename Fields> static void fields(Self& self, Fields& f)
    {
        f("ClockPeriod", self.clockPeriod)("Creator", self.creator)("Version", self.version)(
            "VersionString", self.versionString)("Comments", self.comments)("TraceID", self.traceId)(
            "TraceIDLong", self.traceIdLong)("StartUnixTime", self.startUnixTime)("StartTime", self.startTime)(
            "StopTime", self.stopTime)("Locations", self.locations)("States", self.states)("Messages", self.messages)(
            "FileIO", self.fileIo)("LocationGroups", self.locationGroups)("Communicators", self.communicators)(
            "CollectiveCommunicators", self.collectiveCommunicators)("CollectiveTypes", self.collectiveTypes)(
            "CollectiveTypesUsed", self.collectiveTypesUsed)("Counters", self.counters)("Markers", self.markers)(
            "SourceCodeLocations", self.sourceCodeLocations)("Attributes", self.attributes)(
            "EventCounts", self.eventCounts)("MessageTagNames", self.messageTagNames);
    }
    ORVANE_MAP_HOOKS_OUT_OF_LINE

    friend bool operator==(const TraceContext&, const TraceContext&) = default;
};

} // namespace Stp
