#pragma once

#include "utils/Types.h"

#include <QMetaType>

class QByteArray;

#include <algorithm>
#include <cstdint>
#include <functional>
#include <limits>
#include <optional>
#include <span>
#include <stdexcept>
#include <type_traits>
#include <utility>
#include <vector>

// A set of integer ids held as sorted closed ranges, so that every id, every
// id but a few, or long runs of neighbouring ids take a handful of numbers.
//
// Normal form, kept by every constructor and operation (equality relies on
// it): first <= last in each range, ranges ascending, and at least one id
// between consecutive ranges (they neither overlap nor touch).
template <typename T> class CompressedSet {
    static_assert(std::is_same_v<T, int> || std::is_same_v<T, location_t>, "CompressedSet holds int or location_t ids");

public:
    using value_type = T;

    struct Range {
        T first;
        T last;

        friend bool operator==(const Range&, const Range&) = default;
    };

    static constexpr T minimum = std::numeric_limits<T>::min();
    static constexpr T maximum = std::numeric_limits<T>::max();

    // expand() refuses more members than this (or than the range count, if
    // that is larger) before allocating anything.
    static constexpr std::uint64_t expandLimit = 1'000'000'000;

    CompressedSet() = default;
    CompressedSet(const CompressedSet&) = default;
    CompressedSet& operator=(const CompressedSet&) = default;
    CompressedSet(CompressedSet&& other) noexcept
        : m_ranges(std::move(other.m_ranges))
    {
        other.m_ranges.clear();
    }
    CompressedSet& operator=(CompressedSet&& other) noexcept
    {
        if (this != &other) {
            m_ranges = std::move(other.m_ranges);
            other.m_ranges.clear();
        }
        return *this;
    }
    ~CompressedSet() = default;

    // The two built-in bound lists: no ids, and every id of the domain.
    static const std::vector<T>& emptyTupleList()
    {
        static const std::vector<T> list;
        return list;
    }
    static const std::vector<T>& fullTupleList()
    {
        static const std::vector<T> list { minimum, maximum };
        return list;
    }

    // Builds a set from the flat bounds [first0, last0, first1, last1, ...].
    // The list must be non-decreasing; overlapping or touching pairs join.
    static CompressedSet fromTupleList(const std::vector<T>& list)
    {
        if (list.size() % 2 != 0)
            throw std::invalid_argument("Expected a list of even size because it contains pairs!");
        if (!std::is_sorted(list.begin(), list.end()))
            throw std::invalid_argument("Tuple list must be sorted and non-overlapping!");
        CompressedSet set;
        set.m_ranges.reserve(list.size() / 2);
        for (std::size_t i = 0; i < list.size(); i += 2)
            appendJoined(set.m_ranges, Range { list[i], list[i + 1] });
        return set;
    }

    // Builds a set from ranges received from a peer. Ranges must be sorted,
    // not reversed and not overlapping; touching ranges are joined.
    static CompressedSet fromRanges(std::vector<Range> ranges)
    {
        std::size_t kept = 0;
        for (std::size_t i = 0; i < ranges.size(); ++i) {
            const Range r = ranges[i];
            if (r.first > r.last)
                throw std::invalid_argument("Range must not end before it starts!");
            if (kept > 0) {
                Range& previous = ranges[kept - 1];
                if (r.first <= previous.last)
                    throw std::invalid_argument("Ranges must be sorted and non-overlapping!");
                // previous.last < r.first, so previous.last + 1 cannot overflow.
                if (r.first == previous.last + 1) {
                    previous.last = r.last;
                    continue;
                }
            }
            ranges[kept++] = r;
        }
        ranges.resize(kept);
        CompressedSet set;
        set.m_ranges = std::move(ranges);
        return set;
    }

    // Builds a set from ids in any order, with repetitions. Callers move
    // their vector in.
    static CompressedSet fromValues(std::vector<T> values)
    {
        std::sort(values.begin(), values.end());
        values.erase(std::unique(values.begin(), values.end()), values.end());
        std::vector<T> bounds;
        std::size_t i = 0;
        while (i < values.size()) {
            std::size_t j = i;
            while (j + 1 < values.size() && values[j + 1] == values[j] + 1)
                ++j;
            bounds.push_back(values[i]);
            bounds.push_back(values[j]);
            i = j + 1;
        }
        values.clear();
        return fromTupleList(bounds);
    }

    static CompressedSet full() { return fromTupleList(fullTupleList()); }

    // An id set as older settings stored it: a data stream of 32-bit ints
    // (count, then the flat bound list of fromTupleList). Bytes that end
    // early give the empty set; a bound list fromTupleList refuses throws.
    static CompressedSet fromByteArray(const QByteArray& bytes) requires std::is_same_v<T, int>;

    std::vector<T> toTupleList() const
    {
        std::vector<T> list;
        list.reserve(m_ranges.size() * 2);
        for (const Range& r : m_ranges) {
            list.push_back(r.first);
            list.push_back(r.last);
        }
        return list;
    }

    const std::vector<Range>& ranges() const { return m_ranges; }

    bool isEmpty() const { return m_ranges.empty(); }

    bool contains(T value) const
    {
        const auto it = std::partition_point(
            m_ranges.begin(), m_ranges.end(), [value](const Range& r) { return r.last < value; });
        return it != m_ranges.end() && it->first <= value;
    }

    // Number of members; saturates at the largest 64-bit count, so the full
    // location_t set (2^64 ids) reports 2^64 - 1, never 0.
    std::uint64_t size() const
    {
        constexpr std::uint64_t saturated = std::numeric_limits<std::uint64_t>::max();
        std::uint64_t total = 0;
        for (const Range& r : m_ranges) {
            if (r.first > r.last)
                continue;
            const std::uint64_t span = width(r);
            if (span == saturated)
                return saturated;
            const std::uint64_t count = span + 1;
            if (total > saturated - count)
                return saturated;
            total += count;
        }
        return total;
    }

    T first() const
    {
        if (m_ranges.empty())
            throw std::out_of_range("Cannot return first element of empty set!");
        return m_ranges.front().first;
    }

    T last() const
    {
        if (m_ranges.empty())
            throw std::out_of_range("Cannot return last element of empty set!");
        return m_ranges.back().last;
    }

    // Every member in ascending order. Refuses huge sets before allocating.
    std::vector<T> expand() const
    {
        const std::uint64_t count = size();
        const std::uint64_t limit = std::max<std::uint64_t>(expandLimit, m_ranges.size());
        if (count > limit)
            throw std::runtime_error("Will not expand potentially huge range to avoid memory exhaustion!");
        std::vector<T> values;
        values.reserve(static_cast<std::size_t>(count));
        for (const Range& r : m_ranges) {
            for (T v = r.first;; ++v) {
                values.push_back(v);
                if (v == r.last)
                    break;
            }
        }
        return values;
    }

    friend bool operator==(const CompressedSet&, const CompressedSet&) = default;

    // Smaller sets first; equal sizes compare their members in ascending
    // order. Walks the ranges rather than expanding them, so it never
    // allocates and never throws.
    friend bool operator<(const CompressedSet& a, const CompressedSet& b)
    {
        const std::uint64_t sizeA = a.size();
        const std::uint64_t sizeB = b.size();
        if (sizeA != sizeB)
            return sizeA < sizeB;
        std::size_t i = 0;
        std::size_t j = 0;
        T va = a.m_ranges.empty() ? T {} : a.m_ranges.front().first;
        T vb = b.m_ranges.empty() ? T {} : b.m_ranges.front().first;
        while (i < a.m_ranges.size() && j < b.m_ranges.size()) {
            if (va != vb)
                return va < vb;
            // Equal values stay equal over the shorter remaining run.
            const std::uint64_t restA = width(Range { va, a.m_ranges[i].last });
            const std::uint64_t restB = width(Range { vb, b.m_ranges[j].last });
            const std::uint64_t step = std::min(restA, restB);
            if (step == restA) {
                if (++i < a.m_ranges.size())
                    va = a.m_ranges[i].first;
            } else {
                va = advance(va, step + 1);
            }
            if (step == restB) {
                if (++j < b.m_ranges.size())
                    vb = b.m_ranges[j].first;
            } else {
                vb = advance(vb, step + 1);
            }
        }
        return false;
    }

    void assign(T value)
    {
        m_ranges.clear();
        m_ranges.push_back(Range { value, value });
    }

    void insert(T value)
    {
        const Range run[] = { Range { value, value } };
        insertRun(run);
    }

    void insert(const CompressedSet& other)
    {
        if (&other == this)
            return;
        insertRun(other.m_ranges);
    }

    // Adds a run of ranges, each not reversed, sorted by their first id.
    // Overlapping or touching ranges are joined.
    void insert(std::span<const Range> run)
    {
        for (std::size_t i = 0; i < run.size(); ++i) {
            if (run[i].first > run[i].last)
                throw std::invalid_argument("Range must not end before it starts!");
            if (i > 0 && run[i].first < run[i - 1].first)
                throw std::invalid_argument("Ranges must be sorted!");
        }
        // A run taken from this very set must not move under our feet.
        const std::less<const Range*> before;
        if (!run.empty() && !before(run.data(), m_ranges.data())
            && before(run.data(), m_ranges.data() + m_ranges.size())) {
            const std::vector<Range> copy(run.begin(), run.end());
            insertRun(copy);
            return;
        }
        insertRun(run);
    }

    static CompressedSet unite(const CompressedSet& a, const CompressedSet& b)
    {
        CompressedSet result(a);
        result.insert(b);
        return result;
    }

    CompressedSet complement() const
    {
        const T domainMin = fullTupleList().front();
        const T domainMax = fullTupleList().back();
        if (m_ranges.empty())
            return full();
        CompressedSet result;
        result.m_ranges.reserve(m_ranges.size() + 1);
        if (domainMin < m_ranges.front().first)
            result.m_ranges.push_back(Range { domainMin, static_cast<T>(m_ranges.front().first - 1) });
        for (std::size_t i = 1; i < m_ranges.size(); ++i) {
            const T gapFirst = m_ranges[i - 1].last;
            const T gapLast = m_ranges[i].first;
            // Normal form leaves at least one id between neighbours.
            if (gapFirst < gapLast && width(Range { gapFirst, gapLast }) >= 2)
                result.m_ranges.push_back(Range { static_cast<T>(gapFirst + 1), static_cast<T>(gapLast - 1) });
        }
        if (m_ranges.back().last < domainMax)
            result.m_ranges.push_back(Range { static_cast<T>(m_ranges.back().last + 1), domainMax });
        return result;
    }

    void invert() { *this = complement(); }

    static CompressedSet intersection(const CompressedSet& a, const CompressedSet& b)
    {
        if (const auto single = b.singleId())
            return a.contains(*single) ? singleton(*single) : CompressedSet();
        if (const auto single = a.singleId())
            return b.contains(*single) ? singleton(*single) : CompressedSet();
        // One sweep over both range lists.
        CompressedSet result;
        std::size_t i = 0;
        std::size_t j = 0;
        while (i < a.m_ranges.size() && j < b.m_ranges.size()) {
            const Range& ra = a.m_ranges[i];
            const Range& rb = b.m_ranges[j];
            const T lo = std::max(ra.first, rb.first);
            const T hi = std::min(ra.last, rb.last);
            if (lo <= hi)
                result.m_ranges.push_back(Range { lo, hi });
            if (ra.last < rb.last)
                ++i;
            else
                ++j;
        }
        return result;
    }

    void intersect(const CompressedSet& other) { *this = intersection(*this, other); }

    void difference(const CompressedSet& other)
    {
        if (other.m_ranges.empty() || m_ranges.empty())
            return;
        *this = intersection(*this, other.complement());
    }

private:
    // Ids in r minus one, as an unsigned 64-bit count (r not reversed).
    static std::uint64_t width(const Range& r)
    {
        return static_cast<std::uint64_t>(r.last) - static_cast<std::uint64_t>(r.first);
    }

    static T advance(T value, std::uint64_t by) { return static_cast<T>(static_cast<std::uint64_t>(value) + by); }

    static CompressedSet singleton(T value)
    {
        CompressedSet set;
        set.m_ranges.push_back(Range { value, value });
        return set;
    }

    std::optional<T> singleId() const
    {
        if (m_ranges.size() == 1 && m_ranges.front().first == m_ranges.front().last)
            return m_ranges.front().first;
        return std::nullopt;
    }

    static bool joins(const Range& r, const Range& c)
    {
        // c starts at or after r; it joins when it overlaps r or starts right
        // behind it. No bound is ever computed past the domain maximum.
        return c.first <= r.last || (r.last != maximum && c.first == r.last + 1);
    }

    // Appends c, joining it into the last range when they overlap or touch.
    // c must not start before the last range does.
    static void appendJoined(std::vector<Range>& ranges, const Range& c)
    {
        if (!ranges.empty() && joins(ranges.back(), c)) {
            ranges.back().last = std::max(ranges.back().last, c.last);
            return;
        }
        ranges.push_back(c);
    }

    // run: ranges not reversed, sorted by first.
    void insertRun(std::span<const Range> run)
    {
        if (run.empty())
            return;
        // Behind or onto the last range: extend in place.
        if (m_ranges.empty() || run.front().first >= m_ranges.back().first) {
            for (const Range& c : run)
                appendJoined(m_ranges, c);
            return;
        }
        if (run.size() == 1 && run.front().first == run.front().last && contains(run.front().first))
            return;
        std::vector<Range> merged;
        merged.reserve(m_ranges.size() + run.size());
        std::size_t i = 0;
        std::size_t j = 0;
        while (i < m_ranges.size() || j < run.size()) {
            // On equal starts the set's own range goes first.
            if (j == run.size() || (i < m_ranges.size() && m_ranges[i].first <= run[j].first))
                appendJoined(merged, m_ranges[i++]);
            else
                appendJoined(merged, run[j++]);
        }
        m_ranges = std::move(merged);
    }

    std::vector<Range> m_ranges;
};

template <> CompressedSet<int> CompressedSet<int>::fromByteArray(const QByteArray& bytes);

extern template class CompressedSet<int>;
extern template class CompressedSet<location_t>;

Q_DECLARE_METATYPE(CompressedSet<int>)
Q_DECLARE_METATYPE(CompressedSet<location_t>)

namespace utils {
// Registers the set types by name ("CompressedSet<int>",
// "CompressedSet<location_t>") for queued signals and QVariants.
void registerCompressedSetMetaTypes();
} // namespace utils
