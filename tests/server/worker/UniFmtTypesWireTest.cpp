#include "worker/store/UniFmtTypes.h"
#include "worker/store/UnmatchedMessage.h"

#include <gtest/gtest.h>

#include <msgpack.hpp>

#include <cstdint>
#include <string>
#include <vector>

namespace {

template <typename T> T roundTrip(const T& value)
{
    T back;
    serialization::decode(serialization::encode(value), back);
    return back;
}

// Encodes a msgpack value written by hand.
template <typename Write> std::string handWritten(Write write)
{
    msgpack::sbuffer buffer;
    msgpack::packer<msgpack::sbuffer> pk(buffer);
    write(pk);
    return std::string(buffer.data(), buffer.size());
}

msgpack::object_handle parse(const std::string& bytes)
{
    return msgpack::unpack(bytes.data(), bytes.size());
}

TEST(UniFmtTypesWireTest, AnEmptyBatchIsNineEmptyArrays)
{
    const std::string bytes = serialization::encode(UniFmtTypes::EventsPerWorker {});
    EXPECT_EQ(bytes, std::string("\x99\x90\x90\x90\x90\x90\x90\x90\x90\x90", 10));
}

TEST(UniFmtTypesWireTest, EveryListOfABatchTravelsInOrder)
{
    UniFmtTypes::EventsPerWorker batch;
    batch.locationProperties.push_back({ 3, { { 1, 2.0 } } });
    batch.locationGroupProperties.push_back({ 1003, { { 2, 1.0 } } });
    batch.stackStateEvents.push_back({ 3, 1.0, UniFmtTypes::StackStateEvent::leaveFunction, -1, { { 5, 0.5 } } });
    batch.treeStateEvents.push_back({ 3, 2.0, 17, UniFmtTypes::TreeStateEvent::enterKind, {} });
    batch.stateAttributes.push_back({ 3, 12, { { 4, 9.0 } } });
    batch.counterSamples.push_back({ 3, 2.5, 8, 7.25, true });
    UniFmtTypes::CollectiveOperationEvent collective;
    collective.process = 2;
    collective.location = 3;
    collective.sequence = 41;
    collective.bytesSent = 1ull << 40;
    batch.collectiveOperations.push_back(collective);
    batch.ioEvents.emplace_back();
    batch.messages.emplace_back();
    batch.messages.back().callLevel = 6;

    const UniFmtTypes::EventsPerWorker back = roundTrip(batch);
    ASSERT_EQ(back.size(), 9u);
    EXPECT_EQ(back.locationProperties[0].properties.at(1), 2.0);
    EXPECT_EQ(back.locationGroupProperties[0].locationGroup, 1003);
    EXPECT_TRUE(back.stackStateEvents[0].isLeave());
    EXPECT_EQ(back.stackStateEvents[0].attributes.at(5), 0.5);
    EXPECT_EQ(back.treeStateEvents[0].callingContext, 17);
    EXPECT_EQ(back.treeStateEvents[0].kind, 2);
    EXPECT_EQ(back.stateAttributes[0].eventNumber, 12u);
    EXPECT_TRUE(back.counterSamples[0].absolute);
    EXPECT_EQ(back.counterSamples[0].value, 7.25);
    EXPECT_EQ(back.collectiveOperations[0].sequence, 41);
    EXPECT_EQ(back.collectiveOperations[0].bytesSent, 1ull << 40);
    EXPECT_EQ(back.messages[0].callLevel, 6u);
}

TEST(UniFmtTypesWireTest, ACollectiveKeepsItsUnsetSequenceAndItsFlags)
{
    UniFmtTypes::CollectiveOperationEvent event;
    event.location = -1;
    event.startTime = 1.0;
    event.flags = 5;
    const msgpack::object_handle handle = parse(serialization::encode(event));
    const msgpack::object_array& array = handle.get().via.array;
    ASSERT_EQ(array.size, 4u);
    EXPECT_EQ(array.ptr[1].type, msgpack::type::NEGATIVE_INTEGER);
    // The unset sequence travels as its 64 bits.
    EXPECT_EQ(array.ptr[2].via.array.ptr[0].type, msgpack::type::POSITIVE_INTEGER);
    EXPECT_EQ(array.ptr[2].via.array.ptr[0].via.u64, ~std::uint64_t { 0 });
    // Times are float 64 even when whole.
    EXPECT_EQ(array.ptr[2].via.array.ptr[1].type, msgpack::type::FLOAT64);

    const auto back = roundTrip(event);
    EXPECT_EQ(back.sequence, -1);
    EXPECT_EQ(back.location, -1);
    EXPECT_EQ(back.flags, 5u);

    // A seven-element descriptor (no flags) reads as flags 0.
    const std::string seven = handWritten([](auto& pk) {
        pk.pack_array(4);
        pk.pack(1);
        pk.pack(2);
        pk.pack_array(3);
        pk.pack(std::uint64_t { 7 });
        pk.pack_double(0.5);
        pk.pack_double(1.5);
        pk.pack_array(7);
        for (int i = 0; i < 7; ++i)
            pk.pack(i);
    });
    UniFmtTypes::CollectiveOperationEvent read;
    read.flags = 9;
    serialization::decode(seven, read);
    EXPECT_EQ(read.sequence, 7);
    EXPECT_EQ(read.secondaryId, 6);
    EXPECT_EQ(read.flags, 9u) << "a field the array does not reach keeps its value";
}

TEST(UniFmtTypesWireTest, AnIoEventCarriesItsHandleDefinitionOrNil)
{
    UniFmtTypes::IoEvent plain;
    plain.flags = { 3, 4 };
    {
        const msgpack::object_handle handle = parse(serialization::encode(plain));
        ASSERT_EQ(handle.get().via.array.size, 11u);
        EXPECT_TRUE(handle.get().via.array.ptr[10].is_nil());
        EXPECT_FALSE(roundTrip(plain).handleDefinition.has_value());
        EXPECT_EQ(roundTrip(plain).flags, (std::vector<std::int32_t> { 3, 4 }));
    }

    UniFmtTypes::IoEvent defining = plain;
    defining.handleDefinition = UniFmtTypes::IoHandleDefinition { 9, "out.txt", 3, 1, -1, 2 };
    const msgpack::object_handle handle = parse(serialization::encode(defining));
    const msgpack::object& definition = handle.get().via.array.ptr[10];
    ASSERT_EQ(definition.via.array.size, 2u);
    const msgpack::object_map& keys = definition.via.array.ptr[1].via.map;
    std::vector<std::string> names;
    for (std::uint32_t i = 0; i < keys.size; ++i)
        names.push_back(keys.ptr[i].key.as<std::string>());
    EXPECT_EQ(names, (std::vector<std::string> { "Name", "File", "Paradigm", "Communicator", "Parent" }));
    EXPECT_EQ(roundTrip(defining).handleDefinition, defining.handleDefinition);

    // Nine elements: the rest keep the receiver's defaults.
    const std::string nine = handWritten([](auto& pk) {
        pk.pack_array(9);
        pk.pack(4);
        pk.pack_double(1.0);
        pk.pack_double(2.0);
        pk.pack(5);
        pk.pack(6);
        pk.pack_array(0);
        pk.pack(std::uint64_t { 10 });
        pk.pack(7);
        pk.pack(8);
    });
    UniFmtTypes::IoEvent short_;
    serialization::decode(nine, short_);
    EXPECT_EQ(short_.endSourceCodeLocation, 8);
    EXPECT_TRUE(short_.attributes.empty());
    EXPECT_FALSE(short_.handleDefinition.has_value());
}

TEST(UniFmtTypesWireTest, AMessageIsAKeyedMapAndMissingKeysKeepTheirDefaults)
{
    UniFmtTypes::MessageData message;
    message.destination.location = -1;
    const msgpack::object_handle handle = parse(serialization::encode(message));
    const msgpack::object_map& map = handle.get().via.map;
    std::vector<std::string> names;
    for (std::uint32_t i = 0; i < map.size; ++i)
        names.push_back(map.ptr[i].key.as<std::string>());
    EXPECT_EQ(names,
        (std::vector<std::string> {
            "Communicator", "Type", "Tag", "Attributes", "CallLevel", "Origin", "Destination" }));
    EXPECT_EQ(map.ptr[6].val.via.map.size, 4u);

    const std::string partial = handWritten([](auto& pk) {
        pk.pack_map(2);
        pk.pack(std::string("Tag"));
        pk.pack(12);
        pk.pack(std::string("Origin"));
        pk.pack_map(1);
        pk.pack(std::string("Location"));
        pk.pack(3);
    });
    UniFmtTypes::MessageData read;
    serialization::decode(partial, read);
    EXPECT_EQ(read.tag, 12);
    EXPECT_EQ(read.callLevel, 0u);
    EXPECT_EQ(read.origin.location, 3);
    EXPECT_EQ(read.origin.sourceCodeLocation, -1);
    EXPECT_EQ(read.destination.location, -1);
    EXPECT_EQ(read.destination.time, 0.0);
}

TEST(UniFmtTypesWireTest, AReceiveHalfIsTwelveElementsWithItsDefaults)
{
    const auto half = Worker::UnmatchedMessage::fromReceive(4, 9, 12.5, 1, 77, 1024, 3);
    EXPECT_EQ(half.sendTime, -1.0);
    EXPECT_EQ(half.type, -2);
    EXPECT_EQ(half.reserved, 0);
    EXPECT_EQ(parse(serialization::encode(half)).get().via.array.size, 12u);
    const auto back = roundTrip(half);
    EXPECT_EQ(back.sender, 4);
    EXPECT_EQ(back.receiver, 9);
    EXPECT_EQ(back.receiveTime, 12.5);
    EXPECT_EQ(back.tag, 77);
    EXPECT_EQ(back.size, 1024u);
    EXPECT_EQ(back.destinationSourceCodeLocation, 3);

    Worker::UnmatchedMessage empty;
    serialization::decode(handWritten([](auto& pk) { pk.pack_array(0); }), empty);
    EXPECT_EQ(empty.sender, -1);
    EXPECT_EQ(empty.type, -2);
    EXPECT_EQ(empty.destinationLocation, 0);
}

TEST(UniFmtTypesWireTest, AValueOfTheWrongKindFailsTheConversion)
{
    UniFmtTypes::EventsPerWorker batch;
    EXPECT_THROW(
        serialization::decode(handWritten([](auto& pk) { pk.pack(std::string("x")); }), batch), msgpack::type_error);
    UniFmtTypes::CounterSample sample;
    const std::string wrongFlag = handWritten([](auto& pk) {
        pk.pack_array(5);
        pk.pack(1);
        pk.pack_double(1.0);
        pk.pack(1);
        pk.pack_double(1.0);
        pk.pack(1); // 1 is no boolean
    });
    EXPECT_THROW(serialization::decode(wrongFlag, sample), msgpack::type_error);
}

} // namespace
