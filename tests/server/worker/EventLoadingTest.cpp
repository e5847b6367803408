// Loading the events of a synthetic trace with a boss and 1, 2 or 4 workers
// in one process: every worker reads a share of the trace that does not
// follow ownership, the records travel to their owners, and the stores that
// result must not depend on the number of workers or on the split.

#include "worker/session/SessionManager.h"
#include "worker/store/EventOrdering.h"
#include "worker/store/UniFmt.h"

#include "../rpc/RpcTestSupport.h"
#include "SessionLoadTestSupport.h"
#include "WorkerTreeTestSupport.h"
#include "support/ThreadWatch.h"

#include "rpc/IntercomSharedMemory.h"
#include "rpc/RpcRegistry.h"
#include "serialization/CtpError.h"
#include "serialization/LoadEventsRequest.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <exception>
#include <functional>
#include <future>
#include <map>
#include <memory>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

namespace {

using namespace std::chrono_literals;
using intercom::Channel;
using intercom::Priority;
using intercom::RpcRegistry;
// Every location unless a case narrows it: on the wire an absent selection
// reads nothing.
struct Request : Ctp::LoadEvents::ClientRequest {
    Request() { locationSelection = serialization::fullSet<int>(); }
};
using Reply = Stp::LoadEvents::WorkerReply;

constexpr const char* openTraceFunction = "test::openSyntheticTrace";
constexpr const char* digestFunction = "test::digest";

// Readers alive in this process: a closed session must leave none.
std::atomic<int> g_readersAlive { 0 };
// Event reads begun in this process. A load clears its session's abort mark
// when it starts, so a test aborts a load only once its reads have begun.
std::atomic<int> g_readsStarted { 0 };

// The trace: processes k with threads t, locations k << 16 | t, location
// group 1000 + k. Location (k, t) receives messages from (k + 1, t).
struct Script {
    std::uint32_t processes = 4;
    std::uint32_t threads = 3;
    std::uint32_t pairs = 40;
    // Which worker reads file k: (k + shift) % workers.
    std::uint32_t shift = 0;
    // The worker whose read fails after its first file; -1 none.
    std::int32_t failingWorker = -1;
    // Every worker reads until the load is aborted.
    bool readUntilAborted = false;

    static std::int32_t location(std::uint32_t k, std::uint32_t t) { return static_cast<std::int32_t>(k << 16 | t); }

    template <typename Self, typename Fields> static void fields(Self& self, Fields& f)
    {
        f(self.processes)(self.threads)(self.pairs)(self.shift)(self.failingWorker)(self.readUntilAborted);
    }
    ORVANE_ARRAY_HOOKS
};

constexpr int messagesPerChannel = 4;
// The last message of every channel is received before it is sent.
constexpr int irregularMessage = 3;

double sendTime(int j)
{
    return j == irregularMessage ? 50.0 : 5.0 + 10.0 * j;
}

double receiveTime(int j)
{
    return j == irregularMessage ? 45.0 : sendTime(j) + 3.0;
}

class SyntheticReader : public UniFmt {
public:
    SyntheticReader(Worker::SessionInterface* session, Script script)
        : UniFmt("synthetic.trace", session)
        , m_script(script)
    {
        ++g_readersAlive;
    }
    ~SyntheticReader() override { --g_readersAlive; }

    void openFiles() override { }

    bool readDefinitions(bool) override
    {
        defineFunction(1, FunctionDefinition { "main", "main", -1, -1 });
        defineFunction(2, FunctionDefinition { "helper", "helper", -1, -1 });
        defineIoFlag(1, "append");
        defineCounter(5, -1, "cycles", "#", 1, 0);
        defineCounter(6, -1, "misses", "#", 1, 0);
        for (std::uint32_t k = 0; k < m_script.processes; ++k) {
            for (std::uint32_t t = 0; t < m_script.threads; ++t) {
                const std::int32_t location = Script::location(k, t);
                std::string name = "P";
                name += std::to_string(k);
                name += " T";
                name += std::to_string(t);
                defineLocation(location, std::move(name));
                setOwnerKey(location, static_cast<std::int32_t>(1000 + k));
            }
        }
        return true;
    }

    bool readEvents() override
    {
        ++g_readsStarted;
        const std::uint32_t workers = session().workerCount();
        const std::uint32_t rank = session().workerRank();
        // Sends where their location is owned, before anything else, as a
        // reader that reads its own locations does.
        for (std::uint32_t k = 0; k < m_script.processes; ++k) {
            for (std::uint32_t t = 0; t < m_script.threads; ++t) {
                if (ownsLocation(Script::location(k, t)))
                    readSends(k, t);
            }
        }
        for (std::uint32_t k = 0; k < m_script.processes; ++k) {
            if ((k + m_script.shift) % workers != rank)
                continue;
            readFile(k);
            if (m_script.failingWorker == static_cast<std::int32_t>(rank))
                throw Ctp::Error(
                    Ctp::Error::TraceReadFailed, "Trace read failed: cut record in file " + std::to_string(k));
            exchangeDuringReading();
        }
        while (m_script.readUntilAborted && !session().isAborted())
            std::this_thread::sleep_for(2ms);
        return true;
    }

private:
    void readSends(std::uint32_t k, std::uint32_t t)
    {
        const std::int32_t sender = Script::location(k, t);
        const std::int32_t receiver = Script::location((k + m_script.processes - 1) % m_script.processes, t);
        for (int j = 0; j < messagesPerChannel; ++j) {
            UniFmtTypes::MessageData send;
            send.communicator = 1;
            send.tag = j;
            send.type = UniFmtTypes::MessageData::pointToPoint;
            send.origin = { sender, sendTime(j), 64, -1 };
            send.destination = { receiver, -1.0, ~std::uint64_t { 0 }, -1 };
            addMessageSend(sender, receiver, send);
        }
    }

    void readFile(std::uint32_t k)
    {
        for (std::uint32_t t = 0; t < m_script.threads; ++t) {
            const std::int32_t location = Script::location(k, t);
            double time = 10.0;
            for (std::uint32_t i = 0; i < m_script.pairs; ++i) {
                addStackStateEvent({ location, time, 1 + static_cast<std::int32_t>(i % 2), -1, {} });
                addStackStateEvent({ location, time + 1.0, UniFmtTypes::StackStateEvent::leaveFunction, -1, {} });
                time += 2.0;
            }
            // Left open: closed by the end of the load.
            addStackStateEvent({ location, time, 1, -1, {} });

            addLocationProperties({ location, { { 7, k * 100.0 + t } } });
            for (int j = 0; j < 3; ++j)
                addCounterSample({ location, 3.0 - j, 5, j * 1.5, true });
            addCounterSample({ location, 4.0, 6, 1.0, false });

            for (int j = 0; j < 2; ++j) {
                UniFmtTypes::CollectiveOperationEvent operation;
                operation.process = Script::location(k, 0);
                operation.location = location;
                operation.communicator = 1;
                operation.type = 2;
                operation.startTime = 20.0 + j;
                operation.endTime = 20.5 + j;
                operation.flags = j == 1 ? 4 : 0;
                addCollectiveOperationEvent(operation);
            }

            // Later operation first, so that the owner has to sort them.
            const std::int32_t handle = 100 + static_cast<std::int32_t>(k * m_script.threads + t);
            for (int j = 0; j < 2; ++j) {
                UniFmtTypes::IoEvent io;
                io.location = location;
                io.startTime = 30.0 - 5.0 * j;
                io.endTime = io.startTime + 1.0;
                io.handle = handle;
                io.operation = 1;
                io.flags = { 1 };
                io.bytes = 10u + j;
                io.attributes = { { 12, 1.0 + j } };
                if (j == 0)
                    io.handleDefinition
                        = UniFmtTypes::IoHandleDefinition { handle, "out" + std::to_string(handle), 3, 1, -1, -1 };
                addIoEvent(std::move(io));
            }

            const std::int32_t sender = Script::location((k + 1) % m_script.processes, t);
            for (int j = 0; j < messagesPerChannel; ++j) {
                UniFmtTypes::MessageData receive;
                receive.communicator = 1;
                receive.tag = j;
                receive.type = UniFmtTypes::MessageData::pointToPoint;
                receive.attributes = { { 11, static_cast<double>(j) } };
                receive.origin = { sender, -1.0, ~std::uint64_t { 0 }, -1 };
                receive.destination = { location, receiveTime(j), 64, -1 };
                addMessageReceive(sender, location, receive);
            }
        }
    }

    Script m_script;
};

// What a worker holds, as text per owned location, plus its load warnings.
struct Digest {
    std::map<std::int32_t, std::string> locations;
    std::uint64_t irregularWarnings = 0;
    std::uint64_t pendingWarnings = 0;

    template <typename Self, typename Fields> static void fields(Self& self, Fields& f)
    {
        f(self.locations)(self.irregularWarnings)(self.pendingWarnings);
    }
    ORVANE_ARRAY_HOOKS
};

std::uint64_t warningCount(const WarningTable& table, std::int32_t type)
{
    std::uint64_t count = 0;
    if (const auto found = table.find(type); found != table.end()) {
        for (const auto& [text, entry] : found->second)
            count += entry.count;
    }
    return count;
}

void writeAttributes(std::ostringstream& out, const AttributeList* list)
{
    if (!list)
        return;
    for (const auto& [id, value] : *list)
        out << '{' << id << '=' << value << '}';
}

std::string describeLocation(Worker::Session& session, std::int32_t location)
{
    std::ostringstream out;
    if (const auto* part = session.stackDatabase().stackLocation(location)) {
        out << "states:";
        for (const auto& event : part->events())
            out << (event.isEnter() ? 'E' : 'L') << event.time << ':' << event.index() << ' ';
    }
    if (const AttributeList* properties = session.locationProperties(location)) {
        out << "\nproperties:";
        writeAttributes(out, properties);
    }
    out << "\ncounters:";
    // By counter id, so that the text does not depend on the map's order.
    std::map<std::int32_t, const Worker::CounterStore::Series*> series;
    for (const auto& [id, counter] : session.counters().counters()) {
        if (const auto found = counter.series.find(location); found != counter.series.end())
            series.emplace(id, &found->second);
    }
    for (const auto& [id, points] : series) {
        for (const auto& point : *points)
            out << point.time << '/' << id << '/' << point.value << ' ';
    }
    if (const auto* operations = session.collectiveOperations().find(location)) {
        out << "\ncollectives:";
        for (const auto& operation : operations->operations) {
            const auto& d = operations->descriptors.at(operation.descriptor);
            out << operation.sequence << '/' << operation.startTime << '/' << operation.endTime << '/' << d.type << '/'
                << d.communicator << "/flags" << d.flags << ' ';
        }
    }
    if (const auto* group = session.ioEvents().findGroup(location)) {
        out << "\nio:";
        for (const auto& [paradigm, list] : group->lists) {
            const auto table = group->attributeTables.find(paradigm);
            for (std::uint64_t i = 0; i < list.size(); ++i) {
                const auto& r = list[i];
                out << paradigm << '/' << r.start << '/' << r.end << '/' << r.handle << '/' << r.flags << '/'
                    << r.bytes;
                if (const auto* handle = session.ioEvents().findHandle(r.handle))
                    out << '/' << handle->name << '/' << handle->paradigm;
                if (table != group->attributeTables.end())
                    writeAttributes(out, table->second.find(i));
                out << ' ';
            }
        }
    }
    if (const auto* messages = session.messages().find(location)) {
        out << "\nmessages:";
        for (std::uint64_t i = 0; i < messages->events.size(); ++i) {
            const auto& e = messages->events[i];
            const auto& r = messages->records.at(e.recordId);
            out << e.sendTime << '+' << e.duration << "->" << e.receiver << '/' << r.communicator << '/' << r.tag << '/'
                << r.size << '/' << r.type;
            writeAttributes(out, messages->eventAttributes.find(i));
            out << ' ';
        }
    }
    return out.str();
}

Digest digestOf(Worker::Session& session)
{
    Digest digest;
    for (const std::int32_t location : session.ownLocations())
        digest.locations[location] = describeLocation(session, location);
    if (const UniFmt* format = session.traceFormat()) {
        digest.irregularWarnings = warningCount(format->warnings(), UniFmt::EventMatchingIrregular);
        digest.pendingWarnings = warningCount(format->warnings(), UniFmt::PendingMessages);
    }
    return digest;
}

void registerTestFunctions(RpcRegistry& registry, Worker::SessionManager& manager)
{
    registry.registerFunction(openTraceFunction, [&manager](std::uint64_t id, Script script) {
        Worker::Session* session = manager.getSession(id);
        auto reader = std::make_unique<SyntheticReader>(session, script);
        reader->readDefinitions(true);
        reader->finishDefinitions();
        session->setTraceFormat(std::move(reader));
    });
    registry.registerFunction(
        digestFunction, [&manager](std::uint64_t id) { return digestOf(*manager.getSession(id)); });
}

void runTree(std::uint32_t workers, const std::function<void(RpcRegistry&)>& body)
{
    workertreetest::BossCallbacks callbacks;
    callbacks.thumbnails = [](std::uint64_t, Ctp::Thumbnail::Thumbnails) {};
    workertreetest::runSessionTree(workers, registerTestFunctions, body, callbacks, 120s);
}

void open(RpcRegistry& boss, std::uint64_t id, const Script& script)
{
    boss.getCollective<void(std::uint64_t)>(Channel::DOWN, Priority::Low, Worker::SessionManager::openSessionFunction)(
        id);
    boss.getCollective<void(std::uint64_t, Script)>(Channel::DOWN, Priority::Low, openTraceFunction)(id, script);
}

void close(RpcRegistry& boss, std::uint64_t id)
{
    boss.getCollective<void(std::uint64_t)>(Channel::DOWN, Priority::Low, Worker::SessionManager::closeTraceFunction)(
        id);
}

// The trace's time range: the span of the workers' ranges; a worker without
// events answers (-1, -1).
Reply mergeReplies(Reply all, Reply next, unsigned)
{
    if (next.context.startTime < 0.0)
        return all;
    if (all.context.startTime < 0.0) {
        all.context.startTime = next.context.startTime;
        all.context.stopTime = next.context.stopTime;
        return all;
    }
    all.context.startTime = std::min(all.context.startTime, next.context.startTime);
    all.context.stopTime = std::max(all.context.stopTime, next.context.stopTime);
    return all;
}

Reply load(RpcRegistry& boss, std::uint64_t id, const Request& request)
{
    return boss.getCollective<Reply(std::uint64_t, std::uint64_t, Request)>(Channel::DOWN, Priority::Low,
        Worker::SessionManager::loadEventsFunction, mergeReplies)(id, workertreetest::firstLoad, request);
}

std::future<Reply> startLoad(RpcRegistry& boss, std::uint64_t id, const Request& request)
{
    return boss.getAsyncCollective<Reply(std::uint64_t, std::uint64_t, Request)>(Channel::DOWN, Priority::Low,
        Worker::SessionManager::loadEventsFunction, mergeReplies)(id, workertreetest::firstLoad, request);
}

void abort(RpcRegistry& boss, std::uint64_t id)
{
    boss.getCollective<void(std::uint64_t, std::uint64_t)>(
        Channel::DOWN, Priority::High, Worker::SessionManager::abortLoadFunction)(id, workertreetest::firstLoad);
}

// Every worker's digest joined; a location reported twice fails.
Digest collect(RpcRegistry& boss, std::uint64_t id)
{
    return boss.getCollective<Digest(std::uint64_t)>(
        Channel::DOWN, Priority::Low, digestFunction, [](Digest all, Digest next, unsigned) {
            for (auto& [location, text] : next.locations)
                EXPECT_TRUE(all.locations.emplace(location, text).second) << "location " << location << " owned twice";
            all.irregularWarnings += next.irregularWarnings;
            all.pendingWarnings += next.pendingWarnings;
            return all;
        })(id);
}

int typeOf(const std::function<void()>& call)
{
    try {
        call();
    } catch (const Ctp::Error& error) {
        return error.type();
    }
    return -1;
}

struct LoadCase {
    const char* name;
    Request request;
};

std::vector<LoadCase> loadCases()
{
    std::vector<LoadCase> cases;
    cases.push_back({ "everything", Request {} });
    Request filtered;
    filtered.stateFilter = CompressedSet<int>::fromValues({ 2 });
    filtered.counterFilter = CompressedSet<int>::fromValues({ 6 });
    cases.push_back({ "filtered", filtered });
    Request partial;
    partial.locationSelection = CompressedSet<int>::fromValues(
        { Script::location(0, 0), Script::location(1, 0), Script::location(2, 1), Script::location(3, 2) });
    partial.loadIoEvents = false;
    partial.loadCollectiveOperations = false;
    cases.push_back({ "partial", partial });
    return cases;
}

// The digest of one load of the default script with workers workers.
Digest loadOnce(std::uint32_t workers, const Request& request, std::uint32_t shift, Reply* reply = nullptr)
{
    Digest digest;
    runTree(workers, [&](RpcRegistry& boss) {
        Script script;
        script.shift = shift;
        open(boss, 1, script);
        const Reply merged = load(boss, 1, request);
        if (reply)
            *reply = merged;
        digest = collect(boss, 1);
        close(boss, 1);
    });
    EXPECT_EQ(g_readersAlive.load(), 0);
    return digest;
}

class EventLoadingSplitTest : public testing::TestWithParam<std::size_t> { };

TEST_P(EventLoadingSplitTest, TheStoresDoNotDependOnTheWorkerCountOrTheSplit)
{
    const LoadCase row = loadCases().at(GetParam());
    SCOPED_TRACE(row.name);
    Reply single;
    const Digest reference = loadOnce(1, row.request, 0, &single);
    const Script script;
    ASSERT_EQ(reference.locations.size(), std::size_t { script.processes } * script.threads);
    for (const std::uint32_t workers : { 2u, 4u }) {
        for (const std::uint32_t shift : { 0u, 1u }) {
            SCOPED_TRACE("workers " + std::to_string(workers) + " shift " + std::to_string(shift));
            Reply reply;
            const Digest digest = loadOnce(workers, row.request, shift, &reply);
            EXPECT_EQ(digest.locations, reference.locations);
            EXPECT_EQ(digest.irregularWarnings, reference.irregularWarnings);
            EXPECT_EQ(digest.pendingWarnings, reference.pendingWarnings);
            EXPECT_EQ(reply.context.startTime, single.context.startTime);
            EXPECT_EQ(reply.context.stopTime, single.context.stopTime);
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Requests, EventLoadingSplitTest, testing::Values(0u, 1u, 2u),
    [](const testing::TestParamInfo<std::size_t>& info) { return std::string(loadCases().at(info.param).name); });

// Records of one location, read by a worker that does not own it, as its
// owner keeps them.
struct CrossWorkerRow {
    const char* name;
    std::size_t requestCase;
    // Holds for the digest of location (1, 2), whose file worker 0 reads
    // and which no split below gives to worker 0.
    std::function<void(const std::string& text)> check;
};

TEST(EventLoadingCrossWorkerTest, RecordsThatCrossWorkersEndTheSameForOneTwoAndFourWorkers)
{
    const std::vector<CrossWorkerRow> rows {
        { "a filtered enter is left out, its leave too, the open enter closed after the last event", 1,
            [](const std::string& text) {
                // Function 2 has index 2 after the no-state entry and main.
                EXPECT_EQ(text.find(":2 "), std::string::npos) << text;
                EXPECT_NE(text.find("L91:"), std::string::npos) << text;
            } },
        { "a flagged collective operation keeps its flags", 0,
            [](const std::string& text) { EXPECT_NE(text.find("5/21/21.5/2/1/flags4"), std::string::npos) << text; } },
        { "an I/O event comes with its handle and is sorted with its attributes", 0,
            [](const std::string& text) {
                const auto first = text.find("/25/26/");
                const auto second = text.find("/30/31/");
                ASSERT_NE(first, std::string::npos) << text;
                ASSERT_NE(second, std::string::npos) << text;
                EXPECT_LT(first, second);
                EXPECT_NE(text.find("/out111/1{12=2}", first), std::string::npos) << text;
            } },
        { "an irregular message is stored one tick before its receive", 0,
            [](const std::string& text) { EXPECT_NE(text.find("44+1->"), std::string::npos) << text; } },
        { "a filtered counter is dropped on its owner", 1,
            [](const std::string& text) { EXPECT_EQ(text.find("/6/"), std::string::npos) << text; } },
    };
    const std::int32_t location = Script::location(3, 2);
    for (const CrossWorkerRow& row : rows) {
        SCOPED_TRACE(row.name);
        const Request request = loadCases().at(row.requestCase).request;
        std::map<std::uint32_t, std::string> texts;
        for (const std::uint32_t workers : { 1u, 2u, 4u }) {
            const Digest digest = loadOnce(workers, request, 1);
            ASSERT_TRUE(digest.locations.contains(location));
            texts[workers] = digest.locations.at(location);
            row.check(texts[workers]);
            if (row.requestCase == 0) {
                EXPECT_EQ(digest.irregularWarnings, 1u * 4 * 3);
            }
        }
        EXPECT_EQ(texts[2], texts[1]);
        EXPECT_EQ(texts[4], texts[1]);
    }
}

TEST(EventLoadingTest, ASecondLoadIsRefusedAndChangesNothing)
{
    Digest first;
    Digest second;
    runTree(2, [&](RpcRegistry& boss) {
        open(boss, 4, Script {});
        load(boss, 4, Request {});
        first = collect(boss, 4);
        EXPECT_EQ(typeOf([&] { load(boss, 4, Request {}); }), Ctp::Error::PartialLoadingUnsupported);
        second = collect(boss, 4);
        close(boss, 4);
    });
    EXPECT_EQ(second.locations, first.locations);
    EXPECT_EQ(second.irregularWarnings, first.irregularWarnings);
    EXPECT_EQ(g_readersAlive.load(), 0);
}

// Counts the occurrences of what in text.
std::size_t occurrences(const std::string& text, const std::string& what)
{
    std::size_t n = 0;
    for (auto at = text.find(what); at != std::string::npos; at = text.find(what, at + 1))
        ++n;
    return n;
}

TEST(EventLoadingTest, AReaderThatFailsHalfWayFailsTheLoadWithoutHangOrDuplicates)
{
    const Digest full = loadOnce(4, Request {}, 0);
    Digest partial;
    runTree(4, [&](RpcRegistry& boss) {
        Script script;
        script.failingWorker = 1;
        open(boss, 2, script);
        try {
            load(boss, 2, Request {});
            ADD_FAILURE() << "the failed read must reach the boss";
        } catch (const Ctp::Error& error) {
            EXPECT_EQ(error.type(), Ctp::Error::TraceReadFailed);
            EXPECT_NE(std::string(error.what()).find("cut record"), std::string::npos);
        }
        partial = collect(boss, 2);
        // The session is spent: loading again is refused, not doubled.
        EXPECT_EQ(typeOf([&] { load(boss, 2, Request {}); }), Ctp::Error::PartialLoadingUnsupported);
        close(boss, 2);
    });
    EXPECT_EQ(g_readersAlive.load(), 0);
    // Whatever arrived is there once: no location holds more than the
    // complete load gave it.
    for (const auto& [location, text] : partial.locations) {
        SCOPED_TRACE(location);
        const std::string& complete = full.locations.at(location);
        EXPECT_LE(occurrences(text, " E"), occurrences(complete, " E"));
        EXPECT_LE(occurrences(text, "flags"), occurrences(complete, "flags"));
        EXPECT_LE(occurrences(text, "->"), occurrences(complete, "->"));
    }
}

TEST(EventLoadingTest, TwoSessionsLoadingAtOnceNeitherHangNorDuplicate)
{
    const Digest reference = loadOnce(2, Request {}, 0);
    std::map<std::uint64_t, Digest> digests;
    runTree(2, [&](RpcRegistry& boss) {
        open(boss, 5, Script {});
        open(boss, 6, Script {});
        g_readsStarted = 0;
        // The workers get the two loads in opposite orders. A worker runs
        // one load at a time, so each now waits for the other's final
        // batches of the session it runs: only an abort releases them.
        const auto start = [&](std::uint64_t id, std::uint32_t worker) {
            return boss.startCall(Channel::DOWN, Priority::Low, Worker::SessionManager::loadEventsFunction, worker,
                intercom::meta::packArguments(id, workertreetest::firstLoad, Request {}));
        };
        std::vector<std::future<RpcRegistry::Results>> calls;
        calls.push_back(start(5, 1));
        calls.push_back(start(6, 2));
        calls.push_back(start(6, 1));
        calls.push_back(start(5, 2));
        // Aborted before it starts, a load would not notice the abort.
        EXPECT_TRUE(testsupport::eventually([] { return g_readsStarted.load() >= 2; }));
        EXPECT_EQ(calls[0].wait_for(300ms), std::future_status::timeout);
        abort(boss, 5);
        abort(boss, 6);
        int failed = 0;
        for (auto& call : calls) {
            const int type = typeOf([&] { call.get(); });
            EXPECT_TRUE(type == -1 || type == Ctp::Error::Unspecified) << type;
            failed += type == -1 ? 0 : 1;
        }
        EXPECT_GE(failed, 1);
        for (const std::uint64_t id : { 5u, 6u })
            digests[id] = collect(boss, id);
        // Both sessions are spent and refuse to load again.
        EXPECT_EQ(typeOf([&] { load(boss, 5, Request {}); }), Ctp::Error::PartialLoadingUnsupported);
        close(boss, 5);
        close(boss, 6);
    });
    EXPECT_EQ(g_readersAlive.load(), 0);
    for (const auto& [id, digest] : digests) {
        SCOPED_TRACE(id);
        for (const auto& [location, text] : digest.locations) {
            SCOPED_TRACE(location);
            const std::string& complete = reference.locations.at(location);
            EXPECT_LE(occurrences(text, " E"), occurrences(complete, " E"));
            EXPECT_LE(occurrences(text, "flags"), occurrences(complete, "flags"));
            EXPECT_LE(occurrences(text, "->"), occurrences(complete, "->"));
        }
    }
}

// Every worker stops reading at the abort and the exchange still completes:
// the load ends as a success with what was read, on every worker.
TEST(EventLoadingTest, AnAbortedLoadEndsShortAndItsSessionClosesCompletely)
{
    const Digest full = loadOnce(4, Request {}, 0);
    Digest stopped;
    const testsupport::ThreadWatch threads;
    runTree(4, [&](RpcRegistry& boss) {
        Script script;
        script.readUntilAborted = true;
        open(boss, 9, script);
        g_readsStarted = 0;
        std::future<Reply> running = startLoad(boss, 9, Request {});
        // Aborted before it starts, a load would not notice the abort.
        EXPECT_TRUE(testsupport::eventually([] { return g_readsStarted.load() >= 4; }));
        EXPECT_EQ(running.wait_for(200ms), std::future_status::timeout);
        abort(boss, 9);
        EXPECT_EQ(typeOf([&] { running.get(); }), -1);
        stopped = collect(boss, 9);
        EXPECT_EQ(g_readersAlive.load(), 4);
        close(boss, 9);
        EXPECT_EQ(g_readersAlive.load(), 0);
    });
    EXPECT_EQ(g_readersAlive.load(), 0);
    EXPECT_TRUE(threads.settlesAt(0));
    // Each location's events arrived once, wherever they were read.
    ASSERT_EQ(stopped.locations.size(), full.locations.size());
    for (const auto& [location, text] : stopped.locations) {
        SCOPED_TRACE(location);
        const std::string& complete = full.locations.at(location);
        EXPECT_EQ(occurrences(text, "->"), occurrences(complete, "->"));
        EXPECT_LE(occurrences(text, " E"), occurrences(complete, " E"));
    }
}

TEST(EventLoadingTest, ALoadOfASessionWithoutTraceFailsWithoutHoldingUpTheOthers)
{
    runTree(2, [&](RpcRegistry& boss) {
        boss.getCollective<void(std::uint64_t)>(
            Channel::DOWN, Priority::Low, Worker::SessionManager::openSessionFunction)(12);
        EXPECT_EQ(typeOf([&] { load(boss, 12, Request {}); }), Ctp::Error::TraceReadFailed);
    });
}

// ------------------------------------------------------- one worker alone

// The synthetic reader, noting what the load asked of it.
class RecordingReader : public SyntheticReader {
public:
    using SyntheticReader::SyntheticReader;

    void setTimeInterval(double start, double end) override { interval = { start, end }; }
    void excludeLocations(const std::vector<std::int32_t>& locations) override { excluded = locations; }
    void disableFunctionEvents() override
    {
        statesDisabled = true;
        SyntheticReader::disableFunctionEvents();
    }
    void closeEventFiles() override { ++closed; }
    bool readEvents() override
    {
        statusWhileReading = session().loadStatus();
        return SyntheticReader::readEvents();
    }

    std::optional<std::pair<double, double>> interval;
    std::vector<std::int32_t> excluded;
    bool statesDisabled = false;
    int closed = 0;
    std::pair<std::int32_t, double> statusWhileReading { -1, -1.0 };
};

struct SingleLoadRow {
    const char* name;
    Request request;
    std::function<void(const RecordingReader&, const Reply&)> check;
};

TEST(EventLoadingSingleWorkerTest, TheRequestConfiguresTheReaderAndTheReplyCarriesTheLoadsRange)
{
    Request interval;
    interval.startTime = 20.0;
    interval.stopTime = 40.0;
    Request reversed;
    reversed.startTime = 40.0;
    reversed.stopTime = 20.0;
    Request everyFunction;
    everyFunction.stateFilter = CompressedSet<int>::fromValues({ 1, 2 });
    Request someLocations;
    someLocations.locationSelection = CompressedSet<int>::fromValues({ Script::location(0, 0) });
    std::vector<SingleLoadRow> rows {
        { "the whole trace", Request {},
            [](const RecordingReader& reader, const Reply& reply) {
                EXPECT_FALSE(reader.interval.has_value());
                EXPECT_TRUE(reader.excluded.empty());
                EXPECT_FALSE(reader.statesDisabled);
                EXPECT_TRUE(reader.loadsCounterEvents());
                // The span of the stores' records: counters from 1, the
                // irregular message received at 45.
                EXPECT_EQ(reply.context.startTime, 1.0);
                EXPECT_EQ(reply.context.stopTime, 45.0);
            } },
        { "an interval is handed over and answered", interval,
            [](const RecordingReader& reader, const Reply& reply) {
                EXPECT_EQ(reader.interval, std::make_pair(20.0, 40.0));
                EXPECT_EQ(reply.context.startTime, 20.0);
                EXPECT_EQ(reply.context.stopTime, 40.0);
            } },
        { "a reversed interval is handed over; the range comes from the stores", reversed,
            [](const RecordingReader& reader, const Reply& reply) {
                EXPECT_EQ(reader.interval, std::make_pair(40.0, 20.0));
                EXPECT_LT(reply.context.startTime, reply.context.stopTime);
            } },
        { "every function filtered: no states are read", everyFunction,
            [](const RecordingReader& reader, const Reply&) { EXPECT_TRUE(reader.statesDisabled); } },
        { "the locations left out are named", someLocations,
            [](const RecordingReader& reader, const Reply&) { EXPECT_EQ(reader.excluded.size(), 4u * 3 - 1); } },
    };
    Request everyCounter;
    everyCounter.counterFilter = CompressedSet<int>::fromValues({ 5, 6 });
    rows.push_back({ "every counter filtered: no counters are read", everyCounter,
        [](const RecordingReader& reader, const Reply&) { EXPECT_FALSE(reader.loadsCounterEvents()); } });
    for (const SingleLoadRow& row : rows) {
        SCOPED_TRACE(row.name);
        Worker::Session session(1, nullptr, Worker::SessionLinks {});
        auto owned = std::make_unique<RecordingReader>(&session, Script {});
        RecordingReader& reader = *owned;
        reader.readDefinitions(true);
        reader.finishDefinitions();
        session.setTraceFormat(std::move(owned));
        const Reply reply = session.loadEvents(row.request);
        EXPECT_EQ(reader.statusWhileReading, std::make_pair(1, 0.03));
        EXPECT_EQ(session.loadStatus(), std::make_pair(1, 1.0));
        EXPECT_EQ(reader.closed, 1);
        row.check(reader, reply);
    }
}

// ------------------------------------------------------------ ordering

TEST(EventOrderingTest, MessagesAreSortedBySendTimeAndTheirAttributesFollow)
{
    MessageStore::LocationMessages messages;
    messages.records.push_back({ 1, 2, 64, -1, -1, -2 });
    for (const double time : { 3.0, 1.0, 2.0 })
        messages.events.push_back({ time, 1.0, 7, 0 });
    messages.eventAttributes.add(0, { { 4, 9.0 } });
    messages.sorted = false;
    EventOrdering::sortMessages(messages);
    ASSERT_EQ(messages.events.size(), 3u);
    EXPECT_EQ(messages.events[0].sendTime, 1.0);
    EXPECT_EQ(messages.events[1].sendTime, 2.0);
    EXPECT_EQ(messages.events[2].sendTime, 3.0);
    ASSERT_NE(messages.eventAttributes.find(2), nullptr);
    EXPECT_EQ(messages.eventAttributes.find(0), nullptr);
    EXPECT_EQ(messages.eventAttributes.size(), 1u);
}

TEST(EventOrderingTest, EqualSendTimesAreOrderedByContentAndAnOrderedListStaysAsItIs)
{
    std::deque<IoEventStore::IoEventRecord> a { { 1, 5.0, 6.0, 1, 0, 20 }, { 1, 5.0, 6.0, 1, 0, 10 },
        { 1, 2.0, 3.0, 1, 0, 1 } };
    std::deque<IoEventStore::IoEventRecord> b { a[1], a[2], a[0] };
    EventAttributeTable ta;
    ta.add(0, { { 1, 20.0 } });
    EventAttributeTable tb;
    tb.add(2, { { 1, 20.0 } });
    EventOrdering::sortIoEvents(a, ta);
    EventOrdering::sortIoEvents(b, tb);
    for (std::size_t i = 0; i < a.size(); ++i) {
        EXPECT_EQ(a[i].start, b[i].start);
        EXPECT_EQ(a[i].bytes, b[i].bytes);
    }
    EXPECT_EQ(a[2].bytes, 20u);
    EXPECT_NE(ta.find(2), nullptr);
    EXPECT_NE(tb.find(2), nullptr);

    // Already in order: untouched, the table too.
    EventAttributeTable again = ta;
    EventOrdering::sortIoEvents(a, again);
    EXPECT_EQ(again.entries(), ta.entries());
}

} // namespace
