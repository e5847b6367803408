// A boss and 1, 2 or 4 workers in one process, connected by the in-process
// RPC: every worker reads its share of a scripted trace, ships the records
// of locations it does not own to their owners, and the boss checks that
// every record arrived at its owner exactly once.

#include "SessionLoadTestSupport.h"
#include "WorkerTreeTestSupport.h"
#include "support/TestGate.h"
#include "support/ThreadWatch.h"

#include "worker/session/SessionManager.h"
#include "worker/store/UniFmt.h"

#include "rpc/IntercomSharedMemory.h"
#include "rpc/RpcRegistry.h"
#include "serialization/CtpError.h"
#include "serialization/WorkerFunctionMessages.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <exception>
#include <functional>
#include <future>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace {

using intercom::Channel;
using intercom::Priority;
using intercom::RpcRegistry;

constexpr const char* openTraceFunction = "test::openTrace";
constexpr const char* reportFunction = "test::report";
constexpr const char* holdFunction = "test::hold";

// Keeps the low-priority thread of every worker that runs the hold function
// busy until opened: a load sent meanwhile has reached the workers but has
// not started on them.
testsupport::TestGate& lowThreadHold()
{
    static testsupport::TestGate hold;
    return hold;
}

// The trace: processes k with threads t, location ids k << 16 | t (sparse),
// each process's location group 1000 + k and one file per process.
struct TraceScript {
    std::uint32_t processes = 8;
    std::uint32_t threads = 4;
    // Enter and leave pairs per thread.
    std::uint32_t pairs = 3000;
    // The worker whose read fails half-way; -1 none.
    std::int32_t failingWorker = -1;

    static std::int32_t location(std::uint32_t k, std::uint32_t t) { return static_cast<std::int32_t>(k << 16 | t); }
    static std::int32_t group(std::uint32_t k) { return static_cast<std::int32_t>(1000 + k); }

    template <typename Self, typename Fields> static void fields(Self& self, Fields& f)
    {
        f(self.processes)(self.threads)(self.pairs)(self.failingWorker);
    }
    ORVANE_ARRAY_HOOKS
};

class ScriptedReader : public UniFmt {
public:
    ScriptedReader(Worker::SessionInterface* session, TraceScript script)
        : UniFmt("scripted.trace", session)
        , m_script(script)
    {
    }

    void openFiles() override { }
    void readThumbnails(Thumbnails& thumbnails) override
    {
        thumbnails = { { 10, { Ctp::Thumbnail::Summary { { { 1, 0.5 } } } } } };
    }

    bool readDefinitions(bool) override
    {
        defineFunction(1, FunctionDefinition { "main", "main", -1, -1 });
        defineFunction(2, FunctionDefinition { "work", "work", -1, -1 });
        defineIoFlag(1, "Failed");
        defineIoFlag(2, "Async");
        // The samples of readFile; an undefined counter is not loaded.
        defineCounter(3, -1, "cycles", "#", 1, 0);
        for (std::uint32_t k = 0; k < m_script.processes; ++k) {
            for (std::uint32_t t = 0; t < m_script.threads; ++t) {
                const std::int32_t location = TraceScript::location(k, t);
                defineLocation(location, "Process " + std::to_string(k) + " thread " + std::to_string(t));
                setLocationParent(location, TraceScript::location(k, 0));
                setOwnerKey(location, TraceScript::group(k));
            }
        }
        return true;
    }

    // The files are dealt to the workers round-robin, not by owner, so that
    // most records are read by a worker that does not own them.
    bool readEvents() override
    {
        const std::uint32_t workers = session().workerCount();
        const std::uint32_t rank = session().workerRank();
        for (std::uint32_t k = rank; k < m_script.processes; k += workers) {
            readFile(k);
            if (m_script.failingWorker == static_cast<std::int32_t>(rank))
                throw Ctp::Error(
                    Ctp::Error::TraceReadFailed, "Trace read failed: cut record in file " + std::to_string(k));
            exchangeDuringReading();
        }
        return true;
    }

private:
    void readFile(std::uint32_t k)
    {
        if (k == 0)
            addMarkerEvent(-1, 1, "start", 0.0, 0.0);
        for (std::uint32_t t = 0; t < m_script.threads; ++t) {
            const std::int32_t location = TraceScript::location(k, t);
            double time = 1.0;
            for (std::uint32_t i = 0; i < m_script.pairs; ++i) {
                UniFmtTypes::StackStateEvent event;
                event.location = location;
                event.time = time;
                event.function = 1 + static_cast<std::int32_t>(i % 2);
                addStackStateEvent(event);
                event.time = time + 0.5;
                event.function = UniFmtTypes::StackStateEvent::leaveFunction;
                addStackStateEvent(std::move(event));
                time += 1.0;
            }
            addLocationProperties({ location, { { 7, k * 100.0 + t } } });
            for (int j = 0; j < 5; ++j)
                addCounterSample({ location, static_cast<double>(j), 3, j * 1.0, true });
            for (int j = 0; j < 3; ++j) {
                UniFmtTypes::CollectiveOperationEvent operation;
                operation.process = TraceScript::location(k, 0);
                operation.location = location;
                operation.communicator = 1;
                operation.type = 2;
                operation.startTime = j;
                operation.endTime = j + 0.5;
                operation.flags = 4;
                addCollectiveOperationEvent(operation);
            }
            UniFmtTypes::IoEvent io;
            io.location = location;
            io.handle = 9;
            io.flags = { 1, 2 };
            if (t == 0)
                io.handleDefinition = UniFmtTypes::IoHandleDefinition { 9, "out.txt", 3, 1, -1, -1 };
            addIoEvent(std::move(io));
            UniFmtTypes::MessageData message;
            message.type = UniFmtTypes::MessageData::pointToPoint;
            message.origin = { location, 1.0, 64, -1 };
            message.destination = { TraceScript::location((k + 1) % m_script.processes, t), 2.0, 64, -1 };
            addMessage(std::move(message));
        }
    }

    TraceScript m_script;
};

struct LocationReport {
    std::int32_t location = 0;
    std::uint64_t stackEvents = 0;
    std::uint64_t collectives = 0;
    std::uint64_t counterSamples = 0;
    std::uint64_t ioEvents = 0;
    std::uint64_t messages = 0;
    std::uint64_t properties = 0;
    std::uint64_t flaggedCollectives = 0;

    template <typename Self, typename Fields> static void fields(Self& self, Fields& f)
    {
        f(self.location)(self.stackEvents)(self.collectives)(self.counterSamples)(self.ioEvents)(self.messages)(
            self.properties)(self.flaggedCollectives);
    }
    ORVANE_ARRAY_HOOKS
};

struct WorkerReport {
    std::uint32_t rank = 0;
    std::uint64_t ownerKeys = 0;
    std::uint64_t markers = 0;
    std::uint64_t batchesReceived = 0;
    std::uint64_t foreignRecords = 0;
    std::vector<LocationReport> owned;

    template <typename Self, typename Fields> static void fields(Self& self, Fields& f)
    {
        f(self.rank)(self.ownerKeys)(self.markers)(self.batchesReceived)(self.foreignRecords)(self.owned);
    }
    ORVANE_ARRAY_HOOKS
};

using Reports = std::vector<WorkerReport>;

Reports report(Worker::Session& session)
{
    auto* store = session.traceFormat();
    WorkerReport result;
    result.rank = session.workerRank();
    result.ownerKeys = store->ownerRule().fingerprint();
    result.markers = session.markers().markers().size();
    result.batchesReceived = store->exchange().eventBatchesReceived();
    const std::vector<std::int32_t>& own = session.ownLocations();
    for (const std::int32_t location : session.locationTable().ids()) {
        LocationReport entry;
        entry.location = location;
        entry.stackEvents = session.stackDatabase().checkedLocationIndex(location)->eventCount() - 1;
        if (const auto* operations = session.collectiveOperations().find(location)) {
            entry.collectives = operations->operations.size();
            for (const auto& operation : operations->operations)
                entry.flaggedCollectives += operations->descriptors.at(operation.descriptor).flags == 4 ? 1 : 0;
        }
        for (const auto& [id, counter] : session.counters().counters()) {
            if (const auto series = counter.series.find(location); series != counter.series.end())
                entry.counterSamples += series->second.size();
        }
        if (const auto* group = session.ioEvents().findGroup(location)) {
            for (const auto& [paradigm, list] : group->lists)
                entry.ioEvents += list.size();
        }
        if (const auto* messages = session.messages().find(location))
            entry.messages = messages->events.size();
        entry.properties = session.locationProperties(location) ? session.locationProperties(location)->size() : 0;
        if (std::find(own.begin(), own.end(), location) != own.end()) {
            result.owned.push_back(entry);
        } else {
            result.foreignRecords += entry.stackEvents + entry.collectives + entry.counterSamples + entry.ioEvents
                + entry.messages + entry.properties;
        }
    }
    return { result };
}

void registerTestFunctions(RpcRegistry& registry, Worker::SessionManager& manager)
{
    registry.registerFunction(openTraceFunction, [&manager](std::uint64_t id, TraceScript script) {
        Worker::Session* session = manager.getSession(id);
        auto reader = std::make_unique<ScriptedReader>(session, script);
        reader->openFiles();
        session->setTraceFormat(std::move(reader));
    });
    registry.registerFunction(reportFunction, [&manager](std::uint64_t id) { return report(*manager.getSession(id)); });
    registry.registerFunction(holdFunction, [](std::uint64_t) { lowThreadHold().pass(std::chrono::seconds(30)); });
}

// What the boss side of a run saw.
struct BossLog {
    std::mutex mutex;
    std::vector<std::uint64_t> announcedCounts;
    std::vector<std::uint64_t> thumbnailSessions;
};

// Runs body on the boss of a tree with the given number of workers and shuts
// the workers down afterwards, whatever body did.
void runTree(std::uint32_t workers, BossLog& log, const std::function<void(RpcRegistry&)>& body)
{
    workertreetest::BossCallbacks callbacks;
    callbacks.workerCount = [&](std::uint64_t count) {
        std::lock_guard lock(log.mutex);
        log.announcedCounts.push_back(count);
    };
    callbacks.thumbnails = [&](std::uint64_t id, Ctp::Thumbnail::Thumbnails thumbnails) {
        std::lock_guard lock(log.mutex);
        if (thumbnails.at(10).at(0).values.at(1) == 0.5)
            log.thumbnailSessions.push_back(id);
    };
    workertreetest::runSessionTree(workers, registerTestFunctions, body, callbacks);
}

Reports collectReports(RpcRegistry& boss, std::uint64_t id)
{
    auto call = boss.getCollective<Reports(std::uint64_t)>(
        Channel::DOWN, Priority::Low, reportFunction, [](Reports all, Reports next, unsigned) {
            all.insert(all.end(), next.begin(), next.end());
            return all;
        });
    // Replies arrive in any order.
    Reports reports = call(id);
    std::sort(
        reports.begin(), reports.end(), [](const WorkerReport& a, const WorkerReport& b) { return a.rank < b.rank; });
    return reports;
}

void openEverywhere(RpcRegistry& boss, std::uint64_t id, const TraceScript& script)
{
    boss.getCollective<void(std::uint64_t)>(Channel::DOWN, Priority::Low, Worker::SessionManager::openSessionFunction)(
        id);
    boss.getCollective<void(std::uint64_t, TraceScript)>(Channel::DOWN, Priority::Low, openTraceFunction)(id, script);
}

class SessionExchangeTest : public testing::TestWithParam<std::uint32_t> { };

TEST_P(SessionExchangeTest, EveryRecordReachesItsOwnerExactlyOnce)
{
    const std::uint32_t workers = GetParam();
    const TraceScript script;
    const std::uint64_t id = 11;
    Reports reports;
    BossLog log;
    runTree(workers, log, [&](RpcRegistry& boss) {
        openEverywhere(boss, id, script);
        workertreetest::loadThroughSession(boss, id);
        reports = collectReports(boss, id);
        boss.getCollective<void(std::uint64_t)>(
            Channel::DOWN, Priority::Low, Worker::SessionManager::closeTraceFunction)(id);
    });

    EXPECT_EQ(log.announcedCounts, std::vector<std::uint64_t> { workers });
    EXPECT_EQ(log.thumbnailSessions, std::vector<std::uint64_t> { id });
    ASSERT_EQ(reports.size(), workers);

    OwnerRule expected;
    for (std::uint32_t k = 0; k < script.processes; ++k) {
        for (std::uint32_t t = 0; t < script.threads; ++t)
            expected.setKey(TraceScript::location(k, t), TraceScript::group(k));
    }

    std::map<std::int32_t, std::uint32_t> ownerSeen;
    std::uint64_t markers = 0;
    std::uint64_t batches = 0;
    for (const WorkerReport& report : reports) {
        EXPECT_EQ(report.ownerKeys, expected.fingerprint()) << "worker " << report.rank;
        EXPECT_EQ(report.foreignRecords, 0u) << "worker " << report.rank;
        markers += report.markers;
        batches += report.batchesReceived;
        for (const LocationReport& location : report.owned) {
            SCOPED_TRACE(location.location);
            EXPECT_TRUE(ownerSeen.emplace(location.location, report.rank).second) << "owned twice";
            EXPECT_EQ(expected.ownerOf(location.location, workers), report.rank);
            EXPECT_EQ(location.stackEvents, 2u * script.pairs);
            EXPECT_EQ(location.collectives, 3u);
            EXPECT_EQ(location.flaggedCollectives, 3u);
            EXPECT_EQ(location.counterSamples, 5u);
            EXPECT_EQ(location.ioEvents, 1u);
            EXPECT_EQ(location.messages, 1u);
            EXPECT_EQ(location.properties, 1u);
        }
    }
    EXPECT_EQ(ownerSeen.size(), std::size_t { script.processes } * script.threads);
    EXPECT_EQ(markers, 1u);
    if (workers > 1) {
        // One final batch from every other worker, and at least one batch
        // that left before the end because it had grown past the threshold.
        EXPECT_GT(batches, std::uint64_t { workers } * (workers - 1));
    }
}

INSTANTIATE_TEST_SUITE_P(Workers, SessionExchangeTest, testing::Values(1u, 2u, 4u));

TEST(SessionExchangeErrorTest, AWorkersReadErrorReachesTheBossAndNobodyHangs)
{
    TraceScript script;
    script.pairs = 10;
    script.failingWorker = 1;
    const std::uint64_t id = 3;
    Reports reports;
    BossLog log;
    runTree(4, log, [&](RpcRegistry& boss) {
        openEverywhere(boss, id, script);
        workertreetest::readContextEverywhere(boss, id);
        auto load = boss.getCollective<Stp::LoadEvents::WorkerReply(std::uint64_t, std::uint64_t,
            Ctp::LoadEvents::ClientRequest)>(Channel::DOWN, Priority::Low, Worker::SessionManager::loadEventsFunction,
            [](Stp::LoadEvents::WorkerReply first, Stp::LoadEvents::WorkerReply, unsigned) { return first; });
        try {
            load(id, workertreetest::firstLoad, workertreetest::loadEverything());
            ADD_FAILURE() << "the worker's read error must reach the boss";
        } catch (const Ctp::Error& error) {
            EXPECT_EQ(error.type(), Ctp::Error::TraceReadFailed);
            EXPECT_NE(std::string(error.what()).find("cut record in file 1"), std::string::npos);
        }
        // The other workers finished their loads and still answer.
        reports = collectReports(boss, id);
    });
    EXPECT_EQ(reports.size(), 4u);
}

TEST(SessionExchangeErrorTest, CallsForAnUnknownSessionFailAtTheCaller)
{
    BossLog log;
    runTree(2, log, [&](RpcRegistry& boss) {
        auto abort = boss.getFunction<void(std::uint64_t, std::uint64_t)>(
            Channel::DOWN, Priority::High, Worker::SessionManager::abortLoadFunction);
        EXPECT_THROW(abort(1, 999, workertreetest::firstLoad), std::out_of_range);
        auto enqueue = boss.getFunction<void(std::uint64_t, UniFmtTypes::EventsPerWorker, bool)>(
            Channel::DOWN, Priority::High, Worker::ProxyWorker::enqueueEventsToDistributeFunction);
        EXPECT_THROW(enqueue(2, 999, UniFmtTypes::EventsPerWorker {}, true), std::out_of_range);
        // An open session without a trace refuses shipments with a clear error.
        boss.getCollective<void(std::uint64_t)>(
            Channel::DOWN, Priority::Low, Worker::SessionManager::openSessionFunction)(5);
        EXPECT_THROW(enqueue(2, 5, UniFmtTypes::EventsPerWorker {}, true), std::logic_error);
    });
}

TEST(SessionExchangeErrorTest, SessionsAreFiledByIdUntilClosed)
{
    TraceScript script;
    script.pairs = 4;
    const std::uint64_t id = 21;
    Reports before;
    Reports after;
    BossLog log;
    runTree(2, log, [&](RpcRegistry& boss) {
        openEverywhere(boss, id, script);
        workertreetest::loadThroughSession(boss, id);
        before = collectReports(boss, id);
        auto call = [&](const char* name, std::uint64_t session) {
            boss.getCollective<void(std::uint64_t)>(Channel::DOWN, Priority::Low, name)(session);
        };
        // Opening an open id again keeps the session and its data.
        call(Worker::SessionManager::openSessionFunction, id);
        after = collectReports(boss, id);
        // Closing an unknown id is no error; a closed id is unknown.
        call(Worker::SessionManager::closeTraceFunction, 999);
        call(Worker::SessionManager::closeTraceFunction, id);
        EXPECT_THROW(boss.getCollective<void(std::uint64_t, std::uint64_t)>(Channel::DOWN, Priority::Low,
                         Worker::SessionManager::abortLoadFunction)(id, workertreetest::firstLoad),
            std::out_of_range);
    });
    ASSERT_EQ(after.size(), before.size());
    for (std::size_t i = 0; i < after.size(); ++i)
        EXPECT_EQ(after[i].owned.size(), before[i].owned.size());
    EXPECT_EQ(log.announcedCounts, std::vector<std::uint64_t> { 2 });
}

TEST(SessionExchangeErrorTest, AbortReleasesALoadWaitingForAWorkerThatNeverLoads)
{
    TraceScript script;
    script.pairs = 10;
    const std::uint64_t id = 8;
    BossLog log;
    runTree(2, log, [&](RpcRegistry& boss) {
        openEverywhere(boss, id, script);
        // Only the first worker loads: it waits for the second one's final
        // batches, which never come.
        workertreetest::readContextEverywhere(boss, id);
        std::future<RpcRegistry::Results> load
            = boss.startCall(Channel::DOWN, Priority::Low, Worker::SessionManager::loadEventsFunction, 1,
                intercom::meta::packArguments(id, workertreetest::firstLoad, workertreetest::loadEverything()));
        // The abort comes after the load has begun, so that it releases a
        // waiting load: the progress drops from the context's 1.0.
        auto status = boss.getFunction<Stp::Status::WorkerReply(std::uint64_t)>(
            Channel::DOWN, Priority::High, Worker::SessionManager::getStatusFunction);
        ASSERT_TRUE(testsupport::eventually([&] { return status(1, id).progress < 1.0; }));
        EXPECT_EQ(load.wait_for(std::chrono::milliseconds(0)), std::future_status::timeout);
        boss.getFunction<void(std::uint64_t, std::uint64_t)>(
            Channel::DOWN, Priority::High, Worker::SessionManager::abortLoadFunction)(1, id, workertreetest::firstLoad);
        try {
            load.get();
            ADD_FAILURE() << "an aborted load must fail";
        } catch (const Ctp::Error& error) {
            EXPECT_EQ(error.type(), Ctp::Error::Unspecified);
        }
    });
}

// An abort that reaches the workers after the boss sent a load but before
// the workers started it (the load waits behind another call on each of
// them) stops that load as it starts: it reads nothing but still succeeds.
// An abort of an earlier load leaves it alone.
TEST(SessionExchangeErrorTest, AnAbortBeforeTheLoadStartsStopsItAndAnEarlierOneDoesNot)
{
    struct Row {
        const char* what;
        std::uint64_t abortedGeneration;
        std::uint64_t loadGeneration;
        bool stops;
    };
    const std::vector<Row> rows {
        { "abort of the waiting load", 2, 2, true },
        { "abort of an earlier load", 1, 2, false },
        { "abort of every load up to a later one", 3, 2, true },
    };
    TraceScript script;
    script.pairs = 10;
    for (const std::uint32_t workers : { 1u, 2u, 4u }) {
        BossLog log;
        runTree(workers, log, [&](RpcRegistry& boss) {
            std::uint64_t id = 30;
            for (const Row& row : rows) {
                SCOPED_TRACE(std::to_string(workers) + " workers, " + row.what);
                ++id;
                openEverywhere(boss, id, script);
                workertreetest::readContextEverywhere(boss, id);
                lowThreadHold().close();
                std::future<void> held
                    = boss.getAsyncCollective<void(std::uint64_t)>(Channel::DOWN, Priority::Low, holdFunction)(id);
                std::future<Stp::LoadEvents::WorkerReply> load = boss.getAsyncCollective<Stp::LoadEvents::WorkerReply(
                    std::uint64_t, std::uint64_t, Ctp::LoadEvents::ClientRequest)>(Channel::DOWN, Priority::Low,
                    Worker::SessionManager::loadEventsFunction,
                    [](Stp::LoadEvents::WorkerReply all, Stp::LoadEvents::WorkerReply next, unsigned) {
                        all.context.eventCounts.states += next.context.eventCounts.states;
                        return all;
                    })(id, row.loadGeneration, workertreetest::loadEverything());
                boss.getCollective<void(std::uint64_t, std::uint64_t)>(Channel::DOWN, Priority::High,
                    Worker::SessionManager::abortLoadFunction)(id, row.abortedGeneration);
                EXPECT_EQ(load.wait_for(std::chrono::seconds(0)), std::future_status::timeout);
                lowThreadHold().open();
                held.get();
                Stp::LoadEvents::WorkerReply reply;
                ASSERT_NO_THROW(reply = load.get());
                EXPECT_EQ(reply.context.eventCounts.states == 0, row.stops) << reply.context.eventCounts.states;
                boss.getCollective<void(std::uint64_t)>(
                    Channel::DOWN, Priority::High, Worker::SessionManager::closeTraceFunction)(id);
            }
        });
    }
}

} // namespace
