#pragma once

// What the session-control tests share: a server whose workers are scripted
// instead of real (to make them fail on demand), the client's open and load
// requests, a trace big enough that its load takes a while, and readers for
// reply payloads.

#include "CallsArchive.h"
#include "server/boss/service/InternalServerTestSupport.h"

#include "boss/service/SessionManager.h"

#include "rpc/RpcRegistry.h"
#include "serialization/Command.h"
#include "serialization/CtpError.h"
#include "serialization/Envelope.h"
#include "serialization/LoadEventsRequest.h"
#include "serialization/OpenTraceMessages.h"
#include "serialization/WorkerFunctionMessages.h"
#include "support/Otf2ArchiveWriter.h"
#include "support/TempDir.h"
#include "worker/session/SessionManager.h"

#include <msgpack.hpp>

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <future>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include <unistd.h>

namespace controltest {

using namespace std::chrono_literals;
using servertest::Client;
using servertest::Clock;
using servertest::intAt;
using servertest::InternalServer;
using servertest::isError;
using servertest::request;
using servertest::textAt;

// --- Scripted workers --------------------------------------------------

// How a scripted worker answers the session-control functions. Every
// function gets the worker's rank (its index among the workers).
struct WorkerScript {
    std::function<Stp::Status::WorkerReply(std::uint32_t rank)> status
        = [](std::uint32_t) { return Stp::Status::WorkerReply {}; };
    std::function<void(std::uint32_t rank)> closeTrace = [](std::uint32_t) {};
    std::function<void(std::uint32_t rank)> abortLoad = [](std::uint32_t) {};
};

// A worker that registers only what the boss needs of it, answers as the
// script says, and stops when the boss shuts the workers down.
inline void runScriptedWorker(std::unique_ptr<intercom::RpcRegistry> registry, const WorkerScript& script)
{
    using Manager = Worker::SessionManager;
    const std::uint32_t rank = registry->workerIndex();
    std::mutex mutex;
    std::condition_variable stopped;
    bool stop = false;
    registry->registerFunction(
        Manager::closeTraceFunction, [&script, rank](std::uint64_t) { script.closeTrace(rank); });
    registry->registerFunction(Manager::shutdownFunction, [&] {
        {
            std::lock_guard lock(mutex);
            stop = true;
        }
        stopped.notify_all();
    });
    registry->registerFunction(
        Manager::getStatusFunction, [&script, rank](std::uint64_t) { return script.status(rank); });
    registry->registerFunction(
        Manager::abortLoadFunction, [&script, rank](std::uint64_t, std::uint64_t) { script.abortLoad(rank); });
    registry->finalizeCallbacks();
    if (rank == 0) {
        auto announce = registry->getFunction<void(std::uint64_t)>(
            intercom::Channel::UP, intercom::Priority::High, Manager::setWorkerCountFunction);
        announce(0, registry->workerCount());
    }
    {
        std::unique_lock lock(mutex);
        stopped.wait(lock, [&] { return stop; });
    }
    // While the callbacks' locals still live: its destructor serves calls.
    registry.reset();
}

// Asks a running server to stop, from a client of its own.
inline void stopServer()
{
    Client client;
    if (client.connect(2s))
        client.send(request(Ctp::SHUTDOWN, -2));
}

// The internal server's boss with scripted workers; the destructor stops
// the server when the test has not, and waits for the whole tree.
class ScriptedServer {
public:
    ScriptedServer(std::uint32_t workers, WorkerScript script)
        : m_script(std::make_shared<WorkerScript>(std::move(script)))
    {
        m_done = std::async(std::launch::async, [workers, script = m_script] {
            rpctest::runTree(
                workers,
                [](std::unique_ptr<intercom::RpcRegistry> registry) {
                    Boss::SessionManager manager(std::move(registry), Boss::SessionManager::inProcessService);
                    manager.main();
                },
                [script](std::unique_ptr<intercom::RpcRegistry> registry) {
                    runScriptedWorker(std::move(registry), *script);
                },
                60s);
        });
    }
    // A test that failed half-way may not have stopped the server yet.
    ~ScriptedServer()
    {
        if (m_done.valid() && m_done.wait_for(0s) != std::future_status::ready)
            stopServer();
        if (m_done.valid())
            m_done.wait();
    }

    bool finishedWithin(std::chrono::milliseconds limit)
    {
        if (m_done.wait_for(limit) != std::future_status::ready)
            return false;
        m_done.get();
        return true;
    }

private:
    std::shared_ptr<WorkerScript> m_script;
    std::future<void> m_done;
};

// The internal server with real workers, stopped as ScriptedServer is.
class RealServer : public InternalServer {
public:
    using InternalServer::InternalServer;
    ~RealServer()
    {
        if (!m_finished)
            stopServer();
    }
    bool finishedWithin(std::chrono::milliseconds limit)
    {
        m_finished = InternalServer::finishedWithin(limit);
        return m_finished;
    }

private:
    bool m_finished = false;
};

// --- Open and load ------------------------------------------------------

// The client's open request for the trace, definitions only.
inline UniParListC openRequest(const std::string& fileName, std::int32_t queryRef)
{
    UniParListC list = request(Ctp::OPEN_TRACE, queryRef);
    list.insert(Ctp::RequestKey::Payload, Ctp::OpenTrace::ClientRequest { fileName, false });
    return list;
}

// The client's load request: every event of every location.
inline UniParListC loadRequest(std::int32_t queryRef)
{
    Ctp::LoadEvents::ClientRequest everything;
    everything.locationSelection = serialization::fullSet<int>();
    UniParListC list = request(Ctp::LOAD_EVENTS, queryRef);
    list.insert(Ctp::RequestKey::Payload, everything);
    return list;
}

// --- Trace fixture -------------------------------------------------------

// An OTF2 archive of a few processes with many calls each, written once per
// test program into a temporary directory; its anchor file.
inline const std::string& bigTrace()
{
    // Removed with the archive when the program ends.
    static const testsupport::TempDir dir;
    static const std::string anchor = writeCallsArchive(dir.path(), 4, 40000);
    return anchor;
}

// --- Replies -------------------------------------------------------------

// The reply payload (key 0x20001) as a decoded msgpack object kept alive by
// the handle.
struct Payload {
    msgpack::object_handle handle;
    const msgpack::object& object() const { return handle.get(); }
};

inline std::optional<Payload> payloadOf(const UniParListC& reply)
{
    const MsgPack* value = servertest::valueAt(reply, Ctp::ReplyKey::Payload);
    if (!value)
        return std::nullopt;
    std::vector<char> bytes;
    value->packObject(bytes);
    return Payload { msgpack::unpack(bytes.data(), bytes.size()) };
}

// The map's keys in their order, and the values by key.
inline std::vector<std::string> mapKeys(const msgpack::object& map)
{
    std::vector<std::string> keys;
    for (std::uint32_t i = 0; i < map.via.map.size; ++i)
        keys.push_back(map.via.map.ptr[i].key.as<std::string>());
    return keys;
}

inline const msgpack::object* mapValue(const msgpack::object& map, const std::string& key)
{
    for (std::uint32_t i = 0; i < map.via.map.size; ++i) {
        if (map.via.map.ptr[i].key.as<std::string>() == key)
            return &map.via.map.ptr[i].val;
    }
    return nullptr;
}

// Waits for the reply with that query reference; the other replies that
// came meanwhile are appended to others.
inline std::optional<UniParListC> replyTo(Client& client, std::int32_t queryRef,
    std::vector<UniParListC>* others = nullptr, std::chrono::milliseconds limit = 10s)
{
    const auto deadline = Clock::now() + limit;
    while (Clock::now() < deadline) {
        std::optional<UniParListC> reply = client.receive(50ms);
        if (!reply)
            continue;
        if (intAt(*reply, Ctp::ReplyKey::QueryReference) == queryRef)
            return reply;
        if (others)
            others->push_back(std::move(*reply));
    }
    return std::nullopt;
}

// Sends shutdown and waits until the client sees the server side go;
// lists that still arrive are dropped.
inline bool shutDown(Client& client, std::chrono::milliseconds limit = 5s)
{
    if (client.send(request(Ctp::SHUTDOWN, 9999)) != ServiceApiC::Success)
        return false;
    const auto deadline = Clock::now() + limit;
    while (Clock::now() < deadline) {
        if (!client.receive(50ms) && client.closedWithin(1ms))
            return true;
    }
    return false;
}

} // namespace controltest
