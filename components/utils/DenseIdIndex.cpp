#include "DenseIdIndex.h"

#include <algorithm>
#include <stdexcept>

namespace {

// The flat table may hold this many slots per id, beyond a small start.
constexpr std::size_t slotsPerId = 4;
constexpr std::size_t initialSlots = 1024;

} // namespace

std::optional<std::uint32_t> DenseIdIndex::findSparse(std::int32_t id) const
{
    const auto found = m_sparse.find(id);
    if (found == m_sparse.end())
        return std::nullopt;
    return found->second;
}

std::uint32_t DenseIdIndex::at(std::int32_t id) const
{
    if (const std::optional<std::uint32_t> position = find(id))
        return *position;
    // The hash map's words, which callers have passed on so far.
    throw std::out_of_range("unordered_map::at");
}

std::pair<std::uint32_t, bool> DenseIdIndex::tryEmplace(std::int32_t id, std::uint32_t position)
{
    if (const std::optional<std::uint32_t> known = find(id))
        return { *known, false };
    ++m_size;
    const std::size_t limit = std::max(initialSlots, slotsPerId * m_size);
    if (id >= 0 && static_cast<std::size_t>(id) < limit) {
        const auto slot = static_cast<std::size_t>(id);
        if (slot >= m_dense.size())
            m_dense.resize(std::min(limit, std::max(slot + 1, 2 * m_dense.size())), absent);
        m_dense[slot] = position;
    } else {
        m_sparse.emplace(id, position);
    }
    return { position, true };
}
