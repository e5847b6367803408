#pragma once

// Reading a trace's definitions and loading its events on every worker of a
// tree the way the server does: "worker::session::readContext", then
// "worker::session::loadEvents", so that tests see what the server's load
// does (the reader's result, the exchange, the finishing of the stores).

#include "rpc/RpcRegistry.h"
#include "serialization/LoadEventsRequest.h"
#include "serialization/OpenTraceMessages.h"
#include "worker/session/SessionManager.h"

#include <cstdint>

namespace workertreetest {

// Every location, no function or counter left out, every event class.
inline Ctp::LoadEvents::ClientRequest loadEverything()
{
    Ctp::LoadEvents::ClientRequest request;
    request.locationSelection = serialization::fullSet<int>();
    request.stateFilter = {};
    request.counterFilter = {};
    request.loadMessages = true;
    request.loadIoEvents = true;
    request.loadCollectiveOperations = true;
    return request;
}

// Reads the definitions on every worker; the first worker's reply (a
// collective's merge starts from an empty result).
inline Stp::OpenTrace::ReadContextReply readContextEverywhere(
    intercom::RpcRegistry& boss, std::uint64_t id, bool loadEvents = false)
{
    auto call = boss.getCollective<Stp::OpenTrace::ReadContextReply(std::uint64_t, Stp::OpenTrace::ContextData)>(
        intercom::Channel::DOWN, intercom::Priority::Low, Worker::SessionManager::readContextFunction,
        [](Stp::OpenTrace::ReadContextReply kept, Stp::OpenTrace::ReadContextReply next, unsigned rank) {
            return rank == 0 ? next : kept;
        });
    Stp::OpenTrace::ContextData data;
    data.loadEvents = loadEvents;
    return call(id, data);
}

// The generation of a session's first load, as the boss numbers loads.
inline constexpr std::uint64_t firstLoad = 1;

// Reads the context, then loads with request; a worker's failure is rethrown
// here as the server would see it.
inline Stp::LoadEvents::WorkerReply loadThroughSession(
    intercom::RpcRegistry& boss, std::uint64_t id, const Ctp::LoadEvents::ClientRequest& request = loadEverything())
{
    readContextEverywhere(boss, id);
    auto load = boss.getCollective<Stp::LoadEvents::WorkerReply(
        std::uint64_t, std::uint64_t, Ctp::LoadEvents::ClientRequest)>(intercom::Channel::DOWN, intercom::Priority::Low,
        Worker::SessionManager::loadEventsFunction,
        [](Stp::LoadEvents::WorkerReply kept, Stp::LoadEvents::WorkerReply next, unsigned rank) {
            return rank == 0 ? next : kept;
        });
    return load(id, firstLoad, request);
}

} // namespace workertreetest
