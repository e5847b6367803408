// Loads a Chrome trace-event JSON file the way the server does (a boss and N
// workers in one process, "worker::session::readContext" then
// "worker::session::loadEvents"; the workers share one parse) and, in
// the same run, parses the same bytes with a bare RapidJSON SAX pass that
// only counts objects, so the reader's cost can be read as a ratio to the
// parse alone. Both the plain file and its gzip-compressed copy are
// measured when both exist (FILE and FILE.gz).
//
//   ChromeLoadBench FILE [--workers N[,N...]]
//
// Generate FILE with bench/generate_chrome_trace.py (under /tmp). Prints per
// input and worker count: the bare parse, the context read (the one pass
// over the file) and the event load (handing the kept events to the
// stores), their ratios to the bare parse, events per second per worker,
// and the resident bytes per event after the load. Then, for the whole
// open (context and load): its ratio to the bare parse, the speed-up from
// the first worker count to each other one, gzip against plain, each goal's
// ratio beside its limit, and the machine's load average before and after.
// Every measurement runs in a fresh process (the program itself with
// "--one FILE N"): a heap that an earlier load left behind slows the next.

#include "formats/ChromeJsonInput.h"
#include "formats/ChromeJsonReader.h"
#include "formats/ChromeTraceFormat.h"

#include "BenchSupport.h"
#include "LoadBenchSupport.h"

#include "rpc/Channel.h"
#include "rpc/RpcRegistry.h"
#include "serialization/LoadEventsRequest.h"
#include "serialization/OpenTraceMessages.h"
#include "worker/session/WorkerSession.h"

#include "utils/GzipStream.h"

#include <rapidjson/reader.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

#include <sys/resource.h>

namespace {

using benchsupport::Clock;
using benchsupport::secondsSince;

constexpr const char* openBenchTraceFunction = "bench::openChrome";

// CPU seconds of the whole process: on a shared machine the CPU time of a
// step says more than its wall time.
double cpuSeconds()
{
    rusage usage {};
    getrusage(RUSAGE_SELF, &usage);
    auto seconds
        = [](const timeval& t) { return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_usec) / 1e6; };
    return seconds(usage.ru_utime) + seconds(usage.ru_stime);
}

// ------------------------------------------------------------- bare parse

// Counts the objects directly inside the first array: the trace events.
struct EventCounter : rapidjson::BaseReaderHandler<rapidjson::UTF8<>, EventCounter> {
    std::uint64_t events = 0;
    std::uint32_t depth = 0;
    std::uint32_t eventListDepth = 0;
    bool StartObject()
    {
        ++depth;
        return true;
    }
    bool StartArray()
    {
        if (eventListDepth == 0)
            eventListDepth = depth + 1;
        ++depth;
        return true;
    }
    bool EndObject(rapidjson::SizeType)
    {
        if (depth == eventListDepth + 1)
            ++events;
        --depth;
        return true;
    }
    bool EndArray(rapidjson::SizeType)
    {
        --depth;
        return true;
    }
};

struct BareParse {
    double seconds = 0.0;
    double cpu = 0.0;
    std::uint64_t events = 0;
};

// The same parse the reader does (iterative, NaN allowed, a 128 KiB buffer),
// with nothing done per value.
BareParse parseOnly(const std::string& file)
{
    std::unique_ptr<std::istream> input;
    if (file.ends_with(".gz"))
        input = std::make_unique<gzifstream>(file.c_str());
    else
        input = std::make_unique<std::ifstream>(file, std::ios::binary);
    if (!*input)
        throw std::runtime_error("cannot open " + file);
    const auto start = Clock::now();
    const double cpuStart = cpuSeconds();
    ChromeJsonInput stream(*input, ChromeJsonReader::bufferSize);
    EventCounter counter;
    rapidjson::Reader reader;
    constexpr unsigned flags = rapidjson::kParseIterativeFlag | rapidjson::kParseNanAndInfFlag;
    if (reader.Parse<flags>(stream, counter).IsError())
        throw std::runtime_error("not valid JSON: " + file);
    return { secondsSince(start), cpuSeconds() - cpuStart, counter.events };
}

// ------------------------------------------------------------- server path

struct ServerLoad {
    double contextSeconds = 0.0;
    double loadSeconds = 0.0;
    // Summed over the workers.
    double contextCpu = 0.0;
    double loadCpu = 0.0;
    std::uint64_t residentAfterLoad = 0;
};

void runBoss(intercom::RpcRegistry& boss, const std::string& file, std::uint64_t before, ServerLoad& result)
{
    const std::uint64_t id = 1;
    auto start = Clock::now();
    double cpuStart = cpuSeconds();
    loadbench::openTrace(boss, id, openBenchTraceFunction, file);
    result.contextSeconds = secondsSince(start);
    result.contextCpu = cpuSeconds() - cpuStart;
    start = Clock::now();
    cpuStart = cpuSeconds();
    const Stp::LoadEvents::WorkerReply reply = loadbench::loadEverything(boss, id);
    result.loadSeconds = secondsSince(start);
    result.loadCpu = cpuSeconds() - cpuStart;
    loadbench::printWarnings(reply);
    result.residentAfterLoad = loadbench::residentBytes() - std::min(loadbench::residentBytes(), before);
    loadbench::closeTrace(boss, id);
}

ServerLoad loadThroughServer(const std::string& file, std::uint32_t workers)
{
    const std::uint64_t before = loadbench::residentBytes();
    ServerLoad result;
    loadbench::runLoadTree(
        workers, openBenchTraceFunction,
        [](const std::string& name, Worker::Session* session) {
            return std::make_unique<ChromeTraceFormat>(name, session);
        },
        [&](intercom::RpcRegistry& boss) { runBoss(boss, file, before, result); });
    return result;
}

// The 1-, 5- and 15-minute load averages.
std::string loadAverage()
{
    std::ifstream file("/proc/loadavg");
    double one = 0.0, five = 0.0, fifteen = 0.0;
    file >> one >> five >> fifteen;
    char text[64];
    std::snprintf(text, sizeof text, "%.2f %.2f %.2f", one, five, fifteen);
    return text;
}

struct Measurement {
    BareParse bare;
    ServerLoad load;
};

struct Row {
    std::string input;
    bool compressed = false;
    std::uint32_t workers = 0;
    double bare = 0.0;
    // Context read and load: the whole open.
    double open = 0.0;
};

const Row* findRow(const std::vector<Row>& rows, bool compressed, std::uint32_t workers)
{
    for (const Row& row : rows) {
        if (row.compressed == compressed && row.workers == workers)
            return &row;
    }
    return nullptr;
}

void printSummary(const std::vector<Row>& rows, const std::vector<std::uint32_t>& workerCounts)
{
    std::printf("\nwhole open (context + load):\n%-26s %3s | %7s %7s %6s | %9s | %9s\n", "input", "wkr", "bare s",
        "open s", "/bare", "speed-up", "gz/plain");
    for (const Row& row : rows) {
        const Row* first = findRow(rows, row.compressed, workerCounts.front());
        const Row* plain = row.compressed ? findRow(rows, false, row.workers) : nullptr;
        char speedUp[32] = "";
        char gzipRatio[32] = "";
        if (first && first != &row)
            std::snprintf(speedUp, sizeof speedUp, "%.2fx", first->open / row.open);
        if (plain)
            std::snprintf(gzipRatio, sizeof gzipRatio, "%.2f", row.open / plain->open);
        std::printf("%-26s %3u | %7.3f %7.3f %6.2f | %9s | %9s\n", row.input.c_str(), row.workers, row.bare, row.open,
            row.open / row.bare, speedUp, gzipRatio);
    }
    // The goals, each as the ratio measured above beside its limit.
    std::printf("\ngoals:\n");
    for (const bool compressed : { false, true }) {
        const Row* first = findRow(rows, compressed, workerCounts.front());
        const Row* last = findRow(rows, compressed, workerCounts.back());
        if (!first)
            continue;
        const char* kind = compressed ? "gzip " : "plain";
        std::printf("  %s open / bare parse, %u worker(s): %5.2f (at most 2)\n", kind, first->workers,
            first->open / first->bare);
        if (last && last != first)
            std::printf("  %s speed-up %u -> %u workers:      %5.2fx (at least 2.5x)\n", kind, first->workers,
                last->workers, first->open / last->open);
    }
    for (const std::uint32_t workers : workerCounts) {
        const Row* plain = findRow(rows, false, workers);
        const Row* gzip = findRow(rows, true, workers);
        if (plain && gzip)
            std::printf(
                "  gzip / plain open, %u worker(s):      %5.2f (at most 1.5)\n", workers, gzip->open / plain->open);
    }
}

// One measurement in this process: the bare parse, then the server's load.
Measurement measureHere(const std::string& file, std::uint32_t workers)
{
    const BareParse bare = parseOnly(file);
    const ServerLoad load = loadThroughServer(file, workers);
    return { bare, load };
}

// One measurement in a fresh process (this program with "--one"): memory
// that an earlier load left behind would change the figures of the next.
Measurement measureInChild(const char* program, const std::string& file, std::uint32_t workers)
{
    const std::string command = "'" + std::string(program) + "' --one '" + file + "' " + std::to_string(workers);
    FILE* child = popen(command.c_str(), "r");
    if (!child)
        throw std::runtime_error("cannot run " + command);
    Measurement m;
    unsigned long long events = 0, resident = 0;
    const int fields = std::fscanf(child, "%lf %lf %llu %lf %lf %lf %lf %llu", &m.bare.seconds, &m.bare.cpu, &events,
        &m.load.contextSeconds, &m.load.loadSeconds, &m.load.contextCpu, &m.load.loadCpu, &resident);
    if (pclose(child) != 0 || fields != 8)
        throw std::runtime_error("the measurement failed: " + command);
    m.bare.events = events;
    m.load.residentAfterLoad = resident;
    return m;
}

} // namespace

int main(int argc, char** argv)
{
    if (argc == 4 && std::string(argv[1]) == "--one") {
        try {
            const Measurement m = measureHere(argv[2], static_cast<std::uint32_t>(std::strtoul(argv[3], nullptr, 10)));
            std::printf("%.6f %.6f %llu %.6f %.6f %.6f %.6f %llu\n", m.bare.seconds, m.bare.cpu,
                static_cast<unsigned long long>(m.bare.events), m.load.contextSeconds, m.load.loadSeconds,
                m.load.contextCpu, m.load.loadCpu, static_cast<unsigned long long>(m.load.residentAfterLoad));
        } catch (const std::exception& e) {
            std::fprintf(stderr, "%s\n", e.what());
            return 1;
        }
        return 0;
    }
    if (argc < 2) {
        std::fprintf(stderr, "usage: %s FILE [--workers N[,N...]]\n", argv[0]);
        return 2;
    }
    std::string plain = argv[1];
    if (plain.ends_with(".gz"))
        plain.resize(plain.size() - 3);
    std::vector<std::string> inputs;
    for (const std::string& file : { plain, plain + ".gz" }) {
        if (std::filesystem::exists(file))
            inputs.push_back(file);
    }
    if (inputs.empty()) {
        std::fprintf(stderr, "neither %s nor %s.gz exists\n", plain.c_str(), plain.c_str());
        return 2;
    }
    try {
        const std::vector<std::uint32_t> counts = loadbench::workerCounts(argc, argv, { 1, 4 });
        std::vector<Row> rows;
        std::printf("load average before: %s\n", loadAverage().c_str());
        std::printf("%-26s %3s | %7s %9s %7s | %6s %6s | %7s %7s %7s | %6s %6s | %9s %9s | %7s\n", "input", "wkr",
            "bare s", "context s", "load s", "/bare", "/bare", "bare", "context", "load", "/bare", "/bare", "Mev/s/wkr",
            "cpu-based", "B/event");
        std::printf("%-26s %3s | %25s | %13s | %23s | %13s | %19s |\n", "", "", "wall", "wall ratio",
            "CPU s per worker", "CPU ratio", "wall, CPU");
        for (const std::string& file : inputs) {
            for (const std::uint32_t workers : counts) {
                const auto [bare, load] = measureInChild(argv[0], file, workers);
                const double events = static_cast<double>(bare.events);
                const double contextCpu = load.contextCpu / workers;
                const double loadCpu = load.loadCpu / workers;
                std::printf("%-26s %3u | %7.3f %9.3f %7.3f | %6.2f %6.2f | %7.3f %7.3f %7.3f | %6.2f %6.2f | %9.2f "
                            "%9.2f | %7.1f\n",
                    std::filesystem::path(file).filename().c_str(), workers, bare.seconds, load.contextSeconds,
                    load.loadSeconds, load.contextSeconds / bare.seconds, load.loadSeconds / bare.seconds, bare.cpu,
                    contextCpu, loadCpu, contextCpu / bare.cpu, loadCpu / bare.cpu, events / load.loadSeconds / 1e6,
                    events / loadCpu / 1e6, static_cast<double>(load.residentAfterLoad) / events);
                std::fflush(stdout);
                rows.push_back({ std::filesystem::path(file).filename().string(), file.ends_with(".gz"), workers,
                    bare.seconds, load.contextSeconds + load.loadSeconds });
            }
        }
        printSummary(rows, counts);
        std::printf("load average after: %s\n", loadAverage().c_str());
    } catch (const std::exception& e) {
        std::fprintf(stderr, "%s\n", e.what());
        return 1;
    }
    return 0;
}
