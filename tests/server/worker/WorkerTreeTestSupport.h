#pragma once

// A boss and N workers in one process, connected by the in-process RPC, each
// worker a SessionManager with the test's own functions registered.

#include "server/rpc/RpcTestSupport.h"

#include "rpc/RpcRegistry.h"
#include "worker/session/SessionManager.h"
#include "worker/session/WorkerSession.h"
#include "worker/store/ThumbnailTypes.h"

#include <chrono>
#include <cstdint>
#include <exception>
#include <functional>
#include <memory>
#include <utility>

namespace workertreetest {

// What the boss answers when the workers call up to it.
struct BossCallbacks {
    // The worker count the session manager announces; ignored when empty.
    std::function<void(std::uint64_t count)> workerCount;
    // A session's thumbnails; ignored when empty.
    std::function<void(std::uint64_t id, Ctp::Thumbnail::Thumbnails thumbnails)> thumbnails;
};

// Runs body on the boss of a tree with the given number of workers and shuts
// the workers down afterwards, whatever body did; body's error is rethrown.
// A tree that has not finished within limit ends the process.
inline void runSessionTree(std::uint32_t workers, const Worker::SessionManager::Registrations& registerFunctions,
    const std::function<void(intercom::RpcRegistry&)>& body, const BossCallbacks& callbacks = {},
    std::chrono::seconds limit = std::chrono::seconds(120))
{
    std::exception_ptr bossError;
    rpctest::runTree(
        workers,
        [&](std::unique_ptr<intercom::RpcRegistry> registry) {
            registry->registerFunction(
                Worker::SessionManager::setWorkerCountFunction, [&callbacks](std::uint64_t count) {
                    if (callbacks.workerCount)
                        callbacks.workerCount(count);
                });
            // Always answered, as the boss does: the first worker sends them
            // whenever it reads a context.
            registry->registerFunction(Worker::Session::setThumbnailsFunction,
                [&callbacks](std::uint64_t id, Ctp::Thumbnail::Thumbnails thumbnails) {
                    if (callbacks.thumbnails)
                        callbacks.thumbnails(id, std::move(thumbnails));
                });
            registry->finalizeCallbacks();
            try {
                body(*registry);
            } catch (...) {
                bossError = std::current_exception();
            }
            registry->getCollective<void()>(
                intercom::Channel::DOWN, intercom::Priority::High, Worker::SessionManager::shutdownFunction)();
        },
        [&registerFunctions](std::unique_ptr<intercom::RpcRegistry> registry) {
            Worker::SessionManager manager(std::move(registry), 64, registerFunctions);
            manager.waitForShutdown();
        },
        limit);
    if (bossError)
        std::rethrow_exception(bossError);
}

} // namespace workertreetest
