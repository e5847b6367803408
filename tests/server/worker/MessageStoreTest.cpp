#include "worker/store/MessageStore.h"
#include "worker/store/IoEventStore.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <limits>
#include <stdexcept>
#include <vector>

namespace {

UniFmtTypes::MessageData message(std::int32_t origin, double send, std::int32_t receiver, double receive)
{
    UniFmtTypes::MessageData m;
    m.communicator = 1;
    m.type = -2;
    m.tag = 5;
    m.origin = { origin, send, 64, 3 };
    m.destination = { receiver, receive, 32, 4 };
    return m;
}

class MessageStoreTest : public testing::Test {
protected:
    AttributeDefinitions definitions;
    MessageStore store { definitions };
};

TEST_F(MessageStoreTest, TheFirstMessageCreatesItsLocationWithOneRecord)
{
    store.addMessage(message(7, 10.0, 8, 20.0));
    const auto* location = store.find(7);
    ASSERT_NE(location, nullptr);
    ASSERT_EQ(location->events.size(), 1u);
    EXPECT_EQ(location->events[0].recordId, 0u);
    EXPECT_EQ(location->events[0].receiver, 8);
    EXPECT_DOUBLE_EQ(location->events[0].duration, 10.0);
    ASSERT_EQ(location->records.size(), 1u);
    // Only the sender's size is kept.
    EXPECT_EQ(location->records[0].size, 64u);
    EXPECT_TRUE(location->sorted);
    EXPECT_EQ(store.find(8), nullptr);
}

TEST_F(MessageStoreTest, LikeMessagesShareARecordAndAnyDifferenceMakesANewOne)
{
    using Change = void (*)(UniFmtTypes::MessageData&);
    const std::vector<Change> changes {
        [](UniFmtTypes::MessageData& m) { m.communicator = 2; },
        [](UniFmtTypes::MessageData& m) { m.tag = 6; },
        [](UniFmtTypes::MessageData& m) { m.origin.size = 65; },
        [](UniFmtTypes::MessageData& m) { m.origin.sourceCodeLocation = 9; },
        [](UniFmtTypes::MessageData& m) { m.destination.sourceCodeLocation = 9; },
        [](UniFmtTypes::MessageData& m) { m.type = -3; },
    };
    store.addMessage(message(1, 1.0, 2, 2.0));
    // Receiver, times and the receiver's size are not part of the record.
    UniFmtTypes::MessageData same = message(1, 3.0, 4, 9.0);
    same.destination.size = 1;
    store.addMessage(same);
    EXPECT_EQ(store.find(1)->records.size(), 1u);
    for (std::size_t i = 0; i < changes.size(); ++i) {
        UniFmtTypes::MessageData changed = message(1, 4.0 + i, 2, 5.0 + i);
        changes[i](changed);
        store.addMessage(changed);
        EXPECT_EQ(store.find(1)->records.size(), i + 2) << "change " << i;
        EXPECT_EQ(store.find(1)->events.back().recordId, i + 1);
    }
}

TEST_F(MessageStoreTest, ARecordThatLeftTheCacheIsAppendedAgainUnderANewId)
{
    store.addMessage(message(1, 0.0, 2, 1.0));
    for (int tag = 100; tag < 100 + 128; ++tag) {
        UniFmtTypes::MessageData m = message(1, 1.0, 2, 2.0);
        m.tag = tag;
        store.addMessage(m);
    }
    store.addMessage(message(1, 2.0, 2, 3.0));
    const auto* location = store.find(1);
    EXPECT_EQ(location->records.size(), 130u);
    EXPECT_EQ(location->events.front().recordId, 0u);
    EXPECT_EQ(location->events.back().recordId, 129u);
    EXPECT_EQ(location->records[0], location->records[129]);
    EXPECT_LE(location->recentRecords.size(), MessageStore::recentCapacity);
}

TEST_F(MessageStoreTest, SortedFlagCountsAndTimeRange)
{
    struct Row {
        std::vector<double> sendTimes;
        bool sorted;
    };
    for (const Row& row : { Row { { 5, 7, 6 }, false }, Row { { 5, 5, 7 }, true } }) {
        AttributeDefinitions local;
        MessageStore fresh(local);
        for (const double t : row.sendTimes)
            fresh.addMessage(message(1, t, 2, t + 1));
        EXPECT_EQ(fresh.find(1)->sorted, row.sorted);
    }

    store.addMessage(message(1, 10.0, 2, 20.0));
    store.addMessage(message(3, 5.0, 2, 12.0));
    EXPECT_EQ(store.eventCount(), 4u);
    ASSERT_TRUE(store.timeRange());
    EXPECT_EQ(*store.timeRange(), std::make_pair(5.0, 20.0));
    // A message received before it was sent still lies inside the range,
    // with a negative duration and receiver -1 kept as given.
    store.addMessage(message(1, 30.0, -1, 2.0));
    EXPECT_EQ(*store.timeRange(), std::make_pair(2.0, 30.0));
    EXPECT_DOUBLE_EQ(store.find(1)->events.back().duration, -28.0);
    EXPECT_EQ(store.find(1)->events.back().receiver, -1);
    EXPECT_EQ(store.tags(), (std::set<std::int32_t> { 5 }));
    EXPECT_EQ(store.communicators(), (std::set<std::int32_t> { 1 }));
}

TEST_F(MessageStoreTest, StringAttributesCollectTheirIdsOthersOnlyTheirId)
{
    definitions.define(1, AttributeDefinitions::collectedValueType, "name", "");
    definitions.define(2, 3, "bytes", "");
    UniFmtTypes::MessageData m = message(1, 1.0, 2, 2.0);
    m.attributes = { { 1, 42.0 }, { 2, 7.5 }, { 3, 1.0 } };
    store.addMessage(message(1, 0.5, 2, 0.7));
    store.addMessage(m);
    EXPECT_EQ(store.attributeIds(), (std::unordered_set<std::int32_t> { 1, 2, 3 }));
    EXPECT_EQ(store.stringAttributeValues().at(1), (std::unordered_set<std::int32_t> { 42 }));
    EXPECT_FALSE(store.stringAttributeValues().contains(2));
    const AttributeList* attributes = store.find(1)->eventAttributes.find(1);
    ASSERT_NE(attributes, nullptr);
    EXPECT_EQ(attributes->size(), 3u);
    EXPECT_EQ(store.find(1)->eventAttributes.find(0), nullptr);

    // A value that is no string id is not collected, and counted.
    UniFmtTypes::MessageData bad = message(1, 3.0, 2, 4.0);
    bad.attributes = { { 1, std::numeric_limits<double>::quiet_NaN() } };
    store.addMessage(bad);
    bad.attributes = { { 1, 1e12 } };
    store.addMessage(bad);
    EXPECT_EQ(store.invalidStringValues(), 2u);
    EXPECT_EQ(store.stringAttributeValues().at(1).size(), 1u);
}

UniFmtTypes::IoEvent ioEvent(
    std::int32_t location, double start, double end, std::int32_t handle, std::vector<std::int32_t> flags = {})
{
    UniFmtTypes::IoEvent event;
    event.location = location;
    event.startTime = start;
    event.endTime = end;
    event.handle = handle;
    event.operation = 2;
    event.flags = std::move(flags);
    event.bytes = 100;
    return event;
}

class IoEventStoreTest : public testing::Test {
protected:
    void SetUp() override
    {
        for (std::int32_t flag = 0x20; flag <= 0x400; flag <<= 1)
            store.defineFlag(flag, "flag");
        store.defineHandle({ 1, "a.txt", 10, 100, -1, -1 });
        store.defineHandle({ 2, "b.txt", 11, 200, -1, -1 });
    }

    AttributeDefinitions definitions;
    IoEventStore store { definitions };
};

TEST_F(IoEventStoreTest, OperationsLandPerLocationAndParadigmWithPackedFlags)
{
    store.addEvent(ioEvent(4, 1.0, 2.0, 1, { 0x20, 0x400 }));
    store.addEvent(ioEvent(4, 3.0, 4.0, 2));
    store.addEvent(ioEvent(4, 3.0, 5.0, 1, { 0x80 }));
    const auto* group = store.findGroup(4);
    ASSERT_NE(group, nullptr);
    ASSERT_EQ(group->lists.size(), 2u);
    const auto& first = group->lists.at(100);
    ASSERT_EQ(first.size(), 2u);
    EXPECT_EQ(first[0].flags, 0b100001u);
    EXPECT_EQ(first[1].flags, 0b100u);
    EXPECT_EQ(group->lists.at(200).at(0).flags, 0u);
    EXPECT_EQ(first[0].bytes, 100u);
    // Equal start times keep the list in order.
    EXPECT_TRUE(group->sorted);
    store.addEvent(ioEvent(4, 0.5, 0.6, 1));
    EXPECT_FALSE(store.findGroup(4)->sorted);
    EXPECT_EQ(store.eventCount(), 4u);
}

TEST_F(IoEventStoreTest, AnUndefinedHandleGetsADefaultEntryAndParadigmMinusOne)
{
    store.addEvent(ioEvent(4, 1.0, 2.0, 77));
    const auto* handle = store.findHandle(77);
    ASSERT_NE(handle, nullptr);
    EXPECT_EQ(*handle, IoEventStore::IoHandleInfo {});
    EXPECT_EQ(store.findGroup(4)->lists.at(-1).size(), 1u);
    // A later definition replaces the default.
    store.defineHandle({ 77, "late", 1, 100, 3, -1 });
    EXPECT_EQ(store.findHandle(77)->paradigm, 100);
}

TEST_F(IoEventStoreTest, AnUndefinedFlagIsRefusedAndChangesNothing)
{
    store.addEvent(ioEvent(4, 1.0, 2.0, 1));
    try {
        store.addEvent(ioEvent(5, 0.0, 9.0, 1, { 0x20, 0x1000 }));
        FAIL() << "an undefined flag must be refused";
    } catch (const std::invalid_argument& error) {
        EXPECT_STREQ(error.what(), "Cannot encode the given flag 4096 to a bit mask!");
    }
    EXPECT_EQ(store.eventCount(), 1u);
    EXPECT_EQ(store.findGroup(5), nullptr);
    EXPECT_EQ(*store.timeRange(), std::make_pair(1.0, 2.0));
}

TEST_F(IoEventStoreTest, FlagsBeyondThirtyTwoBitsAreLeftOutOfTheMask)
{
    AttributeDefinitions local;
    IoEventStore many(local);
    for (std::int32_t flag = 0; flag < 34; ++flag)
        many.defineFlag(flag, "f");
    many.defineFlag(3, "renamed");
    EXPECT_EQ(many.flags().size(), 34u);
    EXPECT_EQ(many.flagBits().at(3), 3u);
    EXPECT_EQ(many.flags()[3].name, "renamed");
    many.addEvent(ioEvent(1, 0.0, 1.0, 1, { 31, 32, 33 }));
    EXPECT_EQ(many.findGroup(1)->lists.at(-1).at(0).flags, 0x80000000u);
    EXPECT_EQ(many.unpackedFlags(), 2u);
}

TEST_F(IoEventStoreTest, AttributesAndTimeRange)
{
    definitions.define(1, AttributeDefinitions::collectedValueType, "path", "");
    UniFmtTypes::IoEvent event = ioEvent(4, 5.0, 7.0, 1);
    event.attributes = { { 1, 12.9 }, { 2, 3.0 } };
    store.addEvent(event);
    store.addEvent(ioEvent(4, 3.0, 6.0, 1));
    EXPECT_EQ(store.stringAttributeValues().at(1), (std::unordered_set<std::int32_t> { 12 }));
    EXPECT_EQ(store.attributeIds(), (std::unordered_set<std::int32_t> { 1, 2 }));
    const auto& table = store.findGroup(4)->attributeTables.at(100);
    ASSERT_NE(table.find(0), nullptr);
    EXPECT_EQ(table.find(1), nullptr);
    EXPECT_EQ(*store.timeRange(), std::make_pair(3.0, 7.0));
}

} // namespace
