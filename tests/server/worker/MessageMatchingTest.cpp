#include "server/worker/TraceStoreTestSupport.h"

#include "worker/store/MessageMatching.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

namespace {

using tracestoretest::NullReader;
using tracestoretest::recordingSession;
using tracestoretest::Shipments;

UniFmtTypes::MessageData sendHalf(std::int32_t location, double time, std::int32_t tag, std::uint64_t size = 8)
{
    UniFmtTypes::MessageData m;
    m.communicator = 1;
    m.type = -2;
    m.tag = tag;
    m.origin = { location, time, size, 11 };
    m.destination = { -1, 0.0, PendingMessageTable::unfilledSize, -1 };
    return m;
}

UniFmtTypes::MessageData receiveHalf(std::int32_t location, double time, std::int32_t tag, std::uint64_t size = 8)
{
    UniFmtTypes::MessageData m;
    m.communicator = 1;
    m.type = -1;
    m.tag = tag;
    m.origin = { -1, 0.0, PendingMessageTable::unfilledSize, -1 };
    m.destination = { location, time, size, 12 };
    return m;
}

TEST(PendingMessageTableTest, HalvesPairFirstInFirstOutPerKey)
{
    PendingMessageTable table;
    std::string text;
    UniFmtTypes::MessageData first = sendHalf(1, 1.0, 5);
    first.attributes = { { 3, 1.0 } };
    EXPECT_EQ(table.matchSendEvent(1, 2, first, text), PendingMessageTable::Pending);
    UniFmtTypes::MessageData second = sendHalf(1, 2.0, 5);
    EXPECT_EQ(table.matchSendEvent(1, 2, second, text), PendingMessageTable::Pending);
    // Another tag never matches.
    UniFmtTypes::MessageData other = receiveHalf(2, 9.0, 6);
    EXPECT_EQ(table.matchReceiveEvent(1, 2, other, text), PendingMessageTable::Pending);

    UniFmtTypes::MessageData r1 = receiveHalf(2, 3.0, 5);
    r1.attributes = { { 4, 2.0 } };
    EXPECT_EQ(table.matchReceiveEvent(1, 2, r1, text), PendingMessageTable::Matched);
    EXPECT_DOUBLE_EQ(r1.origin.time, 1.0);
    EXPECT_EQ(r1.origin.location, 1);
    EXPECT_EQ(r1.type, -2);
    // The waiting half's attributes win.
    EXPECT_EQ(r1.attributes, (UniFmtTypes::PropertyMap { { 3, 1.0 } }));
    UniFmtTypes::MessageData r2 = receiveHalf(2, 4.0, 5);
    EXPECT_EQ(table.matchReceiveEvent(1, 2, r2, text), PendingMessageTable::Matched);
    EXPECT_DOUBLE_EQ(r2.origin.time, 2.0);
    EXPECT_EQ(table.pendingHalfCount(), 1u);
}

TEST(PendingMessageTableTest, AReceiveWaitsForItsSendAndLateSendsAreIrregular)
{
    PendingMessageTable table;
    std::string text;
    UniFmtTypes::MessageData receive = receiveHalf(2, 5.0, 1);
    EXPECT_EQ(table.matchReceiveEvent(1, 2, receive, text), PendingMessageTable::Pending);
    UniFmtTypes::MessageData equal = sendHalf(1, 5.0, 1);
    EXPECT_EQ(table.matchSendEvent(1, 2, equal, text), PendingMessageTable::Matched);
    EXPECT_EQ(equal.destination.location, 2);
    EXPECT_TRUE(text.empty());

    UniFmtTypes::MessageData early = receiveHalf(2, 5.0, 1);
    table.matchReceiveEvent(1, 2, early, text);
    UniFmtTypes::MessageData late = sendHalf(1, 6.0, 1);
    EXPECT_EQ(table.matchSendEvent(1, 2, late, text), PendingMessageTable::MatchedIrregularly);
    EXPECT_EQ(text,
        "Irregular match of send event because send time > receive time: origin: 1, destination: 2, "
        "message size: 8, send time: 6, receive time: 5");
}

TEST(PendingMessageTableTest, FirstPendingHalvesListsTheOldestOfEveryWaitingKey)
{
    PendingMessageTable table;
    std::string text;
    for (double t : { 3.0, 1.0, 2.0 }) {
        UniFmtTypes::MessageData m = sendHalf(4, t, 9);
        table.matchSendEvent(4, 5, m, text);
    }
    UniFmtTypes::MessageData r = receiveHalf(1, 7.0, 2);
    table.matchReceiveEvent(0, 1, r, text);
    UniFmtTypes::MessageData s = sendHalf(0, 6.0, 2);
    table.matchSendEvent(0, 1, s, text); // empties (0, 1, 1, 2)
    UniFmtTypes::MessageData waiting = receiveHalf(8, 7.0, 2);
    table.matchReceiveEvent(-1, 8, waiting, text);

    EXPECT_EQ(table.pendingHalfCount(), 4u);
    const auto listed = table.firstPendingHalves();
    ASSERT_EQ(listed.size(), 2u);
    EXPECT_EQ(listed[0].sender, -1);
    EXPECT_FALSE(listed[0].isSend);
    EXPECT_EQ(listed[0].location, 8);
    EXPECT_EQ(listed[1].sender, 4);
    EXPECT_TRUE(listed[1].isSend);
    EXPECT_DOUBLE_EQ(listed[1].time, 3.0);
    EXPECT_EQ(listed[1].type, -2);
}

TEST(PendingMessageTableTest, SizesAndCorrections)
{
    struct Row {
        std::uint64_t sent;
        std::uint64_t received;
        std::uint64_t both;
    };
    for (const Row& row : { Row { 5, 9, 5 }, Row { PendingMessageTable::unknownSize, 100, 100 },
             Row { PendingMessageTable::unknownSize, PendingMessageTable::unknownSize, 0 } }) {
        UniFmtTypes::MessageData m;
        m.origin.size = row.sent;
        m.destination.size = row.received;
        PendingMessageTable::reconcileSizes(m);
        EXPECT_EQ(m.origin.size, row.both);
        EXPECT_EQ(m.destination.size, row.both);
    }
    UniFmtTypes::MessageData m;
    m.destination.time = 10.0;
    PendingMessageTable::correctIrregularSend(m);
    EXPECT_DOUBLE_EQ(m.origin.time, 9.0);
    m.destination.time = 0.5;
    PendingMessageTable::correctIrregularSend(m);
    EXPECT_DOUBLE_EQ(m.origin.time, 0.0);
    m.origin.time = 4.0;
    PendingMessageTable::correctIrregularReceive(m);
    EXPECT_DOUBLE_EQ(m.destination.time, 5.0);
}

// A location of worker among count, by the store's rule without keys.
std::int32_t locationOwnedBy(std::uint32_t worker, std::uint32_t count, std::int32_t from = 0)
{
    OwnerRule rule;
    for (std::int32_t id = from;; ++id) {
        if (rule.ownerOf(id, count) == worker)
            return id;
    }
}

std::uint64_t warningCount(const UniFmt& store, std::int32_t type)
{
    const auto found = store.warnings().find(type);
    if (found == store.warnings().end())
        return 0;
    std::uint64_t count = 0;
    for (const auto& [text, entry] : found->second)
        count += entry.count;
    return count;
}

TEST(MessageIntakeTest, AnIrregularReceiveIsStoredOneTickAfterTheCorrectedSendWithAWarning)
{
    Shipments shipments;
    auto session = recordingSession(1, 0, shipments);
    NullReader store(session.get());
    UniFmtTypes::MessageData send = sendHalf(1, 12.0, 3, PendingMessageTable::unknownSize);
    send.attributes = { { 2, 4.0 } };
    store.addMessageSend(1, 2, send);
    UniFmtTypes::MessageData receive = receiveHalf(2, 10.0, 3, 100);
    store.addMessageReceive(1, 2, receive);

    const auto* stored = session->messages().find(1);
    ASSERT_NE(stored, nullptr);
    ASSERT_EQ(stored->events.size(), 1u);
    EXPECT_DOUBLE_EQ(stored->events[0].sendTime, 9.0);
    EXPECT_DOUBLE_EQ(stored->events[0].duration, 1.0);
    EXPECT_EQ(stored->records.at(0).size, 100u);
    EXPECT_NE(stored->eventAttributes.find(0), nullptr);
    const auto& irregular = store.warnings().at(UniFmt::EventMatchingIrregular);
    ASSERT_EQ(irregular.size(), 1u);
    EXPECT_EQ(irregular.begin()->first, "Irregular match of receive event because send time > receive time");
    EXPECT_EQ(irregular.begin()->second.details.begin()->timestamp, 9.0);
}

TEST(MessageIntakeTest, AReceiveReadAwayFromItsSendersOwnerIsShippedWithItsAttributes)
{
    const std::uint32_t workers = 4;
    Shipments shipments;
    auto session = recordingSession(workers, 0, shipments);
    NullReader store(session.get());
    const std::int32_t sender = locationOwnedBy(2, workers);
    const std::int32_t receiver = locationOwnedBy(0, workers);
    UniFmtTypes::MessageData receive = receiveHalf(receiver, 4.0, 7, 16);
    receive.attributes = { { 1, 1.0 } };
    store.addMessageReceive(sender, receiver, receive);
    EXPECT_TRUE(receive.attributes.empty());
    ASSERT_EQ(store.outgoingUnmatchedMessages().at(2).size(), 1u);
    const Worker::UnmatchedMessage& half = store.outgoingUnmatchedMessages().at(2)[0];
    EXPECT_EQ(half.sender, sender);
    EXPECT_EQ(half.destinationLocation, receiver);
    EXPECT_DOUBLE_EQ(half.sendTime, -1.0);
    EXPECT_EQ(half.reserved, 0);
    EXPECT_EQ(half.type, -2);
    EXPECT_EQ(half.size, 16u);
    EXPECT_EQ(half.attributes.size(), 1u);
    EXPECT_EQ(store.messageMatcher().pendingHalfCount(), 0u);
}

TEST(MessageIntakeTest, MessagesSwitchedOffAreNeitherMatchedNorStored)
{
    Shipments shipments;
    auto session = recordingSession(1, 0, shipments);
    NullReader store(session.get());
    store.disableMessageEvents();
    UniFmtTypes::MessageData send = sendHalf(1, 1.0, 1);
    store.addMessageSend(1, 2, send);
    UniFmtTypes::MessageData receive = receiveHalf(2, 2.0, 1);
    store.addMessageReceive(1, 2, receive);
    EXPECT_EQ(store.messageMatcher().pendingHalfCount(), 0u);
    EXPECT_TRUE(session->messages().locations().empty());
}

TEST(MessageIntakeTest, AMessageWithAnEndOutsideTheSelectionIsDroppedSilently)
{
    Shipments shipments;
    auto session = recordingSession(1, 0, shipments);
    NullReader store(session.get());
    store.loadSelection().locations = CompressedSet<int>::fromValues({ 1, 2 });
    UniFmtTypes::MessageData inside = sendHalf(1, 1.0, 1);
    inside.destination = { 2, 2.0, 8, -1 };
    store.addMessage(inside);
    UniFmtTypes::MessageData outside = sendHalf(1, 1.0, 1);
    outside.destination = { 3, 2.0, 8, -1 };
    store.addMessage(outside);
    EXPECT_EQ(session->messages().messageCount(), 1u);
    EXPECT_TRUE(store.warnings().empty());
}

TEST(MessageIntakeTest, ReceivedHalvesAreMatchedAndTheRestReportedAsPending)
{
    Shipments shipments;
    auto session = recordingSession(2, 0, shipments);
    NullReader store(session.get());
    const std::int32_t own = locationOwnedBy(0, 2);
    const std::int32_t other = locationOwnedBy(1, 2);
    for (double t : { 1.0, 2.0 }) {
        UniFmtTypes::MessageData send = sendHalf(own, t, 4);
        store.addMessageSend(own, other, send);
    }
    UniFmtTypes::MessageData lonely = sendHalf(own, 3.0, 99);
    store.addMessageSend(own, other, lonely);

    // The other worker read the receives: one that matches, a late one
    // (receive before its send) and one without a send at all.
    std::vector<Worker::UnmatchedMessage> halves;
    halves.push_back(Worker::UnmatchedMessage::fromReceive(own, other, 1.5, 1, 4, 8, -1));
    halves.push_back(Worker::UnmatchedMessage::fromReceive(own, other, 0.5, 1, 4, 8, -1));
    halves.push_back(Worker::UnmatchedMessage::fromReceive(own, other, 9.0, 1, 5, 8, -1));
    store.exchange().receiveUnmatchedMessages(std::move(halves), true);
    store.exchange().receiveEvents({}, true);
    store.exchangeAtEndOfReading();
    store.reportPendingMessages();
    store.reportPendingMessages();

    const auto* stored = session->messages().find(own);
    ASSERT_NE(stored, nullptr);
    ASSERT_EQ(stored->events.size(), 2u);
    EXPECT_DOUBLE_EQ(stored->events[0].sendTime, 1.0);
    // The late receive's send moved to one tick before it, not below 0.
    EXPECT_DOUBLE_EQ(stored->events[1].sendTime, 0.0);
    EXPECT_EQ(warningCount(store, UniFmt::EventMatchingIrregular), 1u);

    const auto& pending = store.warnings().at(UniFmt::PendingMessages);
    const std::string sendText = "Pending send message: Location: " + std::to_string(own)
        + ", Sender: " + std::to_string(own) + ", Receiver: " + std::to_string(other)
        + ", Communicator: 1, Tag: 99, Type: Point to point";
    const std::string receiveText = "Pending receive message: Location: " + std::to_string(other)
        + ", Sender: " + std::to_string(own) + ", Receiver: " + std::to_string(other)
        + ", Communicator: 1, Tag: 5, Type: unknown message type";
    ASSERT_TRUE(pending.contains("Pending send message"));
    ASSERT_TRUE(pending.contains("Pending receive message"));
    EXPECT_EQ(pending.at("Pending send message").count, 1u);
    EXPECT_EQ(pending.at("Pending send message").details.begin()->description, sendText);
    EXPECT_EQ(pending.at("Pending receive message").details.begin()->description, receiveText);
    // Reported once, however often asked.
    EXPECT_EQ(warningCount(store, UniFmt::PendingMessages), 2u);
}

TEST(IoIntakeTest, AnEventWithAnUndefinedFlagIsDroppedWithAWarningAndTheLoadGoesOn)
{
    Shipments shipments;
    auto session = recordingSession(1, 0, shipments);
    NullReader store(session.get());
    store.defineIoFlag(0x20, "Failed");
    UniFmtTypes::IoEvent event;
    event.location = 3;
    event.startTime = 2.0;
    event.endTime = 3.0;
    event.handle = 8;
    event.flags = { 0x20, 0x40 };
    event.handleDefinition = UniFmtTypes::IoHandleDefinition { 8, "f", 1, 4, -1, -1 };
    store.addIoEvent(event);
    event.flags = { 0x20 };
    store.addIoEvent(event);

    EXPECT_EQ(session->ioEvents().eventCount(), 1u);
    EXPECT_EQ(session->ioEvents().findGroup(3)->lists.at(4).at(0).flags, 1u);
    const auto& ignored = store.warnings().at(UniFmt::EventIgnored);
    ASSERT_EQ(ignored.size(), 1u);
    EXPECT_EQ(ignored.begin()->second.details.begin()->description, "Cannot encode the given flag 64 to a bit mask!");
}

} // namespace
