#pragma once

#include "rpc/AtomicQueue.h"
#include "rpc/Interface.h"

#include <barrier>
#include <cstddef>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <thread>
#include <vector>

namespace network {

// The transport for ranks that are threads of one process: a message is moved
// into an in-memory queue of the destination rank.
class SharedMemory : public Interface {
public:
    using Queue = utils::AtomicQueue<Message>;

    // Every split waits for rankCount callers.
    explicit SharedMemory(std::size_t rankCount);
    ~SharedMemory() override;

    // The calling thread's world communicator; null before attachThread.
    Communicator* communicator() override;
    // Collective: exactly rankCount threads call it, each the same number of
    // times. Keys within one colour must be distinct.
    std::unique_ptr<Communicator> split(int colour, unsigned key) override;
    // Called once by each rank thread before anything else: gives the thread
    // the next global rank and its world communicator.
    void attachThread();

    std::size_t rankCount() const { return m_rankCount; }

    // The endpoints of one new group of size members, member k at index k,
    // made without a rendezvous (for tools and tests).
    static std::vector<std::unique_ptr<Communicator>> createGroup(std::uint32_t size);

    // The colour of the world communicator's split.
    static constexpr int worldColour = 1004224001;

private:
    struct Group {
        std::set<unsigned> keys;
        std::vector<std::shared_ptr<Queue>> queues;
    };

    std::size_t m_rankCount;
    std::map<std::thread::id, unsigned> m_threadRanks;
    std::mutex m_mutex;
    std::barrier<> m_barrier;
    std::map<int, Group> m_groups;
};

} // namespace network
