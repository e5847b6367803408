#include "worker/store/OwnerRule.h"

namespace {

constexpr OwnerRule::Id lowestNarrowId = -(OwnerRule::Id { 1 } << 31);
constexpr OwnerRule::Id highestNarrowId = (OwnerRule::Id { 1 } << 32) - 1;

} // namespace

std::uint32_t OwnerRule::jenkinsHash(std::uint32_t a)
{
    a = (a + 0x7ed55d16u) + (a << 12);
    a = (a ^ 0xc761c23cu) ^ (a >> 19);
    a = (a + 0x165667b1u) + (a << 5);
    a = (a + 0xd3a2646cu) ^ (a << 9);
    a = (a + 0xfd7046c5u) + (a << 3);
    a = (a ^ 0xb55a4f09u) ^ (a >> 16);
    return a;
}

std::uint32_t OwnerRule::hashId(Id id)
{
    const auto bits = static_cast<std::uint64_t>(id);
    const auto low = static_cast<std::uint32_t>(bits);
    if (id >= lowestNarrowId && id <= highestNarrowId)
        return jenkinsHash(low);
    return jenkinsHash(low ^ jenkinsHash(static_cast<std::uint32_t>(bits >> 32)));
}

std::uint32_t OwnerRule::scale(std::uint32_t hash, std::uint32_t workerCount)
{
    const double fraction = static_cast<double>(hash) * 2.3283064365386963e-10;
    const auto owner = static_cast<std::uint32_t>(fraction * static_cast<double>(workerCount));
    // hash < 2^32 keeps the product below the count; the guard only covers
    // a count of 0.
    return owner < workerCount ? owner : 0;
}

bool OwnerRule::setKey(Id location, Id key)
{
    const auto [entry, inserted] = m_keys.try_emplace(location, key);
    return inserted || entry->second == key;
}

OwnerRule::Id OwnerRule::keyOf(Id location) const
{
    const auto found = m_keys.find(location);
    return found == m_keys.end() ? location : found->second;
}

std::uint32_t OwnerRule::ownerOf(Id location, std::uint32_t workerCount) const
{
    return scale(hashId(keyOf(location)), workerCount);
}

std::uint64_t OwnerRule::fingerprint() const
{
    std::uint64_t digest = m_keys.size();
    for (const auto& [location, key] : m_keys) {
        const std::uint64_t pair = (std::uint64_t { hashId(location) } << 32) | hashId(key ^ location);
        // Summed, so that the iteration order does not matter.
        digest += pair * 0x9e3779b97f4a7c15ull;
    }
    return digest;
}
