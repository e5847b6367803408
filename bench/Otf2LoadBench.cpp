// Loads an OTF2 archive the way the server does (a boss and N workers in one
// process, "worker::session::readContext" then "worker::session::loadEvents")
// and, in the same run, counts its events through the OTF2 library alone,
// once time-merged and once location by location, with N threads; so the
// reader's cost can be read as a ratio to the library's own.
//
//   Otf2LoadBench ARCHIVE [--workers N[,N...]]
//
// Prints per worker count: the library's merged and per-location times, the
// context read and the event load, the load's ratios to the two library
// reads and its speed-up over the first worker count, events per second,
// the processor time of the load (all threads),
// the peak resident memory of each step, the resident bytes per event after
// the load and the machine's load average (other work skews every figure).

#include "LoadBenchSupport.h"
#include "Otf2LibraryRead.h"

#include "formats/Otf2Format.h"

#include "serialization/LoadEventsRequest.h"
#include "serialization/OpenTraceMessages.h"

#include <otf2/otf2.h>

#include <sys/resource.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <memory>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

namespace {

using loadbench::Clock;
using loadbench::loadAverage;
using loadbench::Measured;
using loadbench::mib;
using loadbench::peakBytes;
using loadbench::readMerged;
using loadbench::readPerLocation;
using loadbench::readWithLibrary;
using loadbench::resetPeak;
using loadbench::residentBytes;
using loadbench::secondsSince;

constexpr const char* openBenchTraceFunction = "bench::openOtf2";

// ------------------------------------------------------------- server path

struct ServerLoad {
    double contextSeconds = 0.0;
    double loadSeconds = 0.0;
    // Processor time of the whole process during the load: steadier than
    // the wall time on a busy machine.
    double loadCpuSeconds = 0.0;
    std::uint64_t residentAfterContext = 0;
    std::uint64_t peak = 0;
    std::uint64_t residentAfterLoad = 0;
    std::uint64_t residentAfterClose = 0;
};

double processCpuSeconds()
{
    rusage usage {};
    getrusage(RUSAGE_SELF, &usage);
    const auto seconds = [](const timeval& t) { return static_cast<double>(t.tv_sec) + 1e-6 * t.tv_usec; };
    return seconds(usage.ru_utime) + seconds(usage.ru_stime);
}

void runBoss(intercom::RpcRegistry& boss, const std::string& anchor, std::uint64_t before, ServerLoad& result)
{
    const std::uint64_t id = 1;
    auto start = Clock::now();
    loadbench::openTrace(boss, id, openBenchTraceFunction, anchor);
    result.contextSeconds = secondsSince(start);
    result.residentAfterContext = residentBytes() - std::min(residentBytes(), before);
    start = Clock::now();
    const double cpuBefore = processCpuSeconds();
    const Stp::LoadEvents::WorkerReply reply = loadbench::loadEverything(boss, id);
    result.loadSeconds = secondsSince(start);
    result.loadCpuSeconds = processCpuSeconds() - cpuBefore;
    // Warnings of the first worker.
    loadbench::printWarnings(reply);
    result.peak = peakBytes() - std::min(peakBytes(), before);
    result.residentAfterLoad = residentBytes() - std::min(residentBytes(), before);
    loadbench::closeTrace(boss, id);
    result.residentAfterClose = residentBytes() - std::min(residentBytes(), before);
}

ServerLoad loadThroughServer(const std::string& anchor, std::uint32_t workers)
{
    resetPeak();
    const std::uint64_t before = residentBytes();
    ServerLoad result;
    loadbench::runLoadTree(
        workers, openBenchTraceFunction,
        [](const std::string& name, Worker::Session* session) { return std::make_unique<Otf2Format>(name, session); },
        [&](intercom::RpcRegistry& boss) { runBoss(boss, anchor, before, result); });
    return result;
}

} // namespace

int main(int argc, char** argv)
{
    if (argc < 2) {
        std::fprintf(stderr, "usage: %s ARCHIVE [--workers N[,N...]]\n", argv[0]);
        return 2;
    }
    const std::string anchor = argv[1];
    try {
        const std::vector<OTF2_LocationRef> locations = loadbench::archiveLocations(anchor);
        std::printf("%s: %zu locations\n", anchor.c_str(), locations.size());
        std::printf("%7s | %9s %9s | %9s %9s %9s | %8s %8s %8s | %10s | %9s %9s %9s | %11s %9s %7s | %5s\n", "workers",
            "merged s", "perloc s", "context s", "load s", "load cpu s", "/merged", "/perloc", "speed-up", "Mevents/s",
            "lib MiB", "perloc MiB", "load MiB", "context MiB", "after MiB", "B/event", "load");
        double firstLoad = 0.0;
        for (const std::uint32_t workers : loadbench::workerCounts(argc, argv, { 1, 2, 4, 8 })) {
            const Measured merged = readWithLibrary(anchor, locations, workers, readMerged);
            const Measured perLocation = readWithLibrary(anchor, locations, workers, readPerLocation);
            const ServerLoad load = loadThroughServer(anchor, workers);
            const double events = static_cast<double>(merged.events);
            if (firstLoad == 0.0)
                firstLoad = load.loadSeconds;
            std::printf(
                "%7u | %9.3f %9.3f | %9.3f %9.3f %9.3f | %8.2f %8.2f %8.2f | %10.2f | %9.1f %9.1f %9.1f | %11.1f "
                "%9.1f %7.1f | %5.1f\n",
                workers, merged.seconds, perLocation.seconds, load.contextSeconds, load.loadSeconds,
                load.loadCpuSeconds, load.loadSeconds / merged.seconds, load.loadSeconds / perLocation.seconds,
                firstLoad / load.loadSeconds, events / load.loadSeconds / 1e6, mib(merged.peak), mib(perLocation.peak),
                mib(load.peak), mib(load.residentAfterContext), mib(load.residentAfterLoad),
                static_cast<double>(load.residentAfterLoad) / events, loadAverage());
            std::fflush(stdout);
        }
    } catch (const std::exception& e) {
        std::fprintf(stderr, "%s\n", e.what());
        return 1;
    }
    return 0;
}
