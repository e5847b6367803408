#pragma once

// The records that trace readers hand to the trace store, and the batch in
// which one worker sends another the records of locations it owns. Every
// record is a positional msgpack array (the message record and the I/O handle
// definition are maps with str keys); a short array leaves the remaining
// fields at the defaults below, surplus elements are ignored.

#include "serialization/RecordRules.h"

#include <compare>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

namespace UniFmtTypes {

// Attribute or property id to value.
using PropertyMap = std::unordered_map<std::int32_t, double>;

struct LocationProperties {
    std::int32_t location = -1;
    PropertyMap properties;

    template <typename Self, typename Fields> static void fields(Self& self, Fields& f)
    {
        f(self.location)(self.properties);
    }
    ORVANE_ARRAY_HOOKS
};

struct LocationGroupProperties {
    std::int32_t locationGroup = -1;
    PropertyMap properties;

    template <typename Self, typename Fields> static void fields(Self& self, Fields& f)
    {
        f(self.locationGroup)(self.properties);
    }
    ORVANE_ARRAY_HOOKS
};

// An enter (function >= 0) or a leave (function -1) for the stack form.
struct StackStateEvent {
    static constexpr std::int32_t leaveFunction = -1;

    std::int32_t location = -1;
    double time = -1.0;
    std::int32_t function = -1;
    std::int32_t sourceCodeLocation = -1;
    PropertyMap attributes;

    bool isLeave() const { return function == leaveFunction; }

    template <typename Self, typename Fields> static void fields(Self& self, Fields& f)
    {
        f(self.location)(self.time)(self.function)(self.sourceCodeLocation)(self.attributes);
    }
    ORVANE_ARRAY_HOOKS
};

// A calling-context event for the tree form.
struct TreeStateEvent {
    static constexpr std::uint8_t enterKind = 2;
    static constexpr std::uint8_t leaveKind = 3;

    std::int32_t location = -1;
    double time = -1.0;
    std::int32_t callingContext = -1;
    std::uint8_t kind = 0;
    PropertyMap attributes;

    template <typename Self, typename Fields> static void fields(Self& self, Fields& f)
    {
        f(self.location)(self.time)(self.callingContext)(self.kind)(self.attributes);
    }
    ORVANE_ARRAY_HOOKS
};

// Attributes of the location's event with that number (its event order).
struct StateAttributes {
    std::int32_t location = -1;
    std::uint64_t eventNumber = ~std::uint64_t { 0 };
    PropertyMap attributes;

    template <typename Self, typename Fields> static void fields(Self& self, Fields& f)
    {
        f(self.location)(self.eventNumber)(self.attributes);
    }
    ORVANE_ARRAY_HOOKS
};

struct CounterSample {
    std::int32_t location = -1;
    double time = -1.0;
    std::int32_t counter = -1;
    double value = 0.0;
    bool absolute = false;

    template <typename Self, typename Fields> static void fields(Self& self, Fields& f)
    {
        f(self.location)(self.time)(self.counter)(self.value)(self.absolute);
    }
    ORVANE_ARRAY_HOOKS
};

// What a collective operation was, apart from who took part and when: the
// part that many operations of a location share.
struct CollectiveDescriptor {
    std::int32_t type = -1;
    std::int32_t communicator = -1;
    std::int32_t root = -1;
    std::uint64_t bytesSent = 0;
    std::uint64_t bytesReceived = 0;
    std::int32_t sourceCodeLocation = -1;
    std::int32_t secondaryId = -1;
    std::uint32_t flags = 0;

    friend auto operator<=>(const CollectiveDescriptor&, const CollectiveDescriptor&) = default;
};

// One participant's part of a collective operation.
struct CollectiveOperationEvent : CollectiveDescriptor {
    static constexpr std::int64_t unnumbered = -1;

    std::int32_t process = -1;
    std::int32_t location = -1;
    std::int64_t sequence = unnumbered;
    double startTime = -1.0;
    double endTime = -1.0;

    // [process, location, [sequence, start, end],
    //  [type, communicator, root, sent, received, source, secondary, flags]]
    // The sequence travels as its 64 bits. The flags are an eighth
    // descriptor element, so that they survive forwarding; a seven-element
    // descriptor reads as flags 0.
    template <typename Packer> void msgpack_pack(Packer& pk) const
    {
        pk.pack_array(4);
        serialization::write(pk, process);
        serialization::write(pk, location);
        pk.pack_array(3);
        serialization::write(pk, static_cast<std::uint64_t>(sequence));
        serialization::write(pk, startTime);
        serialization::write(pk, endTime);
        pk.pack_array(8);
        serialization::write(pk, type);
        serialization::write(pk, communicator);
        serialization::write(pk, root);
        serialization::write(pk, bytesSent);
        serialization::write(pk, bytesReceived);
        serialization::write(pk, sourceCodeLocation);
        serialization::write(pk, secondaryId);
        serialization::write(pk, flags);
    }
    void msgpack_unpack(const msgpack::object& o);
};

struct IoHandleDefinition {
    std::int32_t handle = -1;
    std::string name;
    std::int32_t file = -1;
    std::int32_t paradigm = -1;
    std::int32_t communicator = -1;
    std::int32_t parent = -1;

    friend bool operator==(const IoHandleDefinition&, const IoHandleDefinition&) = default;
};

struct IoEvent {
    std::int32_t location = -1;
    double startTime = -1.0;
    double endTime = -1.0;
    std::int32_t handle = -1;
    std::int32_t operation = -1;
    std::vector<std::int32_t> flags;
    std::uint64_t bytes = 0;
    std::int32_t beginSourceCodeLocation = -1;
    std::int32_t endSourceCodeLocation = -1;
    PropertyMap attributes;
    // The handle's definition, when the event brings it along.
    std::optional<IoHandleDefinition> handleDefinition;

    template <typename Packer> void msgpack_pack(Packer& pk) const
    {
        pk.pack_array(11);
        serialization::write(pk, location);
        serialization::write(pk, startTime);
        serialization::write(pk, endTime);
        serialization::write(pk, handle);
        serialization::write(pk, operation);
        serialization::write(pk, flags);
        serialization::write(pk, bytes);
        serialization::write(pk, beginSourceCodeLocation);
        serialization::write(pk, endSourceCodeLocation);
        serialization::write(pk, attributes);
        if (!handleDefinition) {
            pk.pack_nil();
            return;
        }
        const IoHandleDefinition& d = *handleDefinition;
        pk.pack_array(2);
        serialization::write(pk, d.handle);
        serialization::RecordWriter<Packer>(pk, 5)("Name", d.name)("File", d.file)("Paradigm", d.paradigm)(
            "Communicator", d.communicator)("Parent", d.parent);
    }
    void msgpack_unpack(const msgpack::object& o);
};

// One end of a message.
struct MessageEnd {
    std::int32_t location = -1;
    double time = 0.0;
    std::uint64_t size = 0;
    std::int32_t sourceCodeLocation = -1;

    template <typename Self, typename Fields> static void fields(Self& self, Fields& f)
    {
        f("Location", self.location)("Time", self.time)("Size", self.size)(
            "SourceCodeLocation", self.sourceCodeLocation);
    }
    ORVANE_MAP_HOOKS
};

// A complete message (both ends known), with the call level at which it was
// sent when it travels to the owner of its sender.
struct MessageData {
    static constexpr std::int32_t pointToPoint = -2;

    std::int32_t communicator = -1;
    std::int32_t type = -1;
    std::int32_t tag = -1;
    PropertyMap attributes;
    std::uint32_t callLevel = 0;
    MessageEnd origin;
    MessageEnd destination;

    template <typename Self, typename Fields> static void fields(Self& self, Fields& f)
    {
        f("Communicator", self.communicator)("Type", self.type)("Tag", self.tag)("Attributes", self.attributes)(
            "CallLevel", self.callLevel)("Origin", self.origin)("Destination", self.destination);
    }
    ORVANE_MAP_HOOKS
};

// One entry of the session's marker store.
struct MarkerEvent {
    double time = 0.0;
    double duration = 0.0;
    // The location or other scope the marker refers to; -1 the whole trace.
    std::int32_t scope = -1;
    std::int32_t marker = -1;
    std::string text;

    friend bool operator==(const MarkerEvent&, const MarkerEvent&) = default;
};

// Everything one worker has collected for one other worker, in the order in
// which the owner files it.
struct EventsPerWorker {
    std::vector<LocationProperties> locationProperties;
    std::vector<LocationGroupProperties> locationGroupProperties;
    std::vector<StackStateEvent> stackStateEvents;
    std::vector<TreeStateEvent> treeStateEvents;
    std::vector<StateAttributes> stateAttributes;
    std::vector<CounterSample> counterSamples;
    std::vector<CollectiveOperationEvent> collectiveOperations;
    std::vector<IoEvent> ioEvents;
    std::vector<MessageData> messages;

    // The number of records in all nine lists.
    std::size_t size() const;
    bool empty() const { return size() == 0; }
    // Empties the nine lists and gives their memory back.
    void clear();
    // Moves the records of other to the end of the lists, list by list in
    // order, and leaves other empty.
    void append(EventsPerWorker&& other);

    template <typename Self, typename Fields> static void fields(Self& self, Fields& f)
    {
        f(self.locationProperties)(self.locationGroupProperties)(self.stackStateEvents)(self.treeStateEvents)(
            self.stateAttributes)(self.counterSamples)(self.collectiveOperations)(self.ioEvents)(self.messages);
    }
    ORVANE_ARRAY_HOOKS
};

} // namespace UniFmtTypes
