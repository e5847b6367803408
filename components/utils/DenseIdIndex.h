#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <unordered_map>
#include <utility>
#include <vector>

// The position of each of a set of 32-bit ids, for look-ups once per event.
// Trace ids are mostly small and dense: those go into a flat table, whose
// size stays within a few times the number of ids; a stray large or negative
// id goes into a hash map and never sizes the table.
class DenseIdIndex {
public:
    std::optional<std::uint32_t> find(std::int32_t id) const
    {
        if (id >= 0 && static_cast<std::size_t>(id) < m_dense.size()) {
            const std::uint32_t value = m_dense[static_cast<std::size_t>(id)];
            if (value != absent)
                return value;
        }
        if (m_sparse.empty())
            return std::nullopt;
        return findSparse(id);
    }
    bool contains(std::int32_t id) const { return find(id).has_value(); }
    // Throws std::out_of_range for an id without a position.
    std::uint32_t at(std::int32_t id) const;

    // Gives id the position unless it has one: its position and whether it
    // was added. A position must be below 2^32 - 1.
    std::pair<std::uint32_t, bool> tryEmplace(std::int32_t id, std::uint32_t position);

    std::size_t size() const { return m_size; }

private:
    static constexpr std::uint32_t absent = ~std::uint32_t { 0 };

    std::optional<std::uint32_t> findSparse(std::int32_t id) const;

    std::vector<std::uint32_t> m_dense;
    std::unordered_map<std::int32_t, std::uint32_t> m_sparse;
    std::size_t m_size = 0;
};
