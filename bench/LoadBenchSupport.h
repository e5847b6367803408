#pragma once

// What the load benchmarks share: the process's resident memory, the
// "--workers N[,N...]" option, and a boss with N workers in one process whose
// workers open the benchmark's trace reader on request.

#include "rpc/Channel.h"
#include "rpc/IntercomSharedMemory.h"
#include "rpc/RpcRegistry.h"
#include "serialization/CompressedSetWire.h"
#include "serialization/LoadEventsRequest.h"
#include "serialization/OpenTraceMessages.h"
#include "worker/session/SessionManager.h"
#include "worker/session/WorkerSession.h"
#include "worker/store/ThumbnailTypes.h"
#include "worker/store/UniFmt.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <memory>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

namespace loadbench {

// A /proc/self/status value given in KiB ("VmRSS", "VmHWM"), in bytes.
inline std::uint64_t statusBytes(const char* key)
{
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line)) {
        if (line.rfind(key, 0) == 0) {
            std::istringstream fields(line.substr(line.find(':') + 1));
            std::uint64_t kib = 0;
            fields >> kib;
            return kib * 1024;
        }
    }
    return 0;
}

inline std::uint64_t residentBytes()
{
    return statusBytes("VmRSS");
}

inline std::uint64_t peakBytes()
{
    return statusBytes("VmHWM");
}

// Starts a new peak from the current resident size.
inline void resetPeak()
{
    std::ofstream("/proc/self/clear_refs") << "5";
}

inline double mib(std::uint64_t bytes)
{
    return static_cast<double>(bytes) / (1024.0 * 1024.0);
}

// The worker counts of "--workers N[,N...]" after the first argument;
// fallback when none is given.
inline std::vector<std::uint32_t> workerCounts(int argc, char** argv, std::vector<std::uint32_t> fallback)
{
    std::vector<std::uint32_t> counts;
    for (int i = 2; i + 1 < argc; ++i) {
        if (std::string(argv[i]) != "--workers")
            continue;
        std::stringstream list(argv[i + 1]);
        std::string item;
        while (std::getline(list, item, ','))
            if (const auto n = std::strtoul(item.c_str(), nullptr, 10); n > 0)
                counts.push_back(static_cast<std::uint32_t>(n));
    }
    return counts.empty() ? std::move(fallback) : counts;
}

using ReaderFactory = std::function<std::unique_ptr<UniFmt>(const std::string& name, Worker::Session* session)>;

// Runs boss on the boss of a tree of `workers` workers, then shuts them down.
// The workers answer openFunction(id, name) by opening makeReader's reader
// in session id.
inline void runLoadTree(std::uint32_t workers, const char* openFunction, ReaderFactory makeReader,
    const std::function<void(intercom::RpcRegistry&)>& boss)
{
    intercom::IntercomSharedMemory tree({
        { 1,
            [&](std::unique_ptr<intercom::RpcRegistry> registry) {
                registry->registerFunction(Worker::SessionManager::setWorkerCountFunction, [](std::uint64_t) {});
                registry->registerFunction(
                    Worker::Session::setThumbnailsFunction, [](std::uint64_t, Ctp::Thumbnail::Thumbnails) {});
                registry->finalizeCallbacks();
                boss(*registry);
                registry->getCollective<void()>(
                    intercom::Channel::DOWN, intercom::Priority::High, Worker::SessionManager::shutdownFunction)();
            } },
        { workers,
            [&](std::unique_ptr<intercom::RpcRegistry> registry) {
                Worker::SessionManager manager(
                    std::move(registry), 64, [&](intercom::RpcRegistry& functions, Worker::SessionManager& sessions) {
                        functions.registerFunction(
                            openFunction, [&sessions, &makeReader](std::uint64_t id, std::string name) {
                                Worker::Session* session = sessions.getSession(id);
                                std::unique_ptr<UniFmt> reader = makeReader(name, session);
                                reader->openFiles();
                                session->setTraceFormat(std::move(reader));
                            });
                    });
                manager.waitForShutdown();
            } },
    });
    tree.run();
}

// The server's open of name in a new session id, up to its context: the
// session, the reader (openFunction of runLoadTree) and the context read.
inline void openTrace(intercom::RpcRegistry& boss, std::uint64_t id, const char* openFunction, const std::string& name)
{
    using intercom::Channel;
    using intercom::Priority;
    boss.getCollective<void(std::uint64_t)>(Channel::DOWN, Priority::Low, Worker::SessionManager::openSessionFunction)(
        id);
    boss.getCollective<void(std::uint64_t, std::string)>(Channel::DOWN, Priority::Low, openFunction)(id, name);
    const auto keepFirst = [](auto kept, auto next, unsigned rank) { return rank == 0 ? next : kept; };
    boss.getCollective<Stp::OpenTrace::ReadContextReply(std::uint64_t, Stp::OpenTrace::ContextData)>(Channel::DOWN,
        Priority::Low, Worker::SessionManager::readContextFunction, keepFirst)(id, Stp::OpenTrace::ContextData {});
}

// The server's load of every location and event class of session id; the
// first worker's reply.
inline Stp::LoadEvents::WorkerReply loadEverything(intercom::RpcRegistry& boss, std::uint64_t id)
{
    Ctp::LoadEvents::ClientRequest load;
    load.locationSelection = serialization::fullSet<int>();
    load.loadMessages = true;
    load.loadIoEvents = true;
    load.loadCollectiveOperations = true;
    const auto keepFirst = [](auto kept, auto next, unsigned rank) { return rank == 0 ? next : kept; };
    // The session's first load, numbered as the boss numbers it.
    return boss
        .getCollective<Stp::LoadEvents::WorkerReply(std::uint64_t, std::uint64_t, Ctp::LoadEvents::ClientRequest)>(
            intercom::Channel::DOWN, intercom::Priority::Low, Worker::SessionManager::loadEventsFunction, keepFirst)(
            id, std::uint64_t { 1 }, load);
}

// A warning per event would be a cost of its own worth knowing about.
inline void printWarnings(const Stp::LoadEvents::WorkerReply& reply)
{
    for (const auto& [type, texts] : reply.warnings)
        for (const auto& [text, entry] : texts)
            std::fprintf(stderr, "  warning %d x%llu: %s\n", type, static_cast<unsigned long long>(entry.count),
                text.substr(0, 100).c_str());
}

inline void closeTrace(intercom::RpcRegistry& boss, std::uint64_t id)
{
    boss.getCollective<void(std::uint64_t)>(
        intercom::Channel::DOWN, intercom::Priority::Low, Worker::SessionManager::closeTraceFunction)(id);
}

} // namespace loadbench
