// Every analysis request the server registers, asked of three traces of
// different formats written here (OTF2, Chrome trace-event JSON, OTF 1):
// each trace is opened and loaded through the server's own open and load
// requests, then the whole table of requests goes out. A request answers,
// or gives the one error it defines where the trace has nothing of its kind;
// and its reply is the same for 1, 2 and 4 workers.

#include "server/boss/control/OpenLoadTestSupport.h"
#include "server/formats/Otf1TestSupport.h"
#include "support/TempDir.h"

#include "boss/analysis/FunctionRequests.h"

#include "serialization/CollectiveMessages.h"
#include "serialization/CommunicationMessages.h"
#include "serialization/CtpError.h"
#include "serialization/IoStateTimelineMessages.h"
#include "serialization/IoSummaryMessages.h"
#include "serialization/MetricHistogramMessages.h"
#include "serialization/MetricMessages.h"
#include "serialization/RecordRules.h"
#include "serialization/StateMessages.h"
#include "serialization/TimelineRows.h"
#include "serialization/TraceContext.h"
#include "serialization/WorkerFunctionMessages.h"
#include "worker/statedb/CallTreeRecord.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <fstream>
#include <functional>
#include <optional>
#include <set>
#include <string>
#include <unordered_map>
#include <vector>

namespace {

using namespace controltest;
namespace fs = std::filesystem;

// ----------------------------------------------------------------- traces

// Two MPI ranks of two threads: nested functions, a message from rank 0 to
// rank 1, a barrier and a counter sampled on the masters.
fs::path writeOtf2(const fs::path& dir)
{
    Otf2ArchiveWriter w;
    w.creator("any format");
    w.clockProperties({ .timerResolution = 1'000'000'000, .globalOffset = 0, .traceLength = 100 });
    w.paradigm({ .paradigm = Paradigm::Mpi, .name = "MPI", .paradigmClass = ParadigmClass::Process });
    w.systemTreeNode({ .id = 0, .name = "node", .className = "node" });
    w.region({ .id = 0, .name = "main" });
    w.region({ .id = 1, .name = "compute" });
    w.region({ .id = 2, .name = "MPI_Send", .role = RegionRole::Function, .paradigm = Paradigm::Mpi });
    w.region({ .id = 3, .name = "MPI_Recv", .role = RegionRole::Function, .paradigm = Paradigm::Mpi });
    w.region({ .id = 4, .name = "MPI_Barrier", .role = RegionRole::Barrier, .paradigm = Paradigm::Mpi });
    w.metricMember({ .id = 0, .name = "load", .mode = MetricMode::AbsolutePoint, .valueType = ValueType::Double });
    w.metricClass({ .id = 0, .members = { 0 } });
    std::vector<std::uint64_t> masters;
    for (std::uint32_t k = 0; k < 2; ++k) {
        const std::uint64_t base = std::uint64_t { k } << 32;
        w.locationGroup({ .id = k, .name = "MPI Rank " + std::to_string(k), .systemTreeParent = 0 });
        w.location({ .id = base, .name = "Master thread", .group = k });
        w.location({ .id = base + 1, .name = "Worker thread", .group = k });
        masters.push_back(base);
    }
    w.group({ .id = 0, .name = "", .type = GroupType::CommLocations, .members = masters });
    w.group({ .id = 1, .name = "world", .type = GroupType::CommGroup, .members = { 0, 1 } });
    w.comm({ .id = 0, .name = "MPI_COMM_WORLD", .group = 1 });
    for (std::uint32_t k = 0; k < 2; ++k) {
        const std::uint64_t base = std::uint64_t { k } << 32;
        w.enter(base, 0, 0);
        w.metric(base, 5, 0, { 1.0 + k });
        w.enter(base, 10, 1).leave(base, 30 + k, 1);
        w.metric(base, 35, 0, { 4.0 - k });
        if (k == 0)
            w.enter(base, 40, 2).mpiSend(base, 41, 1, 0, 7, 64).leave(base, 45, 2);
        else
            w.enter(base, 40, 3).mpiRecv(base, 50, 0, 0, 7, 64).leave(base, 52, 3);
        w.enter(base, 60, 4).mpiCollectiveBegin(base, 60);
        w.mpiCollectiveEnd(base, 70, CollectiveOp::Barrier, 0, kUndefined, 0, 0).leave(base, 70, 4);
        w.leave(base, 90 + k, 0);
        w.enter(base + 1, 5, 1).leave(base + 1, 35, 1);
    }
    return w.write(dir);
}

// Two named processes: complete and begin/end events, a flow from one
// process to the other, and a counter on each process.
fs::path writeChrome(const fs::path& dir)
{
    const fs::path file = dir / "trace.json";
    std::ofstream(file, std::ios::binary) << R"({"traceEvents":[
        {"ph":"M","name":"process_name","pid":1,"args":{"name":"server"}},
        {"ph":"M","name":"thread_name","pid":1,"tid":1,"args":{"name":"main"}},
        {"ph":"M","name":"process_name","pid":2,"args":{"name":"client"}},
        {"ph":"X","name":"main","pid":1,"tid":1,"ts":0,"dur":100},
        {"ph":"X","name":"compute","pid":1,"tid":1,"ts":10,"dur":20},
        {"ph":"B","name":"send","pid":1,"tid":1,"ts":40},
        {"ph":"s","cat":"msg","id":1,"pid":1,"tid":1,"ts":41},
        {"ph":"E","pid":1,"tid":1,"ts":45},
        {"ph":"X","name":"compute","pid":1,"tid":2,"ts":5,"dur":30},
        {"ph":"B","name":"main","pid":2,"tid":1,"ts":0},
        {"ph":"B","name":"recv","pid":2,"tid":1,"ts":42},
        {"ph":"f","cat":"msg","id":1,"pid":2,"tid":1,"ts":50,"bp":"e"},
        {"ph":"E","pid":2,"tid":1,"ts":52},
        {"ph":"E","pid":2,"tid":1,"ts":90},
        {"ph":"C","name":"memory","pid":1,"ts":0,"args":{"heap":5}},
        {"ph":"C","name":"memory","pid":1,"ts":50,"args":{"heap":8}},
        {"ph":"C","name":"memory","pid":2,"ts":20,"args":{"heap":3}}
    ]})";
    return file;
}

fs::path writeOtf1(const fs::path& dir)
{
    otf1test::TraceWriter trace(dir, otf1test::ranks + 2);
    otf1test::writeMpiFixture(trace);
    return trace.close();
}

// What a trace may hold; a request about a kind the trace lacks answers
// with nothing in it.
enum class Kind { States, Messages, Collectives, Counters, Io };

struct TraceKind {
    const char* name;
    fs::path (*write)(const fs::path&);
    std::set<Kind> holds;
};

const TraceKind traceKinds[] = {
    { "OTF2", writeOtf2, { Kind::States, Kind::Messages, Kind::Collectives, Kind::Counters } },
    { "Chrome", writeChrome, { Kind::States, Kind::Messages, Kind::Counters } },
    { "OTF1", writeOtf1, { Kind::States, Kind::Messages, Kind::Collectives, Kind::Counters } },
};

// --------------------------------------------------------------- requests

// What the requests are built from: the loaded trace's context, and the
// function filter an earlier request added.
struct Setup {
    Stp::TraceContext context;
    std::vector<int> locations;
    std::vector<int> states;
    std::vector<int> counters;
    std::vector<int> communicators;
    std::uint32_t filterId = 0;

    explicit Setup(Stp::TraceContext loaded)
        : context(std::move(loaded))
    {
        for (const auto& [token, location] : context.locations.locations)
            locations.push_back(token);
        for (const auto& [id, state] : context.states.states)
            states.push_back(id);
        for (const auto& [id, counter] : context.counters.counter)
            counters.push_back(id);
        for (const int id : context.messages.communicators)
            communicators.push_back(id);
        for (auto* ids : { &locations, &states, &counters, &communicators })
            std::sort(ids->begin(), ids->end());
    }

    double middle() const { return (context.startTime + context.stopTime) / 2; }
    int firstState() const { return states.empty() ? -1 : states.front(); }
    // The first counter as a metric source.
    std::string counterExpression() const
    {
        return "\"" + std::to_string(counters.empty() ? 0 : counters.front()) + "\" \"stairstep\" source-counter";
    }
};

// The status reply is a bare map without a record of its own.
struct StatusReply {
    double progress = 0;
    double time = 0;

    template <typename Self, typename Fields> static void fields(Self& self, Fields& f)
    {
        f("Progress", self.progress)("Time", self.time);
    }
    ORVANE_MAP_HOOKS

    friend bool operator==(const StatusReply&, const StatusReply&) = default;
};

// A reply without payload (the filter removal) equals another such one.
struct NoPayload {
    friend bool operator==(const NoPayload&, const NoPayload&) = default;
};

struct RequestRow {
    std::string name;
    std::function<UniParListC(const Setup&, std::int32_t queryRef)> build;
    // Decodes both payloads as the request's reply record and compares.
    std::function<bool(const UniParListC&, const UniParListC&)> sameReply;
    // Keeps what later rows need of the reply.
    std::function<void(const UniParListC&, Setup&)> remember = [](const UniParListC&, Setup&) {};
    // Whether the reply shows anything of the kind.
    std::optional<Kind> kind;
    std::function<bool(const UniParListC&)> shows;
};

template <typename Reply> RequestRow showing(RequestRow r, Kind kind, std::function<bool(const Reply&)> test)
{
    r.kind = kind;
    r.shows = [test](const UniParListC& reply) {
        const MsgPack* value = valueAt(reply, Ctp::ReplyKey::Payload);
        return value && test(value->as<Reply>());
    };
    return r;
}

template <typename Summary> bool hasValues(const Summary& summary)
{
    return !summary.values.empty();
}

template <typename Reply> bool samePayload(const UniParListC& a, const UniParListC& b)
{
    if constexpr (std::is_same_v<Reply, NoPayload>) {
        return !valueAt(a, Ctp::ReplyKey::Payload) && !valueAt(b, Ctp::ReplyKey::Payload);
    } else {
        const MsgPack* x = valueAt(a, Ctp::ReplyKey::Payload);
        const MsgPack* y = valueAt(b, Ctp::ReplyKey::Payload);
        return x && y && x->as<Reply>() == y->as<Reply>();
    }
}

template <typename Reply, typename MakePayload>
RequestRow row(std::string name, std::uint32_t command, MakePayload makePayload)
{
    return { std::move(name),
        [command, makePayload](const Setup& setup, std::int32_t queryRef) {
            UniParListC list = request(static_cast<Ctp::Command>(command), queryRef);
            list.insert(Ctp::RequestKey::Payload, makePayload(setup));
            return list;
        },
        samePayload<Reply> };
}

template <typename Reply> RequestRow bare(std::string name, std::uint32_t command)
{
    return { std::move(name),
        [command](
            const Setup&, std::int32_t queryRef) { return request(static_cast<Ctp::Command>(command), queryRef); },
        samePayload<Reply> };
}

// A request of the kinds that take a start and a stop time, over the trace.
template <typename Request> Request overTrace(const Setup& s)
{
    Request r;
    r.startTime = s.context.startTime;
    r.stopTime = s.context.stopTime;
    return r;
}

const auto wholeSummary = overTrace<Ctp::StateSummary::ClientRequest>;
const auto messageWindow = overTrace<Ctp::MessageSummary::ClientRequest>;
const auto ioWindow = overTrace<Ctp::IoSummary::ClientRequest>;

Ctp::AlignTrace::ClientRequest align(
    std::int32_t location, double stopTime, std::unordered_map<std::int32_t, std::uint64_t> profile = {})
{
    Ctp::AlignTrace::ClientRequest r;
    r.location = location;
    r.stopTime = stopTime;
    r.stateInvocations = std::move(profile);
    return r;
}

Ctp::MetricTimeline::ClientRequest metricTimeline(const Setup& s)
{
    Ctp::MetricTimeline::ClientRequest r;
    r.timeline = windowOver(s.context, 16);
    r.metricExpression = s.counterExpression();
    return r;
}

// Every analysis request, in the order the client may send them; the
// filter rows add a filter, use it, and remove it again.
std::vector<RequestRow> requestRows()
{
    std::vector<RequestRow> rows {
        bare<Stp::TraceContext>("context 288", Ctp::GET_CONTEXT),
        bare<StatusReply>("status 5", Ctp::STATUS),
        showing<Ctp::StateSummary::ServerReply>(
            row<Ctp::StateSummary::ServerReply>("state summary 352", Ctp::GET_STATE_SUMMARY, wholeSummary),
            Kind::States, [](const auto& reply) { return !reply.summaries.empty(); }),
        row<Ctp::StateTimeline::ServerReply>("state timeline 353", Ctp::GET_STATE_TIMELINE,
            [](const Setup& s) {
                Ctp::StateTimeline::ClientRequest r;
                r.timeline = windowOver(s.context, 20);
                return r;
            }),
        row<Ctp::StateDetails::ServerReply>("state details 354", Ctp::GET_STATE_DETAILS,
            [](const Setup& s) {
                Ctp::StateDetails::ClientRequest r;
                r.location = s.locations.front();
                r.timestamp = s.middle();
                return r;
            }),
        row<Ctp::IdleSummary::ServerReply>(
            "idle summary 355", Ctp::GET_IDLE_SUMMARY, overTrace<Ctp::IdleSummary::ClientRequest>),
        row<Ctp::LocationStateSummary::ServerReply>("location state summary 356", Ctp::GET_LOCATION_STATE_SUMMARY,
            [](const Setup& s) {
                Ctp::LocationStateSummary::ClientRequest r;
                r.stateSummaryRequest = wholeSummary(s);
                r.sumMode = Ctp::SumMode::AccumulatedExclusiveTime;
                r.minLocationGroupCount = 1;
                r.maxLocationGroupCount = 2;
                return r;
            }),
        row<Ctp::SummaryTimeline::ServerReply>("summary timeline 357", Ctp::GET_SUMMARY_TIMELINE,
            [](const Setup& s) {
                Ctp::SummaryTimeline::ClientRequest r;
                r.stateSummaryRequest = wholeSummary(s);
                r.timelineWidth = 4;
                return r;
            }),
        row<Ctp::CallLevelTimeline::ServerReply>("call-level timeline 358", Ctp::GET_CALL_LEVEL_TIMELINE,
            [](const Setup& s) {
                Ctp::CallLevelTimeline::ClientRequest r;
                r.timeline.startTime = s.context.startTime;
                r.timeline.stopTime = s.context.stopTime;
                r.timeline.timelineWidth = 20;
                r.stateMode = Ctp::StateMode::Inclusive;
                return r;
            }),
        showing<Stp::CallTree::WorkerReply>(row<Stp::CallTree::WorkerReply>("call tree 359", Ctp::GET_CALL_TREE,
                                                overTrace<Ctp::CallTree::ClientRequest>),
            Kind::States, [](const auto& reply) { return reply.callTree.size() > 1; }),
        row<Ctp::FunctionFilter::FilterReference>("add function filter 322", Ctp::ADD_FUNCTION_FILTER,
            [](const Setup& s) {
                Ctp::FunctionFilter::Rule hide;
                hide.type = 1;
                hide.stateTokens = CompressedSet<int>::fromValues({ s.firstState() });
                Ctp::FunctionFilter::AddFilterRequest r;
                r.rules = { hide };
                return r;
            }),
        row<Ctp::StateSummary::ServerReply>("state summary 352 filtered", Ctp::GET_STATE_SUMMARY,
            [](const Setup& s) {
                Ctp::StateSummary::ClientRequest r = wholeSummary(s);
                r.functionFilterId = s.filterId;
                return r;
            }),
        row<NoPayload>("remove function filter 323", Ctp::REMOVE_FUNCTION_FILTER,
            [](const Setup& s) { return Ctp::FunctionFilter::FilterReference { s.filterId }; }),
        // The first and the last location lie on different workers when
        // there are several.
        row<Ctp::AlignTrace::ServerReply>("align 512 search", Ctp::ALIGN_TRACE,
            [](const Setup& s) {
                return align(s.locations.front(), s.context.stopTime, { { s.firstState(), 1 } });
            }),
        row<Ctp::AlignTrace::ServerReply>("align 512 profile", Ctp::ALIGN_TRACE,
            [](const Setup& s) { return align(s.locations.back(), s.middle()); }),
        row<Ctp::AlignTrace::ServerReply>("align 512 unknown location", Ctp::ALIGN_TRACE,
            [](const Setup& s) { return align(s.locations.back() + 1000, s.middle()); }),
        showing<Ctp::MessageSummary::ServerReply>(
            row<Ctp::MessageSummary::ServerReply>("message summary 384", Ctp::GET_MESSAGE_SUMMARY, messageWindow),
            Kind::Messages, [](const auto& reply) { return hasValues(reply.groupedByType); }),
        row<Stp::MessageTimeline::WorkerReply>("message timeline 385", Ctp::GET_MESSAGE_TIMELINE,
            [](const Setup& s) {
                Ctp::MessageTimeline::ClientRequest r;
                r.timeline = windowOver(s.context, 16);
                r.segmentCount = 8;
                return r;
            }),
        showing<Ctp::CommunicationMatrix::ServerReply>(
            row<Ctp::CommunicationMatrix::ServerReply>("communication matrix 386", Ctp::GET_COMMUNICATION_MATRIX,
                [](const Setup& s) {
                    auto r = overTrace<Ctp::CommunicationMatrix::ClientRequest>(s);
                    const auto all = CompressedSet<int>::fromValues(s.locations);
                    r.senderLocationGroups = { { 0, all } };
                    r.receiverLocationGroups = { { 0, all } };
                    return r;
                }),
            Kind::Messages, [](const auto& reply) { return !reply.matrix.empty(); }),
        row<Ctp::MessageSummaryTimeline::ServerReply>("message summary timeline 387", Ctp::GET_MESSAGE_SUMMARY_TIMELINE,
            [](const Setup& s) {
                Ctp::MessageSummaryTimeline::ClientRequest r;
                r.summaryRequest = messageWindow(s);
                r.timelineWidth = 4;
                return r;
            }),
        showing<Ctp::CollectiveOperationSummary::ServerReply>(
            row<Ctp::CollectiveOperationSummary::ServerReply>("collective summary 416",
                Ctp::GET_COLLECTIVE_OPERATION_SUMMARY, overTrace<Ctp::CollectiveOperationSummary::ClientRequest>),
            Kind::Collectives, [](const auto& reply) { return hasValues(reply.groupedByType); }),
        row<Ctp::CollectiveOperationTimeline::ServerReply>("collective timeline 417",
            Ctp::GET_COLLECTIVE_OPERATION_TIMELINE,
            [](const Setup& s) {
                Ctp::CollectiveOperationTimeline::ClientRequest r;
                r.timeline = windowOver(s.context, 16);
                r.segmentCount = 8;
                r.maxOperationsPerSegment = 2;
                return r;
            }),
        row<Ctp::CollectiveOperationDetails::ServerReply>("collective details 418",
            Ctp::GET_COLLECTIVE_OPERATION_DETAILS,
            [](const Setup& s) {
                return Ctp::CollectiveOperationDetails::ClientRequest { s.locations.front(),
                    s.communicators.empty() ? 0 : s.communicators.front(), 0 };
            }),
        showing<Ctp::IoSummary::ServerReply>(
            row<Ctp::IoSummary::ServerReply>("I/O summary 448", Ctp::GET_IO_SUMMARY, ioWindow), Kind::Io,
            [](const auto& reply) { return hasValues(reply.groupedByType); }),
        row<Ctp::IoTimeline::ServerReply>("I/O timeline 449", Ctp::GET_IO_TIMELINE,
            [](const Setup& s) {
                Ctp::IoTimeline::ClientRequest r;
                r.timeline = windowOver(s.context, 16);
                r.segmentCount = 8;
                return r;
            }),
        row<Ctp::IoStateTimeline::ServerReply>("I/O state timeline 450", Ctp::GET_IO_STATE_TIMELINE,
            [](const Setup& s) {
                Ctp::IoStateTimeline::ClientRequest r;
                r.timeline = windowOver(s.context, 16);
                return r;
            }),
        row<Ctp::IoDetails::ServerReply>("I/O details 451", Ctp::GET_IO_DETAILS,
            [](const Setup& s) {
                return Ctp::IoDetails::ClientRequest { s.locations.front(), 0, 0 };
            }),
        row<Ctp::IoSummaryTimeline::ServerReply>("I/O summary timeline 452", Ctp::GET_IO_SUMMARY_TIMELINE,
            [](const Setup& s) {
                Ctp::IoSummaryTimeline::ClientRequest r;
                r.summaryRequest = ioWindow(s);
                r.timelineWidth = 4;
                return r;
            }),
        showing<Ctp::MetricHistogram::ServerReply>(
            row<Ctp::MetricHistogram::ServerReply>("metric histogram 480", Ctp::GET_METRIC_HISTOGRAM,
                [](const Setup& s) {
                    auto r = overTrace<Ctp::MetricHistogram::ClientRequest>(s);
                    r.minimumValue = 0;
                    r.maximumValue = 10'000;
                    r.binCount = 10;
                    r.metricExpression = s.counterExpression();
                    return r;
                }),
            Kind::Counters,
            [](const auto& reply) {
                return std::any_of(
                    reply.frequencies.begin(), reply.frequencies.end(), [](std::uint64_t n) { return n > 0; });
            }),
        showing<Ctp::MetricTimeline::ServerReply>(
            row<Ctp::MetricTimeline::ServerReply>("metric timeline 481", Ctp::GET_METRIC_TIMELINE, metricTimeline),
            Kind::Counters,
            [](const auto& reply) {
                for (const auto& [id, timeline] : reply.timelines) {
                    for (const Ctp::MetricTimeline::Pixel& pixel : timeline.pixels) {
                        if (pixel.is.count > 0)
                            return true;
                    }
                }
                return false;
            }),
        row<Ctp::ReducedMetricTimeline::ServerReply>("reduced metric timeline 482", Ctp::GET_REDUCED_METRIC_TIMELINE,
            [](const Setup& s) {
                Ctp::ReducedMetricTimeline::ClientRequest r;
                r.metricTimeline = metricTimeline(s);
                r.reduction = Ctp::ReducedMetricTimeline::MAXIMUM;
                return r;
            }),
    };
    for (RequestRow& r : rows) {
        if (r.name.starts_with("add function filter"))
            r.remember = [](const UniParListC& reply, Setup& setup) {
                if (const MsgPack* value = valueAt(reply, Ctp::ReplyKey::Payload))
                    setup.filterId = value->as<Ctp::FunctionFilter::FilterReference>().filterId;
            };
    }
    return rows;
}

// ---------------------------------------------------------------- answers

struct Outcome {
    UniParListC reply;
    std::int64_t errorCode = 0; // 0: answered
    std::string errorMessage;
};

// Opens and loads the trace with the given number of workers and asks
// every row; one outcome per row.
std::vector<Outcome> outcomesWith(std::uint32_t workers, const fs::path& trace, const std::vector<RequestRow>& rows)
{
    InternalServer server(workers);
    Client client;
    EXPECT_TRUE(client.connect());
    std::vector<Outcome> outcomes;
    [&] {
        const UniParListC open = ask(client, openRequest(trace.string(), false, 1));
        ASSERT_FALSE(isError(open)) << textAt(open, Ctp::ReplyKey::ErrorMessage);
        const UniParListC opened = ask(client, request(Ctp::GET_CONTEXT, 2));
        const UniParListC load = ask(client, loadRequest(payloadOf<Stp::TraceContext>(opened), 3));
        ASSERT_FALSE(isError(load)) << textAt(load, Ctp::ReplyKey::ErrorMessage);
        Setup setup(payloadOf<Stp::TraceContext>(ask(client, request(Ctp::GET_CONTEXT, 4))));
        ASSERT_FALSE(setup.locations.empty());
        std::int32_t queryRef = 10;
        for (const RequestRow& r : rows) {
            Outcome outcome;
            outcome.reply = ask(client, r.build(setup, ++queryRef));
            if (isError(outcome.reply)) {
                outcome.errorCode = intAt(outcome.reply, Ctp::ReplyKey::ErrorCode).value_or(-1);
                outcome.errorMessage = textAt(outcome.reply, Ctp::ReplyKey::ErrorMessage);
            } else {
                r.remember(outcome.reply, setup);
            }
            outcomes.push_back(std::move(outcome));
        }
    }();
    shutDown(server, client);
    return outcomes;
}

// The errors a request defines, for a trace (nullptr: every trace); every
// other (request, trace) cell answers. A trace without anything of a kind
// (I/O here) answers empty figures, and I/O details the default record.
struct DefinedError {
    const char* request;
    const char* trace;
    std::int64_t code;
    const char* messageStart;
};

const DefinedError definedErrors[] = {
    { "align 512 unknown location", nullptr, Ctp::Error::ServerException, "Non-existing location token specified!" },
};

const DefinedError* definedErrorOf(const std::string& request, const std::string& trace)
{
    for (const DefinedError& e : definedErrors) {
        if (request == e.request && (!e.trace || trace == e.trace))
            return &e;
    }
    return nullptr;
}

class AnyFormatAnalysis : public testing::TestWithParam<TraceKind> { };

TEST_P(AnyFormatAnalysis, EveryRequestAnswersAlikeForEveryWorkerCount)
{
    const TraceKind& kind = GetParam();
    testsupport::TempDir dir;
    const fs::path trace = kind.write(dir.path());
    const std::vector<RequestRow> rows = requestRows();
    std::optional<std::vector<Outcome>> single;
    for (const std::uint32_t workers : { 1u, 2u, 4u }) {
        SCOPED_TRACE(std::to_string(workers) + " workers");
        const std::vector<Outcome> outcomes = outcomesWith(workers, trace, rows);
        ASSERT_EQ(outcomes.size(), rows.size());
        for (std::size_t k = 0; k < rows.size(); ++k) {
            const Outcome& outcome = outcomes[k];
            SCOPED_TRACE(rows[k].name);
            if (const DefinedError* expected = definedErrorOf(rows[k].name, kind.name)) {
                EXPECT_EQ(outcome.errorCode, expected->code) << outcome.errorMessage;
                EXPECT_TRUE(outcome.errorMessage.starts_with(expected->messageStart)) << outcome.errorMessage;
            } else {
                EXPECT_EQ(outcome.errorCode, 0) << outcome.errorMessage;
                if (rows[k].kind && outcome.errorCode == 0) {
                    EXPECT_EQ(rows[k].shows(outcome.reply), kind.holds.contains(*rows[k].kind))
                        << "whether the reply shows anything of its kind";
                }
            }
            if (!single)
                continue;
            const Outcome& first = (*single)[k];
            EXPECT_EQ(outcome.errorCode, first.errorCode);
            EXPECT_EQ(outcome.errorMessage, first.errorMessage);
            if (outcome.errorCode == 0 && first.errorCode == 0) {
                EXPECT_TRUE(rows[k].sameReply(outcome.reply, first.reply)) << "the reply differs from 1 worker's";
            }
        }
        if (!single)
            single = outcomes;
    }
}

INSTANTIATE_TEST_SUITE_P(Formats, AnyFormatAnalysis, testing::ValuesIn(traceKinds),
    [](const testing::TestParamInfo<TraceKind>& info) { return std::string(info.param.name); });

} // namespace
