#include "rpc/IntercomSharedMemory.h"

#include "rpc/RpcRegistry.h"

#include <condition_variable>
#include <exception>
#include <mutex>
#include <numeric>
#include <thread>

namespace intercom {

namespace {

std::size_t totalRanks(const std::vector<TreeLayer>& layers)
{
    return std::accumulate(layers.begin(), layers.end(), std::size_t { 0 },
        [](std::size_t sum, const TreeLayer& layer) { return sum + layer.size; });
}

// Holds every rank thread back until all have been started, so that a thread
// that cannot be started leaves none of the others waiting at a rendezvous.
class StartGate {
public:
    // True when the ranks may run.
    bool wait()
    {
        std::unique_lock lock(m_mutex);
        m_condition.wait(lock, [&] { return m_open; });
        return !m_cancelled;
    }

    void open(bool cancelled)
    {
        {
            std::lock_guard lock(m_mutex);
            m_open = true;
            m_cancelled = cancelled;
        }
        m_condition.notify_all();
    }

private:
    std::mutex m_mutex;
    std::condition_variable m_condition;
    bool m_open = false;
    bool m_cancelled = false;
};

} // namespace

IntercomSharedMemory::IntercomSharedMemory(const std::vector<TreeLayer>& layers)
    : Intercom(std::vector<TreeLayer>(layers), std::make_unique<network::SharedMemory>(totalRanks(layers)))
    , m_sharedMemory(static_cast<network::SharedMemory*>(&interface()))
{
}

IntercomSharedMemory::~IntercomSharedMemory() = default;

void IntercomSharedMemory::run()
{
    const std::size_t total = totalRanks(layers());
    if (total == 0)
        return;

    StartGate gate;
    std::vector<std::exception_ptr> errors(total);
    std::vector<std::thread> threads;
    threads.reserve(total);
    try {
        for (std::size_t i = 0; i < total; ++i) {
            threads.emplace_back([this, &gate, &error = errors[i]] {
                if (!gate.wait())
                    return;
                try {
                    m_sharedMemory->attachThread();
                    runRank();
                } catch (...) {
                    error = std::current_exception();
                }
            });
        }
    } catch (...) {
        gate.open(true);
        for (std::thread& thread : threads)
            thread.join();
        throw;
    }
    gate.open(false);
    for (std::thread& thread : threads)
        thread.join();
    for (const std::exception_ptr& error : errors) {
        if (error)
            std::rethrow_exception(error);
    }
}

} // namespace intercom
