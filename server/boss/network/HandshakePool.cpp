#include "boss/network/HandshakePool.h"

#include "boss/network/ConnectionSocket.h"

HandshakePool::HandshakePool(AuthThrottle* throttle)
    : HandshakePool(throttle, Settings {})
{
}

HandshakePool::HandshakePool(AuthThrottle* throttle, Settings settings, Report report)
    : m_throttle(throttle)
    , m_settings(settings)
    , m_report(std::move(report))
{
}

HandshakePool::~HandshakePool()
{
    std::lock_guard lock(m_mutex);
    // The sockets stay alive until their threads are joined, so shutting
    // them down here cannot hit a reused descriptor.
    for (const auto& task : m_tasks)
        task->connection->shutdown();
    for (const auto& task : m_tasks)
        task->thread.join();
}

bool HandshakePool::start(std::unique_ptr<ConnectionSocket> connection)
{
    std::lock_guard lock(m_mutex);
    reap();
    if (m_tasks.size() >= m_settings.maxPending)
        return false;
    auto task = std::make_unique<Task>();
    task->connection = std::move(connection);
    Task* running = task.get();
    const auto deadline = CrHandshake::Clock::now() + m_settings.timeout;
    running->thread = std::thread([this, running, deadline] {
        running->outcome = CrHandshake::serve(*running->connection, deadline, m_throttle);
        if (m_report)
            m_report(*running->connection, running->outcome);
        running->done = true;
    });
    m_tasks.push_back(std::move(task));
    return true;
}

std::unique_ptr<ConnectionSocket> HandshakePool::takeAuthenticated()
{
    std::lock_guard lock(m_mutex);
    reap();
    if (m_authenticated.empty())
        return nullptr;
    std::unique_ptr<ConnectionSocket> connection = std::move(m_authenticated.front());
    m_authenticated.pop_front();
    return connection;
}

std::size_t HandshakePool::pending() const
{
    std::lock_guard lock(m_mutex);
    std::size_t running = 0;
    for (const auto& task : m_tasks)
        running += task->done ? 0 : 1;
    return running;
}

void HandshakePool::reap()
{
    for (auto at = m_tasks.begin(); at != m_tasks.end();) {
        Task& task = **at;
        if (!task.done) {
            ++at;
            continue;
        }
        task.thread.join();
        if (task.outcome == CrHandshake::Outcome::Accepted)
            m_authenticated.push_back(std::move(task.connection));
        at = m_tasks.erase(at);
    }
}
