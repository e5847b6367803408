#include "serialization/ZonePool.h"

ZonePool& ZonePool::instance()
{
    // Never destroyed: values held by other static objects may be destroyed
    // after this function's statics would be.
    static ZonePool* const pool = new ZonePool();
    return *pool;
}

std::unique_ptr<msgpack::zone> ZonePool::take()
{
    {
        std::lock_guard lock(m_mutex);
        if (!m_zones.empty()) {
            std::unique_ptr<msgpack::zone> zone = std::move(m_zones.back());
            m_zones.pop_back();
            return zone;
        }
    }
    return std::make_unique<msgpack::zone>(firstChunkSize);
}

void ZonePool::giveBack(std::unique_ptr<msgpack::zone> zone)
{
    if (!zone)
        return;
    std::lock_guard lock(m_mutex);
    if (m_zones.size() >= maxPooled)
        return; // freed on leaving, outside the pool
    zone->clear();
    m_zones.push_back(std::move(zone));
}

std::size_t ZonePool::size() const
{
    std::lock_guard lock(m_mutex);
    return m_zones.size();
}

void ZonePool::drain()
{
    std::vector<std::unique_ptr<msgpack::zone>> zones;
    {
        std::lock_guard lock(m_mutex);
        zones.swap(m_zones);
    }
}
