#include "formats/Otf2PendingIo.h"

#include <algorithm>
#include <utility>

void Otf2PendingIo::begin(const Key& key, Operation operation)
{
    m_operations.try_emplace(key, std::move(operation));
}

std::optional<Otf2PendingIo::Operation> Otf2PendingIo::take(const Key& key)
{
    auto pending = m_operations.find(key);
    if (pending == m_operations.end())
        return std::nullopt;
    Operation operation = std::move(pending->second);
    m_operations.erase(pending);
    return operation;
}

std::vector<Otf2PendingIo::Key> Otf2PendingIo::keysOfHandles(const std::function<bool(std::uint32_t)>& test) const
{
    std::vector<Key> keys;
    for (const auto& [key, operation] : m_operations)
        if (test(key.handle))
            keys.push_back(key);
    std::sort(keys.begin(), keys.end(), [](const Key& a, const Key& b) {
        return std::pair(a.handle, a.matchingId) < std::pair(b.handle, b.matchingId);
    });
    return keys;
}
