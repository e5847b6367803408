#pragma once

// Reading an OTF2 archive through the OTF2 library alone, with callbacks
// that only count: time-merged or location by location, on N threads. The
// load benchmarks measure the server against these reads in the same run.

#include "LoadBenchSupport.h"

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

namespace loadbench {

using Clock = std::chrono::steady_clock;

inline double secondsSince(Clock::time_point start)
{
    return std::chrono::duration<double>(Clock::now() - start).count();
}

struct ReaderCloser {
    void operator()(OTF2_Reader* reader) const { OTF2_Reader_Close(reader); }
};
using ReaderPtr = std::unique_ptr<OTF2_Reader, ReaderCloser>;

inline void check(OTF2_ErrorCode code, const char* what)
{
    if (code != OTF2_SUCCESS)
        throw std::runtime_error(std::string(what) + ": " + OTF2_Error_GetName(code));
}

inline ReaderPtr openReader(const std::string& anchor)
{
    ReaderPtr reader(OTF2_Reader_Open(anchor.c_str()));
    if (!reader)
        throw std::runtime_error("cannot open " + anchor);
    check(OTF2_Reader_SetSerialCollectiveCallbacks(reader.get()), "collective callbacks");
    return reader;
}

inline OTF2_CallbackCode collectLocation(
    void* userData, OTF2_LocationRef self, OTF2_StringRef, OTF2_LocationType, uint64_t, OTF2_LocationGroupRef)
{
    static_cast<std::vector<OTF2_LocationRef>*>(userData)->push_back(self);
    return OTF2_CALLBACK_SUCCESS;
}

inline std::vector<OTF2_LocationRef> archiveLocations(const std::string& anchor)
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
inline void openShare(OTF2_Reader* reader, const std::vector<OTF2_LocationRef>& share)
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

inline std::uint64_t readMerged(const std::string& anchor, const std::vector<OTF2_LocationRef>& share)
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

inline std::uint64_t readPerLocation(const std::string& anchor, const std::vector<OTF2_LocationRef>& share)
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
inline Measured readWithLibrary(const std::string& anchor, const std::vector<OTF2_LocationRef>& locations,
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

// The one-minute load average of the machine.
inline double loadAverage()
{
    double average = 0.0;
    if (std::FILE* file = std::fopen("/proc/loadavg", "r")) {
        if (std::fscanf(file, "%lf", &average) != 1)
            average = 0.0;
        std::fclose(file);
    }
    return average;
}

} // namespace loadbench
