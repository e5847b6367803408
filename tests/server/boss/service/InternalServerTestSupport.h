#pragma once

// The internal server as the desktop program runs it: a boss with its
// session manager and N workers, each a Worker::SessionManager, joined by the
// real in-process RPC; and an in-process client that talks to the boss
// through the in-process front end.

#include "server/rpc/RpcTestSupport.h"
#include "support/ThreadWatch.h"

#include "boss/service/ServiceApiThreadsC.h"
#include "boss/service/SessionManager.h"

#include "rpc/RpcRegistry.h"
#include "serialization/Envelope.h"
#include "serialization/UniParListC.h"
#include "worker/session/SessionManager.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <exception>
#include <functional>
#include <future>
#include <memory>
#include <optional>
#include <string>
#include <thread>

namespace servertest {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

// Runs the server on a thread of its own; the destructor waits for it.
class InternalServer {
public:
    explicit InternalServer(std::uint32_t workers, Boss::SessionLimits limits = {},
        Worker::SessionManager::Registrations workerFunctions = {})
    {
        m_done = std::async(std::launch::async, [workers, limits, workerFunctions = std::move(workerFunctions)] {
            rpctest::runTree(
                workers,
                [limits](std::unique_ptr<intercom::RpcRegistry> registry) {
                    const Boss::SessionLimits defaults;
                    if (limits.maxSessions == defaults.maxSessions
                        && limits.maxQueuedRequests == defaults.maxQueuedRequests) {
                        // The entry the desktop program runs.
                        Boss::internalServerThreadMain(std::move(registry));
                        return;
                    }
                    Boss::SessionManager manager(std::move(registry), Boss::SessionManager::inProcessService, limits);
                    manager.main();
                },
                [workerFunctions](std::unique_ptr<intercom::RpcRegistry> registry) {
                    Worker::SessionManager manager(std::move(registry), 64, workerFunctions);
                    manager.waitForShutdown();
                },
                60s);
        });
    }
    ~InternalServer()
    {
        if (m_done.valid())
            m_done.wait();
    }

    // Whether the whole tree ended within limit; rethrows its error.
    bool finishedWithin(std::chrono::milliseconds limit)
    {
        if (m_done.wait_for(limit) != std::future_status::ready)
            return false;
        m_done.get();
        return true;
    }

private:
    std::future<void> m_done;
};

// The client end of the in-process front end.
class Client {
public:
    // Connects within limit (the server may still be starting).
    bool connect(std::chrono::milliseconds limit = 5s)
    {
        const auto deadline = Clock::now() + limit;
        while (Clock::now() < deadline) {
            if (m_api->connect(50.0) == ServiceApiC::Success)
                return true;
        }
        return false;
    }

    ServiceApiC::Result send(const UniParListC& list) { return m_api->send(list); }

    // The next list, or nothing within limit (or when the server is gone).
    std::optional<UniParListC> receive(std::chrono::milliseconds limit = 5s)
    {
        const auto deadline = Clock::now() + limit;
        UniParListC list;
        do {
            const ServiceApiC::Result result = m_api->receive(list);
            if (result == ServiceApiC::Success)
                return list;
            if (result == ServiceApiC::Failure)
                return std::nullopt;
        } while (Clock::now() < deadline);
        return std::nullopt;
    }

    // True once the server side has gone and nothing is left to read.
    bool closedWithin(std::chrono::milliseconds limit)
    {
        const auto deadline = Clock::now() + limit;
        UniParListC list;
        while (Clock::now() < deadline) {
            if (m_api->receive(list) == ServiceApiC::Failure)
                return true;
        }
        return false;
    }

    void disconnect() { m_api.reset(); }

private:
    std::unique_ptr<ServiceApiThreadsC> m_api = std::make_unique<ServiceApiThreadsC>();
};

inline UniParListC request(std::uint32_t command, std::int32_t queryRef)
{
    UniParListC list;
    list.insert(Ctp::RequestKey::Command, command);
    list.insert(Ctp::RequestKey::QueryReference, queryRef);
    return list;
}

inline const MsgPack* valueAt(const UniParListC& list, std::int32_t key)
{
    const auto found = list.entries().find(key);
    return found == list.entries().end() ? nullptr : found->second.get();
}

inline std::optional<std::int64_t> intAt(const UniParListC& list, std::int32_t key)
{
    const MsgPack* value = valueAt(list, key);
    if (!value)
        return std::nullopt;
    return value->as<std::int64_t>();
}

inline std::string textAt(const UniParListC& list, std::int32_t key)
{
    const MsgPack* value = valueAt(list, key);
    return value ? value->as<std::string>() : std::string();
}

inline bool isError(const UniParListC& reply)
{
    return intAt(reply, Ctp::ReplyKey::Status) == 1;
}

} // namespace servertest
