// Recording enter and leave events into both state database forms, and
// answering state timelines over them.
//
//   StateDatabaseBench [--events=N] [benchmark options]
//
// N (default 10,000,000) is the number of enter and leave events, spread
// over four locations. Memory per event is the growth of the heap in use
// (mallinfo2) while recording, divided by N; peak_rss_mb is VmHWM.

#include "worker/statedb/StateDefinitions.h"
#include "worker/statedb/TdbStateStack.h"
#include "worker/statedb/TdbStateTree.h"
#include "worker/statedb/WorkerTraceData.h"

#include <benchmark/benchmark.h>
#include <malloc.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

namespace {

constexpr std::int32_t locationCount = 4;
constexpr std::int32_t functionCount = 64;
constexpr std::uint32_t maxDepth = 20;
constexpr std::uint32_t timelineWidth = 2000;

// Small and fast, so that making the events costs little next to recording them.
class Random {
public:
    explicit Random(std::uint64_t seed)
        : m_state(seed * 0x9E3779B97F4A7C15ull + 1)
    {
    }

    std::uint64_t next()
    {
        m_state ^= m_state << 13;
        m_state ^= m_state >> 7;
        m_state ^= m_state << 17;
        return m_state;
    }

    std::uint32_t below(std::uint32_t n) { return static_cast<std::uint32_t>((next() >> 32) % n); }

private:
    std::uint64_t m_state;
};

// One enter or leave of a location's program, as a reader would deliver it.
struct Call {
    bool enter;
    std::int32_t function;
    double time;
};

// A program in layers: functions 8l to 8l + 7 form layer l, and each
// calls three functions of the next layer; two functions of each layer may
// also call themselves. Nesting reaches eight layers plus recursion (at
// most maxDepth); a few thousand distinct call paths occur, as in the
// instrumented codes this database is made for.
class CallProgram {
public:
    explicit CallProgram(std::int32_t location)
        : m_random(static_cast<std::uint64_t>(location) + 1)
    {
    }

    Call next()
    {
        m_time += 1 + m_random.below(200);
        const auto depth = static_cast<std::uint32_t>(m_stack.size());
        const std::int32_t caller = m_stack.empty() ? -1 : m_stack.back();
        const bool leaf = caller >= functionCount - layerSize || depth >= maxDepth;
        // A call makes 1.2 calls on average before it returns.
        if (depth == 0 || (!leaf && m_random.below(100) < 55)) {
            const std::int32_t function = calleeOf(caller, m_random.below(100));
            m_stack.push_back(function);
            return Call { true, function, static_cast<double>(m_time) };
        }
        const std::int32_t function = m_stack.back();
        m_stack.pop_back();
        return Call { false, function, static_cast<double>(m_time) };
    }

private:
    static constexpr std::int32_t layerSize = 8;

    static std::int32_t calleeOf(std::int32_t caller, std::uint32_t percent)
    {
        if (caller < 0)
            return static_cast<std::int32_t>(percent % layerSize);
        if (percent < 10 && caller % layerSize < 2)
            return caller; // recursion
        const std::int32_t next = (caller / layerSize + 1) * layerSize;
        const auto choice = static_cast<std::int32_t>(percent % 3);
        return next + (caller % layerSize + choice * 3) % layerSize;
    }

    Random m_random;
    std::uint64_t m_time = 1000;
    std::vector<std::int32_t> m_stack;
};

// Calling-context ids of call paths, as a reader defines them.
class ContextIds {
public:
    explicit ContextIds(StateDefinitions& definitions)
        : m_definitions(definitions)
    {
    }

    std::int32_t child(std::int32_t parent, std::int32_t function)
    {
        const auto key = (static_cast<std::uint64_t>(static_cast<std::uint32_t>(parent)) << 32)
            | static_cast<std::uint32_t>(function);
        const auto [position, added] = m_children.try_emplace(key, m_nextId);
        if (added) {
            m_definitions.defineCallingContext(m_nextId, function, parent, 0, -1);
            ++m_nextId;
        }
        return position->second;
    }

    // Frees the map; recording needs it, the queries do not.
    void release() { std::unordered_map<std::uint64_t, std::int32_t>().swap(m_children); }

private:
    StateDefinitions& m_definitions;
    std::unordered_map<std::uint64_t, std::int32_t> m_children;
    std::int32_t m_nextId = 1;
};

// One worker's definitions and a database of one form, with the reader's
// map of calling contexts (for the tree form).
template <typename Form> struct Database {
    Database()
        : definitions(trace)
        , form(definitions, trace)
        , contexts(definitions)
    {
        for (std::int32_t id = 0; id < functionCount; ++id)
            definitions.defineFunction(id, FunctionDefinition { "function " + std::to_string(id), "", 1, -1 });
        for (std::int32_t location = 0; location < locationCount; ++location)
            form.findOrCreateLocation(location);
    }

    WorkerTraceData trace;
    StateDefinitions definitions;
    Form form;
    ContextIds contexts;
};

// Records eventCount events round-robin over the locations and finalizes.
// Returns the end time.
double record(Database<TdbStateStack>& database, std::uint64_t eventCount)
{
    std::vector<CallProgram> programs;
    for (std::int32_t location = 0; location < locationCount; ++location)
        programs.emplace_back(location);
    double endTime = 0;
    for (std::uint64_t i = 0; i < eventCount; ++i) {
        const auto location = static_cast<std::int32_t>(i % locationCount);
        const Call call = programs[static_cast<std::size_t>(location)].next();
        if (call.enter)
            database.form.addEnterEvent(StateEventRecord { location, call.time, call.function, -1, {} });
        else
            database.form.addLeaveEvent(StateEventRecord { location, call.time, 0, -1, {} });
        endTime = call.time;
    }
    database.definitions.finalize();
    database.form.finalize(endTime + 1);
    return endTime + 1;
}

double record(Database<TdbStateTree>& database, std::uint64_t eventCount)
{
    std::vector<CallProgram> programs;
    std::vector<std::vector<std::int32_t>> paths(locationCount);
    for (std::int32_t location = 0; location < locationCount; ++location)
        programs.emplace_back(location);
    ContextIds& contexts = database.contexts;
    double endTime = 0;
    for (std::uint64_t i = 0; i < eventCount; ++i) {
        const auto location = static_cast<std::int32_t>(i % locationCount);
        const Call call = programs[static_cast<std::size_t>(location)].next();
        std::vector<std::int32_t>& path = paths[static_cast<std::size_t>(location)];
        StateEventRecord event { location, call.time, 0, TdbStateTree::enterKind, {} };
        if (call.enter) {
            path.push_back(contexts.child(path.empty() ? -1 : path.back(), call.function));
            event.state = path.back();
        } else {
            event.state = path.back();
            event.detail = TdbStateTree::leaveKind;
            path.pop_back();
        }
        database.form.addStateEvent(event);
        endTime = call.time;
    }
    database.definitions.finalize();
    database.form.finalize(endTime + 1);
    return endTime + 1;
}

std::uint64_t heapInUse()
{
    const struct mallinfo2 info = mallinfo2();
    return info.uordblks + info.hblkhd;
}

double peakRssMegabytes()
{
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line)) {
        if (line.rfind("VmHWM:", 0) == 0)
            return std::strtod(line.c_str() + 6, nullptr) / 1024.0;
    }
    return 0;
}

template <typename Form> void recordEvents(benchmark::State& state, std::uint64_t eventCount)
{
    double bytesPerEvent = 0;
    double recordedEvents = 0;
    double contexts = 0;
    for (auto _ : state) {
        state.PauseTiming();
        const std::uint64_t before = heapInUse();
        auto database = std::make_unique<Database<Form>>();
        state.ResumeTiming();

        record(*database, eventCount);

        state.PauseTiming();
        // Only what the database holds is counted.
        database->contexts.release();
        bytesPerEvent = static_cast<double>(heapInUse() - before) / static_cast<double>(eventCount);
        recordedEvents = static_cast<double>(database->form.eventCount());
        contexts = static_cast<double>(database->definitions.contextCount());
        database.reset();
        state.ResumeTiming();
    }
    state.counters["time_per_event"] = benchmark::Counter(
        static_cast<double>(eventCount), benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
    state.counters["bytes_per_event"] = bytesPerEvent;
    state.counters["events_recorded"] = recordedEvents;
    state.counters["calling_contexts"] = contexts;
    state.counters["peak_rss_mb"] = peakRssMegabytes();
}

// A recorded database of one form, made on first use.
template <typename Form> class Workload {
public:
    explicit Workload(std::uint64_t eventCount)
        : m_eventCount(eventCount)
    {
    }

    Database<Form>& database()
    {
        if (!m_database) {
            m_database = std::make_unique<Database<Form>>();
            m_endTime = record(*m_database, m_eventCount);
        }
        return *m_database;
    }

    double endTime() const { return m_endTime; }

private:
    std::uint64_t m_eventCount;
    std::unique_ptr<Database<Form>> m_database;
    double m_endTime = 0;
};

// A 2000-pixel state timeline of every location over a share of the trace.
template <typename Form> void answerTimeline(benchmark::State& state, Workload<Form>& workload, double share)
{
    Database<Form>& database = workload.database();
    const double end = workload.endTime();
    Ctp::StateTimeline::ClientRequest request;
    request.timeline.startTime = end * (1 - share) / 2;
    request.timeline.stopTime = request.timeline.startTime + end * share;
    request.timeline.timelineWidth = timelineWidth;
    std::size_t entries = 0;
    for (auto _ : state) {
        entries = 0;
        for (std::int32_t location = 0; location < locationCount; ++location) {
            const auto row = database.form.getStateTimeline(location, request);
            entries += row.size();
            benchmark::DoNotOptimize(row.data());
        }
    }
    state.counters["time_per_timeline"] = benchmark::Counter(
        locationCount, benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
    state.counters["entries"] = static_cast<double>(entries);
    state.counters["peak_rss_mb"] = peakRssMegabytes();
}

// Takes "--events=N" out of the arguments.
std::uint64_t takeEventCount(int& argc, char** argv)
{
    std::uint64_t count = 10'000'000;
    int kept = 1;
    for (int i = 1; i < argc; ++i) {
        if (std::strncmp(argv[i], "--events=", 9) == 0)
            count = std::strtoull(argv[i] + 9, nullptr, 10);
        else
            argv[kept++] = argv[i];
    }
    argc = kept;
    return count < locationCount ? locationCount : count;
}

} // namespace

int main(int argc, char** argv)
{
    const std::uint64_t eventCount = takeEventCount(argc, argv);
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;

    Workload<TdbStateStack> stack(eventCount);
    Workload<TdbStateTree> tree(eventCount);
    const std::string events = "/events:" + std::to_string(eventCount);

    benchmark::RegisterBenchmark(("RecordStack" + events).c_str(), recordEvents<TdbStateStack>, eventCount)
        ->Unit(benchmark::kMillisecond)
        ->Iterations(1);
    benchmark::RegisterBenchmark(("RecordTree" + events).c_str(), recordEvents<TdbStateTree>, eventCount)
        ->Unit(benchmark::kMillisecond)
        ->Iterations(1);
    for (const double share : { 1.0, 0.01 }) {
        const std::string window = "/window:" + std::to_string(static_cast<int>(share * 100)) + "%";
        benchmark::RegisterBenchmark(("TimelineStack" + events + window).c_str(),
            [&stack, share](benchmark::State& state) { answerTimeline(state, stack, share); })
            ->Unit(benchmark::kMicrosecond);
        benchmark::RegisterBenchmark(("TimelineTree" + events + window).c_str(),
            [&tree, share](benchmark::State& state) { answerTimeline(state, tree, share); })
            ->Unit(benchmark::kMicrosecond);
    }
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
