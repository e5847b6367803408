// A boss and 1, 2 or 4 workers in one process, connected by the in-process
// RPC. Every worker reads the events of the locations it owns, so the send
// and the receive half of most messages are read by different workers; the
// boss checks that every message is matched exactly once and stored by the
// owner of its sender, and that the irregular and unmatched halves end as
// warnings. I/O events are read round-robin, away from their owners, and
// carry their handle's definition along.

#include "SessionLoadTestSupport.h"
#include "WorkerTreeTestSupport.h"

#include "worker/session/SessionManager.h"
#include "worker/store/UniFmt.h"

#include "rpc/IntercomSharedMemory.h"
#include "rpc/RpcRegistry.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <exception>
#include <functional>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <tuple>
#include <vector>

namespace {

using intercom::Channel;
using intercom::Priority;
using intercom::RpcRegistry;

constexpr const char* openTraceFunction = "test::openMessageTrace";
constexpr const char* reportFunction = "test::reportMessages";

constexpr std::int32_t locations = 12;
constexpr std::int32_t perChannel = 40;
constexpr std::int32_t ioParadigm = 7;
constexpr std::int32_t communicator = 1;

// One message of the trace.
struct ScriptedMessage {
    std::int32_t origin;
    std::int32_t receiver;
    std::int32_t tag;
    double send;
    double receive;
    std::uint64_t size;
};

// Regular messages from each location to its next three, two tags per
// channel used in turn; one receive that precedes its send; one send and
// one receive that never find their other half.
std::vector<ScriptedMessage> regularMessages()
{
    std::vector<ScriptedMessage> result;
    for (std::int32_t i = 0; i < locations; ++i) {
        for (std::int32_t k = 1; k <= 3; ++k) {
            for (std::int32_t m = 0; m < perChannel; ++m) {
                const double send = 1000.0 * m + 10.0 * i + k;
                result.push_back({ i, (i + k) % locations, m % 2, send, send + 2.0, 8u * (m + 1) });
            }
        }
    }
    return result;
}

const ScriptedMessage irregular { 0, 1, 500, 100000.0, 90000.0, 4 };
const ScriptedMessage lonelySend { 2, 3, 600, 5.5, 0.0, 4 };
const ScriptedMessage lonelyReceive { 5, 4, 700, 0.0, 6.5, 4 };

class MessageReader : public UniFmt {
public:
    explicit MessageReader(Worker::SessionInterface* session)
        : UniFmt("messages.trace", session)
    {
    }

    void openFiles() override { }

    bool readDefinitions(bool) override
    {
        for (std::int32_t location = 0; location < locations; ++location)
            defineLocation(location, "Thread " + std::to_string(location));
        defineIoFlag(1, "Failed");
        return true;
    }

    bool readEvents() override
    {
        std::vector<ScriptedMessage> all = regularMessages();
        all.push_back(irregular);
        for (std::int32_t location = 0; location < locations; ++location) {
            if (ownsLocation(location))
                readLocation(location, all);
            exchangeDuringReading();
        }
        return true;
    }

private:
    // A location's sends and receives in time order.
    void readLocation(std::int32_t location, const std::vector<ScriptedMessage>& all)
    {
        std::vector<std::tuple<double, bool, const ScriptedMessage*>> events;
        for (const ScriptedMessage& m : all) {
            if (m.origin == location)
                events.emplace_back(m.send, true, &m);
            if (m.receiver == location)
                events.emplace_back(m.receive, false, &m);
        }
        if (location == lonelySend.origin)
            events.emplace_back(lonelySend.send, true, &lonelySend);
        if (location == lonelyReceive.receiver)
            events.emplace_back(lonelyReceive.receive, false, &lonelyReceive);
        std::sort(events.begin(), events.end());
        for (const auto& [time, isSend, m] : events) {
            UniFmtTypes::MessageData half;
            half.communicator = communicator;
            half.tag = m->tag;
            if (isSend) {
                half.type = UniFmtTypes::MessageData::pointToPoint;
                half.origin = { m->origin, m->send, m->size, -1 };
                half.destination = { -1, 0.0, PendingMessageTable::unfilledSize, -1 };
                half.attributes = { { 1, static_cast<double>(m->tag) } };
                addMessageSend(m->origin, m->receiver, half);
            } else {
                half.origin = { -1, 0.0, PendingMessageTable::unfilledSize, -1 };
                half.destination = { m->receiver, m->receive, PendingMessageTable::unknownSize, -1 };
                // Whichever half waited gives the message its attributes.
                half.attributes = { { 2, static_cast<double>(m->tag) } };
                addMessageReceive(m->origin, m->receiver, half);
            }
        }
        // I/O events of another location than the ones this worker owns.
        const std::uint32_t workers = session().workerCount();
        for (std::int32_t other = 0; other < locations; ++other) {
            if (static_cast<std::uint32_t>(other) % workers != session().workerRank() || location != firstOwn())
                continue;
            UniFmtTypes::IoEvent io;
            io.location = other;
            io.startTime = 1.0;
            io.endTime = 2.0;
            io.handle = 100 + other;
            io.flags = { 1 };
            io.handleDefinition = UniFmtTypes::IoHandleDefinition { 100 + other, "file", 3, ioParadigm, -1, -1 };
            addIoEvent(std::move(io));
        }
    }

    std::int32_t firstOwn() const
    {
        for (std::int32_t location = 0; location < locations; ++location) {
            if (ownsLocation(location))
                return location;
        }
        return -1;
    }
};

struct StoredMessage {
    std::int32_t origin = -1;
    std::int32_t receiver = -1;
    std::int32_t tag = -1;
    double sendTime = 0.0;
    double duration = 0.0;
    std::uint64_t size = 0;
    bool hasAttributes = false;

    template <typename Self, typename Fields> static void fields(Self& self, Fields& f)
    {
        f(self.origin)(self.receiver)(self.tag)(self.sendTime)(self.duration)(self.size)(self.hasAttributes);
    }
    ORVANE_ARRAY_HOOKS
};

struct ReportedWarning {
    std::int32_t type = 0;
    std::string title;
    std::uint64_t count = 0;
    std::vector<std::string> details;

    template <typename Self, typename Fields> static void fields(Self& self, Fields& f)
    {
        f(self.type)(self.title)(self.count)(self.details);
    }
    ORVANE_ARRAY_HOOKS
};

struct WorkerReport {
    std::uint32_t rank = 0;
    std::vector<StoredMessage> messages;
    std::uint64_t foreignRecords = 0;
    // Locations whose I/O event is in the handle's paradigm list here.
    std::vector<std::int32_t> ioLocations;
    std::vector<ReportedWarning> warnings;

    template <typename Self, typename Fields> static void fields(Self& self, Fields& f)
    {
        f(self.rank)(self.messages)(self.foreignRecords)(self.ioLocations)(self.warnings);
    }
    ORVANE_ARRAY_HOOKS
};

using Reports = std::vector<WorkerReport>;

Reports report(Worker::Session& session)
{
    WorkerReport result;
    result.rank = session.workerRank();
    UniFmt* store = session.traceFormat();
    for (std::int32_t location = 0; location < locations; ++location) {
        const auto* messages = session.messages().find(location);
        const auto* io = session.ioEvents().findGroup(location);
        if (!store->ownsLocation(location)) {
            result.foreignRecords += (messages ? messages->events.size() : 0) + (io ? 1 : 0);
            continue;
        }
        if (messages) {
            for (std::size_t i = 0; i < messages->events.size(); ++i) {
                const auto& event = messages->events[i];
                const auto& record = messages->records.at(event.recordId);
                result.messages.push_back({ location, event.receiver, record.tag, event.sendTime, event.duration,
                    record.size, messages->eventAttributes.find(i) != nullptr });
            }
        }
        const auto* handle = session.ioEvents().findHandle(100 + location);
        if (io && io->lists.contains(ioParadigm) && io->lists.at(ioParadigm).size() == 1 && handle
            && handle->paradigm == ioParadigm && io->lists.at(ioParadigm)[0].flags == 1u)
            result.ioLocations.push_back(location);
    }
    for (const auto& [type, texts] : store->warnings()) {
        for (const auto& [title, entry] : texts) {
            ReportedWarning warning { type, title, entry.count, {} };
            for (const auto& detail : entry.details)
                warning.details.push_back(detail.description);
            result.warnings.push_back(std::move(warning));
        }
    }
    return { result };
}

void registerTestFunctions(RpcRegistry& registry, Worker::SessionManager& manager)
{
    registry.registerFunction(openTraceFunction, [&manager](std::uint64_t id) {
        Worker::Session* session = manager.getSession(id);
        auto reader = std::make_unique<MessageReader>(session);
        reader->openFiles();
        session->setTraceFormat(std::move(reader));
    });
    registry.registerFunction(reportFunction, [&manager](std::uint64_t id) { return report(*manager.getSession(id)); });
}

void runTree(std::uint32_t workers, const std::function<void(RpcRegistry&)>& body)
{
    workertreetest::runSessionTree(workers, registerTestFunctions, body);
}

Reports loadAndReport(std::uint32_t workers)
{
    const std::uint64_t id = 17;
    Reports reports;
    runTree(workers, [&](RpcRegistry& boss) {
        boss.getCollective<void(std::uint64_t)>(
            Channel::DOWN, Priority::Low, Worker::SessionManager::openSessionFunction)(id);
        boss.getCollective<void(std::uint64_t)>(Channel::DOWN, Priority::Low, openTraceFunction)(id);
        workertreetest::loadThroughSession(boss, id);
        reports = boss.getCollective<Reports(std::uint64_t)>(
            Channel::DOWN, Priority::Low, reportFunction, [](Reports all, Reports next, unsigned) {
                all.insert(all.end(), next.begin(), next.end());
                return all;
            })(id);
        boss.getCollective<void(std::uint64_t)>(
            Channel::DOWN, Priority::Low, Worker::SessionManager::closeTraceFunction)(id);
    });
    return reports;
}

class MessageExchangeTest : public testing::TestWithParam<std::uint32_t> { };

TEST_P(MessageExchangeTest, EveryMessageIsMatchedOnceAndTheRestEndsAsWarnings)
{
    const std::uint32_t workers = GetParam();
    const Reports reports = loadAndReport(workers);
    ASSERT_EQ(reports.size(), workers);

    // (origin, receiver, tag, send time) -> how often stored.
    std::map<std::tuple<std::int32_t, std::int32_t, std::int32_t, double>, int> stored;
    std::set<std::int32_t> ioLocations;
    std::map<std::pair<std::int32_t, std::string>, std::vector<std::string>> warnings;
    std::map<std::pair<std::int32_t, std::string>, std::uint64_t> warningCounts;
    for (const WorkerReport& report : reports) {
        EXPECT_EQ(report.foreignRecords, 0u) << "worker " << report.rank;
        for (const StoredMessage& m : report.messages) {
            ++stored[{ m.origin, m.receiver, m.tag, m.sendTime }];
            if (m.tag == irregular.tag) {
                // Moved to one tick before its receive.
                EXPECT_DOUBLE_EQ(m.sendTime, irregular.receive - 1.0);
                EXPECT_DOUBLE_EQ(m.duration, 1.0);
            } else {
                // First in, first out on every channel: each receive met
                // its own send.
                EXPECT_DOUBLE_EQ(m.duration, 2.0) << m.origin << " -> " << m.receiver << " at " << m.sendTime;
            }
            // The receiver gave no size: the sender's holds for both.
            EXPECT_NE(m.size, 0u);
            EXPECT_TRUE(m.hasAttributes);
        }
        for (const std::int32_t location : report.ioLocations)
            EXPECT_TRUE(ioLocations.insert(location).second) << "I/O event of " << location << " stored twice";
        for (const ReportedWarning& warning : report.warnings) {
            auto& details = warnings[{ warning.type, warning.title }];
            details.insert(details.end(), warning.details.begin(), warning.details.end());
            warningCounts[{ warning.type, warning.title }] += warning.count;
        }
    }

    const std::vector<ScriptedMessage> regular = regularMessages();
    EXPECT_EQ(stored.size(), regular.size() + 1);
    for (const ScriptedMessage& m : regular)
        EXPECT_EQ((stored[{ m.origin, m.receiver, m.tag, m.send }]), 1) << m.origin << " -> " << m.receiver;
    EXPECT_EQ((stored[{ irregular.origin, irregular.receiver, irregular.tag, irregular.receive - 1.0 }]), 1);
    EXPECT_EQ(ioLocations.size(), static_cast<std::size_t>(locations));

    const auto irregularKey = std::make_pair(
        std::int32_t { 8 }, std::string("Irregular match of receive event because send time > receive time"));
    const auto irregularSendKey = std::make_pair(
        std::int32_t { 8 }, std::string("Irregular match of send event because send time > receive time"));
    // The receive is read before the send on any split.
    EXPECT_EQ(warningCounts[irregularKey] + warningCounts[irregularSendKey], 1u);

    const auto pendingSend = std::make_pair(std::int32_t { 14 }, std::string("Pending send message"));
    const auto pendingReceive = std::make_pair(std::int32_t { 14 }, std::string("Pending receive message"));
    EXPECT_EQ(warningCounts[pendingSend], 1u);
    EXPECT_EQ(warningCounts[pendingReceive], 1u);
    EXPECT_EQ(warnings[pendingSend],
        std::vector<std::string> { "Pending send message: Location: 2, Sender: 2, Receiver: 3, Communicator: 1, "
                                   "Tag: 600, Type: Point to point" });
    EXPECT_EQ(warnings[pendingReceive],
        std::vector<std::string> { "Pending receive message: Location: 4, Sender: 5, Receiver: 4, "
                                   "Communicator: 1, Tag: 700, Type: unknown message type" });
}

INSTANTIATE_TEST_SUITE_P(Workers, MessageExchangeTest, testing::Values(1u, 2u, 4u));

} // namespace
