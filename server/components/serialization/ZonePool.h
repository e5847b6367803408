#pragma once

#include <msgpack/zone.hpp>

#include <cstddef>
#include <memory>
#include <mutex>
#include <vector>

// The process-wide stack of cleared msgpack zones that values draw their
// memory from, so that short-lived values do not allocate and free an arena
// each time. Safe to use from any thread.
class ZonePool {
public:
    static constexpr std::size_t maxPooled = 25;
    static constexpr std::size_t firstChunkSize = 65'536;

    static ZonePool& instance();

    // The most recently returned zone, or a new one with a 64 KiB first chunk.
    std::unique_ptr<msgpack::zone> take();

    // Clears the zone (its finalizers run, all chunks but the oldest are freed)
    // and keeps it, or frees it when the pool is full.
    void giveBack(std::unique_ptr<msgpack::zone> zone);

    std::size_t size() const;

    // Frees every pooled zone.
    void drain();

private:
    ZonePool() = default;

    mutable std::mutex m_mutex;
    std::vector<std::unique_ptr<msgpack::zone>> m_zones;
};
