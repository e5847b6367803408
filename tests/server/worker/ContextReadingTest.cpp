// Reading a trace's context on the workers: one session with a scripted
// reader, and a boss with 1, 2 or 4 workers whose merged contexts must not
// depend on the worker count.

#include "../rpc/RpcTestSupport.h"
#include "TraceStoreTestSupport.h"
#include "WorkerTreeTestSupport.h"

#include "worker/session/SessionManager.h"
#include "worker/session/TraceContextBuilder.h"
#include "worker/session/WorkerSession.h"
#include "worker/store/UniFmt.h"

#include "rpc/IntercomSharedMemory.h"
#include "rpc/RpcRegistry.h"
#include "serialization/CtpError.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <exception>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <stdexcept>
#include <string>
#include <vector>

namespace {

using intercom::Channel;
using intercom::Priority;
using intercom::RpcRegistry;

constexpr const char* openTraceFunction = "test::openTrace";

// The trace: processes k with threads t, locations k << 16 | t in location
// group 1000 + k, a communicator 2000 over every location and a group 2001
// of another kind. Process files are read round-robin by the workers.
struct TraceScript {
    std::uint32_t processes = 6;
    std::uint32_t threads = 3;
    std::uint32_t pairs = 40;
    std::string traceId;
    // The worker whose reading fails, and how: 0 Ctp::Error, 1 a standard
    // exception, 2 anything else, 3 false without a word.
    std::int32_t failingWorker = -1;
    std::int32_t failure = 0;

    static std::int32_t location(std::uint32_t k, std::uint32_t t) { return static_cast<std::int32_t>(k << 16 | t); }
    static std::int32_t group(std::uint32_t k) { return static_cast<std::int32_t>(1000 + k); }

    template <typename Self, typename Fields> static void fields(Self& self, Fields& f)
    {
        f(self.processes)(self.threads)(self.pairs)(self.traceId)(self.failingWorker)(self.failure);
    }
    ORVANE_ARRAY_HOOKS
};

class ContextReader : public UniFmt {
public:
    ContextReader(Worker::SessionInterface* session, TraceScript script)
        : UniFmt("context.trace", session)
        , m_script(std::move(script))
    {
    }

    void openFiles() override { }

    bool readDefinitions(bool withEvents) override
    {
        if (m_script.failingWorker == static_cast<std::int32_t>(session().workerRank())) {
            if (m_script.failure == 3)
                return false;
            fail();
        }
        setClockPeriod(1e-9);
        setCreator("scripted writer");
        setVersion(3, 0, 2);
        setVersionString("3.0.2");
        setTraceId(m_script.traceId);
        setStartUnixTime(1.7e9);
        setTotalEventCount(12345);
        addTraceFeature(5);
        addComment("written by a test");
        setSystemTreeRoot(0);

        defineStateGroup(0, "Application");
        defineFunction(1, FunctionDefinition { "main", "main", 0, 5 });
        defineFunction(2, FunctionDefinition { "work()", "_Z4workv", 0, -1 });
        defineSourceFile(1, "main.c");
        defineSourceCodeLocation(5, 1, 42);

        std::vector<std::int32_t> everyLocation;
        for (std::uint32_t k = 0; k < m_script.processes; ++k) {
            std::vector<std::int32_t> members;
            for (std::uint32_t t = 0; t < m_script.threads; ++t) {
                const std::int32_t location = TraceScript::location(k, t);
                defineLocation(location, "Process " + std::to_string(k) + " thread " + std::to_string(t));
                setLocationParent(location, TraceScript::group(k));
                setOwnerKey(location, TraceScript::group(k));
                members.push_back(location);
                everyLocation.push_back(location);
            }
            defineLocationGroup(TraceScript::group(k), { "Process " + std::to_string(k), 1, -1, members, {}, {} });
        }
        defineLocationGroup(2000, { "MPI_COMM_WORLD", 2, -1, everyLocation, {}, {} });
        defineLocationGroup(2001, { "machine", 3, -1, {}, {}, {} });
        defineCommunicator(2000, "MPI_COMM_WORLD");

        defineCounterGroup(1, "PAPI");
        defineCounter(3, 1, "PAPI_TOT_CYC", "#", 1, 1);
        defineCounterAssignment(3, { TraceScript::group(0), TraceScript::group(1) });

        defineIoParadigm(0, "POSIX I/O", 0, 1);
        defineIoParadigm(1, "MPI I/O", 1, 0);
        defineIoFile(3, "out.txt", 0, -1);
        setIoFileProperties(3, { { 7, 2.0 } });
        defineIoFlag(1, "append");
        defineIoFlag(2, "sync");
        defineIoOperation(0, "write", false);
        defineIoHandle({ 9, "out.txt", 3, 1, -1, -1 });
        defineIoHandle({ 10, "fd 3", 3, 0, -1, 9 });

        defineMarkerGroup(1, "Phases");
        defineMarker(1, "start", 1, 0);
        defineAttribute(7, 2, 0, "weight", "");
        defineAttribute(8, 7, 0, "label", "");
        defineAttributeString(0, "alpha");
        defineCollectiveType(2, "Allreduce");
        defineMessageType(-10, 4, "RMA Atomic SWAP");

        if (withEvents)
            readEvents();
        return true;
    }

    bool readEvents() override
    {
        const std::uint32_t workers = session().workerCount();
        for (std::uint32_t k = session().workerRank(); k < m_script.processes; k += workers) {
            readFile(k);
            exchangeDuringReading();
        }
        return true;
    }

    void readThumbnails(Thumbnails& thumbnails) override
    {
        ++thumbnailReads;
        thumbnails[10].push_back(Ctp::Thumbnail::Summary { { { 1, 0.5 } } });
    }

    void setSharedData(std::vector<char> data, bool complete) override
    {
        sharedData.push_back({ std::move(data), complete });
    }

    int thumbnailReads = 0;
    std::vector<std::pair<std::vector<char>, bool>> sharedData;

private:
    [[noreturn]] void fail()
    {
        if (m_script.failure == 0)
            throw Ctp::Error(Ctp::Error::TraceReadFailed, "cut definition record");
        if (m_script.failure == 1)
            throw std::runtime_error("definition table overflow");
        throw 7;
    }

    void readFile(std::uint32_t k)
    {
        // The same marker in two files: the context keeps it once.
        if (k < 2)
            addMarkerEvent(-1, 1, "start", 0.5, 0.0);
        addLocationGroupProperties({ TraceScript::group(k), { { 7, k * 1.0 } } });
        for (std::uint32_t t = 0; t < m_script.threads; ++t) {
            const std::int32_t location = TraceScript::location(k, t);
            double time = 1.0 + k + t * 0.25;
            for (std::uint32_t i = 0; i < m_script.pairs; ++i) {
                addStackStateEvent({ location, time, 1 + static_cast<std::int32_t>(i % 2), -1, {} });
                addStackStateEvent({ location, time + 0.5, UniFmtTypes::StackStateEvent::leaveFunction, -1, {} });
                time += 1.0;
            }
            addLocationProperties({ location, { { 7, k * 100.0 + t } } });
            for (int j = 0; j < 4; ++j)
                addCounterSample({ location, 2.0 + j, 3, j * 1.0, true });
            UniFmtTypes::CollectiveOperationEvent operation;
            operation.process = TraceScript::group(k);
            operation.location = location;
            operation.communicator = 2000;
            operation.type = 2;
            operation.startTime = 3.0;
            operation.endTime = 3.5;
            addCollectiveOperationEvent(operation);
            UniFmtTypes::IoEvent io;
            io.location = location;
            io.startTime = 4.0;
            io.endTime = 4.5;
            io.handle = 9;
            io.flags = { 1 };
            addIoEvent(std::move(io));
            UniFmtTypes::MessageData message;
            message.type = UniFmtTypes::MessageData::pointToPoint;
            message.tag = static_cast<std::int32_t>(k);
            message.communicator = 2000;
            message.origin = { location, 5.0, 64, -1 };
            message.destination = { TraceScript::location((k + 1) % m_script.processes, t), 6.0 + k, 64, -1 };
            addMessage(std::move(message));
        }
    }

    TraceScript m_script;
};

// ---------------------------------------------------------------- one session

struct Sent {
    std::uint32_t destination;
    std::uint64_t sessionId;
    Ctp::Thumbnail::Thumbnails thumbnails;
};

class ContextReadingTest : public testing::Test {
protected:
    // A session of worker rank among count; thumbnails and shipments are recorded.
    ContextReader& open(std::uint32_t count, std::uint32_t rank, TraceScript script = {}, bool thumbnails = true)
    {
        session = tracestoretest::recordingSession(count, rank, shipments, 42);
        if (thumbnails) {
            Worker::SessionLinks links;
            links.workerCount = count;
            links.workerRank = rank;
            links.thumbnailSender
                = [this](std::uint32_t destination, std::uint64_t id, Ctp::Thumbnail::Thumbnails sent) {
                      this->sent.push_back({ destination, id, std::move(sent) });
                  };
            links.proxy.enqueueUnmatchedMessages = [this](std::uint32_t destination, std::uint64_t id,
                                                       std::vector<Worker::UnmatchedMessage> halves, bool last) {
                shipments.halves.push_back({ destination, id, std::move(halves), last });
            };
            links.proxy.enqueueEventsToDistribute
                = [this](std::uint32_t destination, std::uint64_t id, UniFmtTypes::EventsPerWorker events, bool last) {
                      shipments.events.push_back({ destination, id, std::move(events), last });
                  };
            session = std::make_unique<Worker::Session>(42, nullptr, std::move(links));
        }
        auto reader = std::make_unique<ContextReader>(session.get(), std::move(script));
        ContextReader& result = *reader;
        session->setTraceFormat(std::move(reader));
        return result;
    }

    tracestoretest::Shipments shipments;
    std::vector<Sent> sent;
    std::unique_ptr<Worker::Session> session;
};

TEST_F(ContextReadingTest, TheMasterReadsDefinitionsAndSendsThumbnails)
{
    ContextReader& reader = open(1, 0);
    const Stp::OpenTrace::ReadContextReply reply = session->readContext({});
    EXPECT_TRUE(reply.isMaster);
    EXPECT_TRUE(reader.sharedData.empty());
    EXPECT_EQ(reader.thumbnailReads, 1);
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0].destination, 0u);
    EXPECT_EQ(sent[0].sessionId, 42u);
    EXPECT_EQ(session->loadStatus(), std::make_pair(1, 1.0));
    EXPECT_FALSE(session->eventsReadWithDefinitions());

    const Stp::TraceContext& context = reply.context;
    EXPECT_EQ(context.clockPeriod, 1e-9);
    EXPECT_EQ(context.creator, "scripted writer");
    EXPECT_EQ(context.version, (std::array<std::uint8_t, 3> { 3, 0, 2 }));
    EXPECT_EQ(context.comments, std::vector<std::string> { "written by a test" });
    EXPECT_EQ(context.traceId, 0u);
    EXPECT_EQ(context.startUnixTime, 1.7e9);
    // Neither a time range nor events: unknown.
    EXPECT_EQ(context.startTime, -1.0);
    EXPECT_EQ(context.stopTime, -1.0);
    EXPECT_EQ(context.locations.locations.size(), 18u);
    EXPECT_EQ(context.states.states.at(2).mangledName, "_Z4workv");
    EXPECT_EQ(context.states.groups.at(0), "Application");
    EXPECT_EQ(context.messages.types.at(-10).messageClass, 4);
    EXPECT_EQ(context.fileIo.handles.at(10).parent, 9);
    EXPECT_EQ(context.fileIo.flags, (Ctp::Context::NameTable { { 1, "append" }, { 2, "sync" } }));
    EXPECT_EQ(context.fileIo.defaultParadigm, 1);
    EXPECT_EQ(context.fileIo.files.at(3).attributes.at(7), 2.0);
    // Only the group of kind 2 is a communicator.
    ASSERT_EQ(context.communicators.size(), 1u);
    EXPECT_EQ(context.communicators.at(2000).size(), 18u);
    EXPECT_EQ(context.counters.counter.at(3).properties, 0x1200u);
    EXPECT_EQ(context.markers.definitions.at(1).name, "start");
    EXPECT_EQ(context.sourceCodeLocations.sourceCodeLocations.at(5).line, 42);
    EXPECT_EQ(context.sourceCodeLocations.files.at(1), "main.c");
    EXPECT_EQ(context.attributes.attributeStrings.at(0), "alpha");
    EXPECT_EQ(context.collectiveTypes.at(2), "Allreduce");
    EXPECT_EQ(context.eventCounts.totalInTrace, 12345u);
    EXPECT_EQ(reply.traceFeatures, (std::set<std::int32_t> { 5 }));
    // No trace id: every location has a fingerprint, 0 without events.
    EXPECT_EQ(reply.locationValues.size(), 18u);
    for (const auto& [location, value] : reply.locationValues)
        EXPECT_EQ(value, 0) << location;
}

TEST_F(ContextReadingTest, SharedDefinitionsReachTheReaderAndOthersReadNoThumbnails)
{
    ContextReader& reader = open(2, 1);
    Stp::OpenTrace::ContextData request;
    request.data = { std::byte { 1 }, std::byte { 2 } };
    request.compressed = true;
    const Stp::OpenTrace::ReadContextReply reply = session->readContext(request);
    EXPECT_FALSE(reply.isMaster);
    EXPECT_EQ(reader.thumbnailReads, 0);
    EXPECT_TRUE(sent.empty());
    ASSERT_EQ(reader.sharedData.size(), 1u);
    EXPECT_EQ(reader.sharedData[0].first, (std::vector<char> { 1, 2 }));
    EXPECT_TRUE(reader.sharedData[0].second);
    // Comments are the master's.
    EXPECT_TRUE(reply.context.comments.empty());
}

TEST_F(ContextReadingTest, EventsReadWithDefinitionsGiveFingerprintsCountsAndOneMarker)
{
    open(1, 0);
    Stp::OpenTrace::ContextData request;
    request.loadEvents = true;
    const Stp::OpenTrace::ReadContextReply reply = session->readContext(request);
    EXPECT_TRUE(session->eventsReadWithDefinitions());
    const Stp::TraceContext& context = reply.context;
    ASSERT_EQ(context.markers.occurrences.size(), 1u);
    EXPECT_EQ(context.markers.occurrences.begin()->timestamp, 0.5);
    EXPECT_EQ(context.eventCounts.messages, 2u * 18);
    EXPECT_EQ(context.eventCounts.fileIo, 18u);
    EXPECT_EQ(context.eventCounts.collectives, 2u * 18);
    EXPECT_EQ(context.eventCounts.counter, 4u * 18);
    EXPECT_GE(context.eventCounts.states, 2u * 40 * 18);
    EXPECT_EQ(context.collectiveTypesUsed, (std::set<std::int32_t> { 2 }));
    EXPECT_EQ(context.collectiveCommunicators, (std::set<std::int32_t> { 2000 }));
    EXPECT_EQ(context.messages.tags.size(), 6u);
    EXPECT_EQ(context.locationGroups.groups.at(1003).attributes.at(7), 3.0);
    EXPECT_EQ(context.locations.locations.at(TraceScript::location(2, 1)).attributes.at(7), 201.0);
    // The stores' records span 2.0 (first counter sample) .. 11.0 (last receive).
    EXPECT_EQ(context.startTime, 2.0);
    EXPECT_EQ(context.stopTime, 11.0);
    std::set<std::int32_t> values;
    for (const auto& [location, value] : reply.locationValues) {
        EXPECT_NE(value, 0) << location;
        values.insert(value);
    }
    // Locations with different event times have different fingerprints.
    EXPECT_GT(values.size(), 1u);
}

TEST_F(ContextReadingTest, ATraceIdLeavesTheFingerprintsOut)
{
    TraceScript script;
    script.traceId = "a1b2";
    open(1, 0, script);
    const Stp::OpenTrace::ReadContextReply reply = session->readContext({});
    EXPECT_EQ(reply.context.traceIdLong, "a1b2");
    EXPECT_TRUE(reply.locationValues.empty());
}

struct FailureCase {
    const char* name;
    std::int32_t failure;
    bool thumbnails;
    Ctp::Error::Type type;
    const char* text;
};

void PrintTo(const FailureCase& row, std::ostream* os)
{
    *os << row.name;
}

class ContextReadingFailureTest : public ContextReadingTest, public testing::WithParamInterface<FailureCase> { };

TEST_P(ContextReadingFailureTest, BecomesAProtocolErrorAndLeavesTheStatus)
{
    const FailureCase& row = GetParam();
    TraceScript script;
    script.failingWorker = row.failure < 0 ? -1 : 0;
    script.failure = row.failure;
    open(1, 0, script, row.thumbnails);
    try {
        session->readContext({});
        ADD_FAILURE() << "readContext must fail";
    } catch (const Ctp::Error& error) {
        EXPECT_EQ(error.type(), row.type);
        EXPECT_EQ(std::string(error.what()), row.text);
    }
    EXPECT_EQ(session->loadStatus().first, 0);
}

INSTANTIATE_TEST_SUITE_P(Cases, ContextReadingFailureTest,
    testing::Values(FailureCase { "ReaderError", 0, true, Ctp::Error::TraceReadFailed, "cut definition record" },
        FailureCase { "StandardException", 1, true, Ctp::Error::ServerException, "definition table overflow" },
        FailureCase { "OtherException", 2, true, Ctp::Error::ServerException, "Unknown exception" },
        FailureCase { "ReaderSaysNothing", 3, true, Ctp::Error::TraceReadFailed,
            "Cannot read the definitions of 'context.trace': the reader found no trace in it." },
        FailureCase { "NoThumbnailReceiver", -1, false, Ctp::Error::ServerException, "bad_function_call" }),
    [](const testing::TestParamInfo<FailureCase>& info) { return info.param.name; });

TEST(TraceContextBuilderTest, MarkersAreOrderedByTimeWhateverTheirArrival)
{
    tracestoretest::Shipments shipments;
    auto session = tracestoretest::recordingSession(1, 0, shipments);
    session->markers().add(5.0, 0.0, -1, 1, "late");
    session->markers().add(1.0, 0.0, -1, 2, "early");
    session->markers().add(5.0, 0.0, -1, 1, "late");
    const Stp::TraceContext context = Worker::buildTraceContext(*session);
    ASSERT_EQ(context.markers.occurrences.size(), 2u);
    EXPECT_EQ(context.markers.occurrences.begin()->description, "early");
    EXPECT_EQ(context.startTime, -1.0);
    EXPECT_TRUE(context.messageTagNames.empty());
}

TEST(TraceContextBuilderTest, AnUnknownLocationHasNoFingerprint)
{
    tracestoretest::Shipments shipments;
    auto session = tracestoretest::recordingSession(1, 0, shipments);
    Ctp::Context::LocationContext locations;
    locations.locations[77] = {};
    EXPECT_THROW(Worker::locationFingerprints(*session, locations), std::out_of_range);
}

// ------------------------------------------------------------ boss and workers

void registerTestFunctions(RpcRegistry& registry, Worker::SessionManager& manager)
{
    registry.registerFunction(openTraceFunction, [&manager](std::uint64_t id, TraceScript script) {
        Worker::Session* session = manager.getSession(id);
        auto reader = std::make_unique<ContextReader>(session, std::move(script));
        reader->openFiles();
        session->setTraceFormat(std::move(reader));
    });
}

using Replies = std::vector<Stp::OpenTrace::ReadContextReply>;

// Reads the context of the scripted trace on a boss with the given number
// of workers; the replies in any order. The worker's error, if any, is
// rethrown.
Replies readContextOnTree(std::uint32_t workers, const TraceScript& script, bool loadEvents,
    std::vector<std::uint64_t>* thumbnailSessions = nullptr)
{
    std::exception_ptr bossError;
    Replies replies;
    std::mutex mutex;
    std::vector<std::uint64_t> thumbnails;
    workertreetest::BossCallbacks callbacks;
    callbacks.thumbnails = [&](std::uint64_t id, Ctp::Thumbnail::Thumbnails) {
        std::lock_guard lock(mutex);
        thumbnails.push_back(id);
    };
    try {
        workertreetest::runSessionTree(
            workers, registerTestFunctions,
            [&](RpcRegistry& boss) {
                const std::uint64_t id = 9;
                boss.getCollective<void(std::uint64_t)>(
                    Channel::DOWN, Priority::Low, Worker::SessionManager::openSessionFunction)(id);
                boss.getCollective<void(std::uint64_t, TraceScript)>(Channel::DOWN, Priority::Low, openTraceFunction)(
                    id, script);
                Stp::OpenTrace::ContextData request;
                request.loadEvents = loadEvents;
                auto readContext
                    = boss.getCollective<Stp::OpenTrace::ReadContextReply(std::uint64_t, Stp::OpenTrace::ContextData)>(
                        Channel::DOWN, Priority::Low, Worker::SessionManager::readContextFunction,
                        [&](Stp::OpenTrace::ReadContextReply all, Stp::OpenTrace::ReadContextReply next, unsigned) {
                            std::lock_guard lock(mutex);
                            replies.push_back(std::move(next));
                            return all;
                        });
                readContext(id, request);
            },
            callbacks, std::chrono::seconds(60));
    } catch (...) {
        bossError = std::current_exception();
    }
    if (thumbnailSessions)
        *thumbnailSessions = thumbnails;
    if (bossError)
        std::rethrow_exception(bossError);
    return replies;
}

template <typename Map> void mergeAttributes(Map& into, const Map& from)
{
    for (const auto& [key, value] : from)
        into.try_emplace(key, value);
}

// What the boss makes of the workers' replies: tables united (the
// properties and attributes that only owners hold merged in), sets united,
// event counts added, the time range widened, fingerprints of the owners.
Stp::OpenTrace::ReadContextReply merge(const Replies& replies)
{
    Stp::OpenTrace::ReadContextReply merged;
    bool first = true;
    for (const Stp::OpenTrace::ReadContextReply& reply : replies) {
        const Stp::TraceContext& from = reply.context;
        Stp::TraceContext& into = merged.context;
        if (reply.isMaster) {
            into.clockPeriod = from.clockPeriod;
            into.creator = from.creator;
            into.version = from.version;
            into.versionString = from.versionString;
            into.comments = from.comments;
            into.traceIdLong = from.traceIdLong;
            into.startUnixTime = from.startUnixTime;
            into.eventCounts.totalInTrace = from.eventCounts.totalInTrace;
        }
        merged.isMaster = merged.isMaster || reply.isMaster;
        merged.traceFeatures.insert(reply.traceFeatures.begin(), reply.traceFeatures.end());
        for (const auto& [location, value] : reply.locationValues) {
            std::int32_t& kept = merged.locationValues[location];
            if (value != 0)
                kept = value;
        }
        if (from.startTime != -1.0 || from.stopTime != -1.0) {
            into.startTime
                = first || into.startTime == -1.0 ? from.startTime : std::min(into.startTime, from.startTime);
            into.stopTime = std::max(into.stopTime, from.stopTime);
            first = false;
        }
        for (const auto& [id, location] : from.locations.locations)
            mergeAttributes(
                into.locations.locations.try_emplace(id, location).first->second.attributes, location.attributes);
        mergeAttributes(into.states.states, from.states.states);
        mergeAttributes(into.states.groups, from.states.groups);
        into.messages.tags.insert(from.messages.tags.begin(), from.messages.tags.end());
        into.messages.communicators.insert(from.messages.communicators.begin(), from.messages.communicators.end());
        mergeAttributes(into.messages.types, from.messages.types);
        mergeAttributes(into.fileIo.files, from.fileIo.files);
        mergeAttributes(into.fileIo.handles, from.fileIo.handles);
        mergeAttributes(into.fileIo.operationTypes, from.fileIo.operationTypes);
        mergeAttributes(into.fileIo.paradigms, from.fileIo.paradigms);
        mergeAttributes(into.fileIo.flags, from.fileIo.flags);
        into.fileIo.defaultParadigm = std::max(into.fileIo.defaultParadigm, from.fileIo.defaultParadigm);
        for (const auto& [id, group] : from.locationGroups.groups)
            mergeAttributes(
                into.locationGroups.groups.try_emplace(id, group).first->second.attributes, group.attributes);
        mergeAttributes(into.locationGroups.paradigms, from.locationGroups.paradigms);
        into.locationGroups.systemTreeRoot = from.locationGroups.systemTreeRoot;
        mergeAttributes(into.communicators, from.communicators);
        into.collectiveCommunicators.insert(from.collectiveCommunicators.begin(), from.collectiveCommunicators.end());
        mergeAttributes(into.collectiveTypes, from.collectiveTypes);
        into.collectiveTypesUsed.insert(from.collectiveTypesUsed.begin(), from.collectiveTypesUsed.end());
        mergeAttributes(into.counters.counter, from.counters.counter);
        mergeAttributes(into.counters.group, from.counters.group);
        mergeAttributes(into.markers.definitions, from.markers.definitions);
        mergeAttributes(into.markers.groups, from.markers.groups);
        into.markers.occurrences.insert(from.markers.occurrences.begin(), from.markers.occurrences.end());
        mergeAttributes(into.sourceCodeLocations.files, from.sourceCodeLocations.files);
        mergeAttributes(into.sourceCodeLocations.sourceCodeLocations, from.sourceCodeLocations.sourceCodeLocations);
        mergeAttributes(into.attributes.attributes, from.attributes.attributes);
        mergeAttributes(into.attributes.attributeStrings, from.attributes.attributeStrings);
        into.eventCounts.states += from.eventCounts.states;
        into.eventCounts.messages += from.eventCounts.messages;
        into.eventCounts.collectives += from.eventCounts.collectives;
        into.eventCounts.fileIo += from.eventCounts.fileIo;
        into.eventCounts.counter += from.eventCounts.counter;
    }
    return merged;
}

class ContextReadingTreeTest : public testing::TestWithParam<bool> { };

TEST_P(ContextReadingTreeTest, TheMergedContextDoesNotDependOnTheWorkerCount)
{
    const bool loadEvents = GetParam();
    const TraceScript script;
    std::vector<std::uint64_t> thumbnails;
    const Replies single = readContextOnTree(1, script, loadEvents, &thumbnails);
    ASSERT_EQ(single.size(), 1u);
    EXPECT_EQ(thumbnails, std::vector<std::uint64_t> { 9 });
    const Stp::OpenTrace::ReadContextReply reference = merge(single);
    EXPECT_EQ(reference.context.locations.locations.size(), 18u);
    EXPECT_EQ(reference.locationValues.size(), 18u);
    if (loadEvents) {
        EXPECT_EQ(reference.context.eventCounts.fileIo, 18u);
        EXPECT_EQ(reference.context.markers.occurrences.size(), 1u);
        EXPECT_EQ(reference.context.stopTime, 11.0);
    }
    for (const std::uint32_t workers : { 2u, 4u }) {
        SCOPED_TRACE(workers);
        const Replies replies = readContextOnTree(workers, script, loadEvents, &thumbnails);
        ASSERT_EQ(replies.size(), workers);
        EXPECT_EQ(std::count_if(replies.begin(), replies.end(), [](const auto& r) { return r.isMaster; }), 1);
        EXPECT_EQ(thumbnails, std::vector<std::uint64_t> { 9 });
        const Stp::OpenTrace::ReadContextReply merged = merge(replies);
        EXPECT_EQ(merged.context, reference.context);
        const Stp::TraceContext& a = merged.context;
        const Stp::TraceContext& b = reference.context;
        EXPECT_EQ(a.eventCounts, b.eventCounts);
        EXPECT_EQ(a.startTime, b.startTime);
        EXPECT_EQ(a.stopTime, b.stopTime);
        EXPECT_EQ(a.locations, b.locations);
        EXPECT_EQ(a.locationGroups, b.locationGroups);
        EXPECT_EQ(a.fileIo, b.fileIo);
        EXPECT_EQ(a.messages, b.messages);
        EXPECT_EQ(a.markers, b.markers);
        EXPECT_EQ(a.attributes, b.attributes);
        EXPECT_EQ(merged.locationValues, reference.locationValues);
        EXPECT_EQ(merged.traceFeatures, reference.traceFeatures);
    }
}

INSTANTIATE_TEST_SUITE_P(LoadEvents, ContextReadingTreeTest, testing::Bool());

TEST(ContextReadingTreeErrorTest, OneWorkersFailureReachesTheBossAndNobodyHangs)
{
    for (const bool loadEvents : { false, true }) {
        SCOPED_TRACE(loadEvents);
        TraceScript script;
        script.failingWorker = 2;
        try {
            readContextOnTree(4, script, loadEvents);
            ADD_FAILURE() << "the worker's error must reach the boss";
        } catch (const Ctp::Error& error) {
            EXPECT_EQ(error.type(), Ctp::Error::TraceReadFailed);
            EXPECT_EQ(std::string(error.what()).rfind("cut definition record", 0), 0u) << error.what();
        }
    }
}

} // namespace
