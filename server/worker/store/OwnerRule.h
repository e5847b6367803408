#pragma once

#include <cstddef>
#include <cstdint>
#include <unordered_map>

// Which worker owns a location. A location may be given a key (its location
// group, or for a GPU stream the key of the location it belongs with); the
// key, or the location itself when it has none, is hashed with Robert
// Jenkins' 32-bit integer hash and scaled to the worker count. All locations
// of one key therefore share their owner.
//
// The answer is a pure function of the key table and the worker count, so
// every worker must fill the table identically from the trace's definitions
// before anything asks. Keys live in a name space of their own (a group id
// may equal some location id): a lookup is one step, a key is never looked
// up again, so a caller that keys a location by another location passes
// that location's keyOf().
class OwnerRule {
public:
    // Trace-store ids are 32-bit; wider ids (a reader's raw location
    // references) are accepted too.
    using Id = std::int64_t;

    // Robert Jenkins' 32-bit integer hash, modulo 2^32.
    static std::uint32_t jenkinsHash(std::uint32_t a);
    // The hash of an id: an id in [-2^31, 2^32) is hashed as its low 32
    // bits (-1 as 0xffffffff); a wider id folds its high word in first, so
    // that ids that differ only above bit 31 spread too.
    static std::uint32_t hashId(Id id);
    // hash * 2^-32 * workerCount, truncated: always below workerCount (0 for
    // a count of 0 or 1).
    static std::uint32_t scale(std::uint32_t hash, std::uint32_t workerCount);

    // Gives location the key. A location keeps its first key: giving it
    // another returns false and changes nothing.
    bool setKey(Id location, Id key);

    // The id a location is hashed as: its key, or itself.
    Id keyOf(Id location) const;
    std::uint32_t ownerOf(Id location, std::uint32_t workerCount) const;

    std::size_t size() const { return m_keys.size(); }
    const std::unordered_map<Id, Id>& keys() const { return m_keys; }
    // An order-independent digest of the table: equal on workers that filled
    // it identically.
    std::uint64_t fingerprint() const;

private:
    std::unordered_map<Id, Id> m_keys;
};
