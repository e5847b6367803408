#include "rpc/SharedMemory.h"

#include <algorithm>
#include <stdexcept>
#include <utility>

namespace network {

namespace {

class SharedMemoryCommunicator : public Communicator {
public:
    SharedMemoryCommunicator(std::uint32_t rank, std::vector<std::shared_ptr<SharedMemory::Queue>> queues)
        : m_rank(rank)
        , m_queues(std::move(queues))
    {
    }

    std::unique_ptr<Communicator> clone() const override
    {
        return std::make_unique<SharedMemoryCommunicator>(m_rank, m_queues);
    }

    std::uint32_t size() const override { return static_cast<std::uint32_t>(m_queues.size()); }
    std::uint32_t rank() const override { return m_rank; }
    bool isRoot() const override { return m_rank == 0; }

    void send(std::size_t destination, UniParListC&& list) override
    {
        m_queues.at(destination)->push(Message { m_rank, std::move(list) });
    }

    std::optional<Message> receive(const std::chrono::milliseconds& timeout) override
    {
        return m_queues.at(m_rank)->pop(timeout);
    }

    void broadcast(UniParListC&& list) override
    {
        const std::size_t n = m_queues.size();
        if (n <= 1)
            return;
        // Copies for all but one member; the last delivery takes the list itself.
        for (std::size_t i = 2; i < n; ++i)
            m_queues.at((m_rank + i) % n)->push(Message { m_rank, UniParListC(list) });
        m_queues.at((m_rank + 1) % n)->push(Message { m_rank, std::move(list) });
    }

    bool setArrivalSignal(std::shared_ptr<utils::ArrivalSignal> signal) override
    {
        m_queues.at(m_rank)->setArrivalSignal(std::move(signal));
        return true;
    }

private:
    std::uint32_t m_rank;
    std::vector<std::shared_ptr<SharedMemory::Queue>> m_queues;
};

// Each rank thread's communicator of all ranks, gone when the thread ends.
thread_local std::unique_ptr<Communicator> worldCommunicator;

} // namespace

SharedMemory::SharedMemory(std::size_t rankCount)
    : m_rankCount(rankCount)
    , m_barrier(static_cast<std::ptrdiff_t>(std::max<std::size_t>(rankCount, 1)))
{
}

SharedMemory::~SharedMemory() = default;

Communicator* SharedMemory::communicator()
{
    return worldCommunicator.get();
}

std::unique_ptr<Communicator> SharedMemory::split(int colour, unsigned key)
{
    // Three rendezvous: every caller has arrived; every caller has entered its
    // group; every caller has built its communicator, so the groups can go.
    m_barrier.arrive_and_wait();
    if (colour != -1) {
        std::lock_guard lock(m_mutex);
        Group& group = m_groups[colour];
        group.keys.insert(key);
        group.queues.push_back(std::make_shared<Queue>());
    }
    m_barrier.arrive_and_wait();
    std::unique_ptr<Communicator> result;
    if (colour != -1) {
        std::lock_guard lock(m_mutex);
        const Group& group = m_groups.at(colour);
        const auto rank = static_cast<std::uint32_t>(std::distance(group.keys.begin(), group.keys.lower_bound(key)));
        result = std::make_unique<SharedMemoryCommunicator>(rank, group.queues);
    }
    m_barrier.arrive_and_wait();
    if (key == 0) {
        std::lock_guard lock(m_mutex);
        m_groups.clear();
    }
    return result;
}

void SharedMemory::attachThread()
{
    unsigned rank = 0;
    {
        std::lock_guard lock(m_mutex);
        auto [it, inserted]
            = m_threadRanks.emplace(std::this_thread::get_id(), static_cast<unsigned>(m_threadRanks.size()));
        rank = it->second;
    }
    worldCommunicator = split(worldColour, rank);
}

std::vector<std::unique_ptr<Communicator>> SharedMemory::createGroup(std::uint32_t size)
{
    std::vector<std::shared_ptr<Queue>> queues;
    for (std::uint32_t i = 0; i < size; ++i)
        queues.push_back(std::make_shared<Queue>());
    std::vector<std::unique_ptr<Communicator>> members;
    for (std::uint32_t i = 0; i < size; ++i)
        members.push_back(std::make_unique<SharedMemoryCommunicator>(i, queues));
    return members;
}

} // namespace network
