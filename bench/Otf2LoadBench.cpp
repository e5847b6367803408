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
// the peak resident memory of each step, the resident bytes per event after
// the load and the machine's load average (other work skews every figure).

#include "LoadBenchSupport.h"

#include "formats/Otf2Format.h"

#include "serialization/LoadEventsRequest.h"
#include "serialization/OpenTraceMessages.h"

#include <otf2/otf2.h>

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

using Clock = std::chrono::steady_clock;
using loadbench::mib;
using loadbench::peakBytes;
using loadbench::resetPeak;
using loadbench::residentBytes;

constexpr const char* openBenchTraceFunction = "bench::openOtf2";

double secondsSince(Clock::time_point start)
{
    return std::chrono::duration<double>(Clock::now() - start).count();
}

// ------------------------------------------------------------- library only

struct ReaderCloser {
    void operator()(OTF2_Reader* reader) const { OTF2_Reader_Close(reader); }
};
using ReaderPtr = std::unique_ptr<OTF2_Reader, ReaderCloser>;

void check(OTF2_ErrorCode code, const char* what)
{
    if (code != OTF2_SUCCESS)
        throw std::runtime_error(std::string(what) + ": " + OTF2_Error_GetName(code));
}

ReaderPtr openReader(const std::string& anchor)
{
    ReaderPtr reader(OTF2_Reader_Open(anchor.c_str()));
    if (!reader)
        throw std::runtime_error("cannot open " + anchor);
    check(OTF2_Reader_SetSerialCollectiveCallbacks(reader.get()), "collective callbacks");
    return reader;
}

OTF2_CallbackCode collectLocation(
    void* userData, OTF2_LocationRef self, OTF2_StringRef, OTF2_LocationType, uint64_t, OTF2_LocationGroupRef)
{
    static_cast<std::vector<OTF2_LocationRef>*>(userData)->push_back(self);
    return OTF2_CALLBACK_SUCCESS;
}

std::vector<OTF2_LocationRef> archiveLocations(const std::string& anchor)
{
    ReaderPtr reader = openReader(anchor);
    std::vector<OTF2_LocationRef> locations;
    OTF2_GlobalDefReader* definitions = OTF2_Reader_GetGlobalDefReader(reader.get());
    OTF2_GlobalDefReaderCallbacks* callbacks = OTF2_GlobalDefReaderCallbacks_New();
    OTF2_GlobalDefReaderCallbacks_SetLocationCallback(callbacks, collectLocation);
    OTF2_Reader_RegisterGlobalDefCallbacks(reader.get(), definitions, callbacks, &locations);
    std::uint64_t read = 0;
    check(OTF2_Reader_ReadAllGlobalDefinitions(reader.get(), definitions, &read), "global definitions");
    OTF2_GlobalDefReaderCallbacks_Delete(callbacks);
    OTF2_Reader_CloseGlobalDefReader(reader.get(), definitions);
    return locations;
}

// Opens the event files of a share of the locations and reads their local
// definitions, as any reader of the library must.
void openShare(OTF2_Reader* reader, const std::vector<OTF2_LocationRef>& share)
{
    for (const OTF2_LocationRef location : share)
        OTF2_Reader_SelectLocation(reader, location);
    const bool definitions = OTF2_Reader_OpenDefFiles(reader) == OTF2_SUCCESS;
    check(OTF2_Reader_OpenEvtFiles(reader), "event files");
    for (const OTF2_LocationRef location : share) {
        if (definitions) {
            if (OTF2_DefReader* local = OTF2_Reader_GetDefReader(reader, location)) {
                std::uint64_t read = 0;
                OTF2_Reader_ReadAllLocalDefinitions(reader, local, &read);
                OTF2_Reader_CloseDefReader(reader, local);
            }
        }
    }
    if (definitions)
        OTF2_Reader_CloseDefFiles(reader);
}

std::uint64_t readMerged(const std::string& anchor, const std::vector<OTF2_LocationRef>& share)
{
    ReaderPtr reader = openReader(anchor);
    openShare(reader.get(), share);
    for (const OTF2_LocationRef location : share)
        OTF2_Reader_GetEvtReader(reader.get(), location);
    OTF2_GlobalEvtReader* merged = OTF2_Reader_GetGlobalEvtReader(reader.get());
    std::uint64_t total = 0;
    for (;;) {
        std::uint64_t read = 0;
        check(OTF2_Reader_ReadGlobalEvents(reader.get(), merged, 10000, &read), "global events");
        if (read == 0)
            break;
        total += read;
    }
    OTF2_Reader_CloseGlobalEvtReader(reader.get(), merged);
    OTF2_Reader_CloseEvtFiles(reader.get());
    return total;
}

std::uint64_t readPerLocation(const std::string& anchor, const std::vector<OTF2_LocationRef>& share)
{
    ReaderPtr reader = openReader(anchor);
    openShare(reader.get(), share);
    std::uint64_t total = 0;
    for (const OTF2_LocationRef location : share) {
        OTF2_EvtReader* events = OTF2_Reader_GetEvtReader(reader.get(), location);
        std::uint64_t read = 0;
        check(OTF2_Reader_ReadAllLocalEvents(reader.get(), events, &read), "local events");
        total += read;
        OTF2_Reader_CloseEvtReader(reader.get(), events);
    }
    OTF2_Reader_CloseEvtFiles(reader.get());
    return total;
}

struct Measured {
    double seconds = 0.0;
    std::uint64_t events = 0;
    std::uint64_t peak = 0;
};

// Runs read on `threads` threads, each with its own reader and a contiguous
// share of the locations.
Measured readWithLibrary(const std::string& anchor, const std::vector<OTF2_LocationRef>& locations,
    std::uint32_t threads, std::uint64_t (*read)(const std::string&, const std::vector<OTF2_LocationRef>&))
{
    resetPeak();
    const std::uint64_t before = residentBytes();
    std::atomic<std::uint64_t> total { 0 };
    const auto start = Clock::now();
    std::vector<std::thread> running;
    for (std::uint32_t t = 0; t < threads; ++t) {
        const std::size_t first = locations.size() * t / threads;
        const std::size_t last = locations.size() * (t + 1) / threads;
        running.emplace_back([&, first, last] {
            total += read(anchor,
                { locations.begin() + static_cast<std::ptrdiff_t>(first),
                    locations.begin() + static_cast<std::ptrdiff_t>(last) });
        });
    }
    for (std::thread& thread : running)
        thread.join();
    Measured result;
    result.seconds = secondsSince(start);
    result.events = total;
    result.peak = peakBytes() - std::min(peakBytes(), before);
    return result;
}

// ------------------------------------------------------------- server path

struct ServerLoad {
    double contextSeconds = 0.0;
    double loadSeconds = 0.0;
    std::uint64_t residentAfterContext = 0;
    std::uint64_t peak = 0;
    std::uint64_t residentAfterLoad = 0;
    std::uint64_t residentAfterClose = 0;
};

void runBoss(intercom::RpcRegistry& boss, const std::string& anchor, std::uint64_t before, ServerLoad& result)
{
    const std::uint64_t id = 1;
    auto start = Clock::now();
    loadbench::openTrace(boss, id, openBenchTraceFunction, anchor);
    result.contextSeconds = secondsSince(start);
    result.residentAfterContext = residentBytes() - std::min(residentBytes(), before);
    start = Clock::now();
    const Stp::LoadEvents::WorkerReply reply = loadbench::loadEverything(boss, id);
    result.loadSeconds = secondsSince(start);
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

// The one-minute load average of the machine.
double loadAverage()
{
    double average = 0.0;
    if (std::FILE* file = std::fopen("/proc/loadavg", "r")) {
        if (std::fscanf(file, "%lf", &average) != 1)
            average = 0.0;
        std::fclose(file);
    }
    return average;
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
        const std::vector<OTF2_LocationRef> locations = archiveLocations(anchor);
        std::printf("%s: %zu locations\n", anchor.c_str(), locations.size());
        std::printf("%7s | %9s %9s | %9s %9s | %8s %8s %8s | %10s | %9s %9s %9s | %11s %9s %7s | %5s\n", "workers",
            "merged s", "perloc s", "context s", "load s", "/merged", "/perloc", "speed-up", "Mevents/s", "lib MiB",
            "perloc MiB", "load MiB", "context MiB", "after MiB", "B/event", "load");
        double firstLoad = 0.0;
        for (const std::uint32_t workers : loadbench::workerCounts(argc, argv, { 1, 2, 4, 8 })) {
            const Measured merged = readWithLibrary(anchor, locations, workers, readMerged);
            const Measured perLocation = readWithLibrary(anchor, locations, workers, readPerLocation);
            const ServerLoad load = loadThroughServer(anchor, workers);
            const double events = static_cast<double>(merged.events);
            if (firstLoad == 0.0)
                firstLoad = load.loadSeconds;
            std::printf("%7u | %9.3f %9.3f | %9.3f %9.3f | %8.2f %8.2f %8.2f | %10.2f | %9.1f %9.1f %9.1f | %11.1f "
                        "%9.1f %7.1f | %5.1f\n",
                workers, merged.seconds, perLocation.seconds, load.contextSeconds, load.loadSeconds,
                load.loadSeconds / merged.seconds, load.loadSeconds / perLocation.seconds, firstLoad / load.loadSeconds,
                events / load.loadSeconds / 1e6, mib(merged.peak), mib(perLocation.peak), mib(load.peak),
                mib(load.residentAfterContext), mib(load.residentAfterLoad),
                static_cast<double>(load.residentAfterLoad) / events, loadAverage());
            std::fflush(stdout);
        }
    } catch (const std::exception& e) {
        std::fprintf(stderr, "%s\n", e.what());
        return 1;
    }
    return 0;
}
