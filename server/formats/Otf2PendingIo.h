#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <unordered_map>
#include <vector>

// The I/O operations one location has begun and not yet completed or
// cancelled, under their handle and matching id.
class Otf2PendingIo {
public:
    struct Key {
        std::uint32_t handle = 0;
        std::uint64_t matchingId = 0;
        friend bool operator==(const Key&, const Key&) = default;
    };
    struct Operation {
        double beginTime = 0.0;
        std::int32_t operation = -1;
        std::vector<std::int32_t> operationFlagIds;
        std::uint64_t bytesRequested = 0;
        std::unordered_map<std::int32_t, double> attributes;
    };

    // A second begin of a pending key is dropped; the first one stays.
    void begin(const Key& key, Operation operation);
    bool contains(const Key& key) const { return m_operations.count(key) != 0; }
    // The operation under key, no longer pending; empty when there is none.
    std::optional<Operation> take(const Key& key);
    // The keys of the pending operations whose handle passes the test, in
    // (handle, matching id) order.
    std::vector<Key> keysOfHandles(const std::function<bool(std::uint32_t handle)>& test) const;
    std::size_t size() const { return m_operations.size(); }

private:
    struct KeyHash {
        std::size_t operator()(const Key& key) const noexcept
        {
            return static_cast<std::size_t>((key.matchingId << 1) ^ std::uint64_t { key.handle });
        }
    };
    std::unordered_map<Key, Operation, KeyHash> m_operations;
};
