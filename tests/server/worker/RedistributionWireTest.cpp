// A batch from another worker read back where the sender wrote less than the
// full form: every field it did not reach keeps the receiver's default.

#include "worker/store/UniFmtTypes.h"
#include "worker/store/UnmatchedMessage.h"

#include <gtest/gtest.h>

#include <msgpack.hpp>

#include <cstdint>
#include <string>

namespace {

template <typename Write> std::string handWritten(Write write)
{
    msgpack::sbuffer buffer;
    msgpack::packer<msgpack::sbuffer> pk(buffer);
    write(pk);
    return std::string(buffer.data(), buffer.size());
}

constexpr std::uint64_t allBits = ~std::uint64_t { 0 };

TEST(RedistributionWireTest, EveryRecordOfABatchWrittenEmptyReadsBackAtTheReceiverDefaults)
{
    // Nine lists of one record each, every record an empty array (the
    // message an empty map).
    const std::string bytes = handWritten([](auto& pk) {
        pk.pack_array(9);
        for (int list = 0; list < 8; ++list) {
            pk.pack_array(1);
            pk.pack_array(0);
        }
        pk.pack_array(1);
        pk.pack_map(0);
    });
    UniFmtTypes::EventsPerWorker batch;
    serialization::decode(bytes, batch);
    ASSERT_EQ(batch.size(), 9u);

    EXPECT_EQ(batch.locationProperties[0].location, -1);
    EXPECT_TRUE(batch.locationProperties[0].properties.empty());
    EXPECT_EQ(batch.locationGroupProperties[0].locationGroup, -1);

    const auto& stack = batch.stackStateEvents[0];
    EXPECT_EQ(stack.location, -1);
    EXPECT_EQ(stack.time, -1.0);
    EXPECT_EQ(stack.function, -1);
    EXPECT_EQ(stack.sourceCodeLocation, -1);

    const auto& tree = batch.treeStateEvents[0];
    EXPECT_EQ(tree.location, -1);
    EXPECT_EQ(tree.time, -1.0);
    EXPECT_EQ(tree.callingContext, -1);
    EXPECT_EQ(tree.kind, 0);

    EXPECT_EQ(batch.stateAttributes[0].location, -1);
    EXPECT_EQ(batch.stateAttributes[0].eventNumber, allBits);

    const auto& sample = batch.counterSamples[0];
    EXPECT_EQ(sample.location, -1);
    EXPECT_EQ(sample.time, -1.0);
    EXPECT_EQ(sample.counter, -1);
    EXPECT_EQ(sample.value, 0.0);
    EXPECT_FALSE(sample.absolute);

    const auto& collective = batch.collectiveOperations[0];
    EXPECT_EQ(collective.process, -1);
    EXPECT_EQ(collective.location, -1);
    EXPECT_EQ(static_cast<std::uint64_t>(collective.sequence), allBits);
    EXPECT_EQ(collective.startTime, -1.0);
    EXPECT_EQ(collective.endTime, -1.0);
    EXPECT_EQ(collective.type, -1);
    EXPECT_EQ(collective.communicator, -1);
    EXPECT_EQ(collective.root, -1);
    EXPECT_EQ(collective.bytesSent, 0u);
    EXPECT_EQ(collective.bytesReceived, 0u);
    EXPECT_EQ(collective.sourceCodeLocation, -1);
    EXPECT_EQ(collective.secondaryId, -1);
    EXPECT_EQ(collective.flags, 0u);

    const auto& io = batch.ioEvents[0];
    EXPECT_EQ(io.location, -1);
    EXPECT_EQ(io.startTime, -1.0);
    EXPECT_EQ(io.endTime, -1.0);
    EXPECT_EQ(io.handle, -1);
    EXPECT_EQ(io.operation, -1);
    EXPECT_TRUE(io.flags.empty());
    EXPECT_EQ(io.bytes, 0u);
    EXPECT_EQ(io.beginSourceCodeLocation, -1);
    EXPECT_EQ(io.endSourceCodeLocation, -1);
    EXPECT_FALSE(io.handleDefinition.has_value());

    const auto& message = batch.messages[0];
    EXPECT_EQ(message.communicator, -1);
    EXPECT_EQ(message.type, -1);
    EXPECT_EQ(message.tag, -1);
    EXPECT_EQ(message.callLevel, 0u);
    for (const UniFmtTypes::MessageEnd* end : { &message.origin, &message.destination }) {
        EXPECT_EQ(end->location, -1);
        EXPECT_EQ(end->time, 0.0);
        EXPECT_EQ(end->size, 0u);
        EXPECT_EQ(end->sourceCodeLocation, -1);
    }
}

TEST(RedistributionWireTest, PartlyWrittenNestedFormsKeepTheirDefaultsAndSurplusElementsAreIgnored)
{
    // A collective whose time triple and descriptor are cut short, with a
    // fifth element nobody knows.
    UniFmtTypes::CollectiveOperationEvent collective;
    serialization::decode(handWritten([](auto& pk) {
        pk.pack_array(5);
        pk.pack(3);
        pk.pack(4);
        pk.pack_array(1);
        pk.pack(7u);
        pk.pack_array(2);
        pk.pack(9);
        pk.pack(-1);
        pk.pack(std::string("surplus"));
    }),
        collective);
    EXPECT_EQ(collective.process, 3);
    EXPECT_EQ(collective.sequence, 7);
    EXPECT_EQ(collective.startTime, -1.0);
    EXPECT_EQ(collective.type, 9);
    EXPECT_EQ(collective.communicator, -1);
    EXPECT_EQ(collective.root, -1);
    EXPECT_EQ(collective.flags, 0u);

    // An I/O event whose handle definition holds only the handle id.
    UniFmtTypes::IoEvent io;
    serialization::decode(handWritten([](auto& pk) {
        pk.pack_array(11);
        pk.pack(2);
        pk.pack_double(1.5);
        pk.pack_double(2.5);
        pk.pack(5);
        pk.pack(1);
        pk.pack_array(0);
        pk.pack(0u);
        pk.pack(-1);
        pk.pack(-1);
        pk.pack_map(0);
        pk.pack_array(1);
        pk.pack(5);
    }),
        io);
    ASSERT_TRUE(io.handleDefinition.has_value());
    EXPECT_EQ(*io.handleDefinition, (UniFmtTypes::IoHandleDefinition { 5, "", -1, -1, -1, -1 }));
}

TEST(RedistributionWireTest, AReceiveHalfWrittenShortKeepsEveryDefaultItDidNotReach)
{
    Worker::UnmatchedMessage half;
    serialization::decode(handWritten([](auto& pk) {
        pk.pack_array(2);
        pk.pack(4);
        pk.pack(8);
    }),
        half);
    EXPECT_EQ(half.sender, 4);
    EXPECT_EQ(half.receiver, 8);
    EXPECT_EQ(half.sendTime, 0.0);
    EXPECT_EQ(half.receiveTime, 0.0);
    EXPECT_EQ(half.destinationLocation, 0);
    EXPECT_EQ(half.communicator, 0);
    EXPECT_EQ(half.tag, 0);
    EXPECT_EQ(half.size, 0u);
    EXPECT_EQ(half.reserved, -1);
    EXPECT_EQ(half.destinationSourceCodeLocation, -1);
    EXPECT_EQ(half.type, -2);
    EXPECT_TRUE(half.attributes.empty());
}

} // namespace
