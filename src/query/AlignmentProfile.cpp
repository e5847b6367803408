#include "query/AlignmentProfile.h"

#include <QByteArray>

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <limits>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

namespace alignment {

namespace {

std::string_view viewOf(const QByteArray& bytes)
{
    return { bytes.constData(), static_cast<std::size_t>(bytes.size()) };
}

// The edit distance of a and b when it is below limit, else limit. A common
// prefix and suffix change no distance, and names of one program share long
// ones (namespaces, classes), so they are cut off first; then only the cells
// within limit of the diagonal can matter, and a row whose cells all reach
// the limit ends the computation, since later rows never fall below it.
// row is scratch space.
std::size_t editDistanceBelow(std::string_view a, std::string_view b, std::size_t limit, std::vector<std::size_t>& row)
{
    const std::size_t lengthGap = a.size() > b.size() ? a.size() - b.size() : b.size() - a.size();
    if (lengthGap >= limit)
        return limit;
    const std::size_t prefix
        = static_cast<std::size_t>(std::mismatch(a.begin(), a.end(), b.begin(), b.end()).first - a.begin());
    a.remove_prefix(prefix);
    b.remove_prefix(prefix);
    const std::size_t suffix
        = static_cast<std::size_t>(std::mismatch(a.rbegin(), a.rend(), b.rbegin(), b.rend()).first - a.rbegin());
    a.remove_suffix(suffix);
    b.remove_suffix(suffix);
    if (a.empty() || b.empty())
        return std::min(std::max(a.size(), b.size()), limit);

    // row[i]: distance between a's first i bytes and b's first j + 1; cells
    // outside the band hold limit, which is as good as infinite here.
    const std::size_t band = std::min(limit - 1, std::max(a.size(), b.size()));
    row.resize(a.size() + 1);
    for (std::size_t i = 0; i <= a.size(); ++i)
        row[i] = std::min(i, limit);
    for (std::size_t j = 0; j < b.size(); ++j) {
        const std::size_t first = j + 1 > band ? j + 1 - band : 1;
        const std::size_t last = std::min(a.size(), j + 1 + band);
        std::size_t diagonal = row[first - 1];
        row[first - 1] = first == 1 && j + 1 <= band ? j + 1 : limit;
        std::size_t smallest = row[first - 1];
        for (std::size_t i = first; i <= last; ++i) {
            const std::size_t above = row[i];
            const std::size_t cell = std::min({ above + 1, row[i - 1] + 1, diagonal + (a[i - 1] == b[j] ? 0 : 1) });
            row[i] = std::min(cell, limit);
            diagonal = above;
            smallest = std::min(smallest, row[i]);
        }
        if (smallest >= limit)
            return limit;
    }
    return row[a.size()];
}

std::uint64_t truncatedCount(double value)
{
    if (!(value > 0.0))
        return 0;
    if (value >= 18446744073709551616.0)
        return std::numeric_limits<std::uint64_t>::max();
    return static_cast<std::uint64_t>(value);
}

// The functions of a trace in the order of its states, grouped by name: a
// name's distance to a key is computed once for all functions that bear it.
class CandidateList {
public:
    explicit CandidateList(const States& states)
    {
        m_taken.reserve(static_cast<std::size_t>(states.size()));
        m_ids.reserve(static_cast<std::size_t>(states.size()));
        m_groupOf.reserve(static_cast<std::size_t>(states.size()));
        for (auto it = states.cbegin(); it != states.cend(); ++it) {
            const std::string_view name = viewOf(it->nameBytes);
            const auto [group, added] = m_groupOf.try_emplace(name, m_groups.size());
            if (added)
                m_groups.push_back({ name, {}, 0 });
            m_groups[group->second].members.push_back(m_ids.size());
            m_ids.push_back(it.key());
            m_taken.push_back(false);
        }
        m_left = m_ids.size();
    }

    bool empty() const { return m_left == 0; }

    // Takes the first of the nearest candidates to name out of the list and
    // returns its id.
    std::int32_t take(std::string_view name)
    {
        const std::size_t index = nearest(name);
        m_taken[index] = true;
        --m_left;
        return m_ids[index];
    }

private:
    struct Group {
        std::string_view name;
        // Indices of its candidates in list order; those before next are
        // taken.
        std::vector<std::size_t> members;
        std::size_t next = 0;
    };

    // The group's first candidate not taken, or the list's size.
    std::size_t firstFree(Group& group)
    {
        while (group.next < group.members.size() && m_taken[group.members[group.next]])
            ++group.next;
        return group.next < group.members.size() ? group.members[group.next] : m_ids.size();
    }

    std::size_t nearest(std::string_view name)
    {
        if (const auto equal = m_groupOf.find(name); equal != m_groupOf.end()) {
            const std::size_t index = firstFree(m_groups[equal->second]);
            if (index < m_ids.size())
                return index;
        }
        std::size_t best = m_ids.size();
        std::size_t bestDistance = std::numeric_limits<std::size_t>::max();
        for (Group& group : m_groups) {
            const std::size_t index = firstFree(group);
            if (index == m_ids.size())
                continue;
            // Equally near counts too when this candidate comes earlier.
            const bool earlier = index < best && bestDistance != std::numeric_limits<std::size_t>::max();
            const std::size_t distance
                = editDistanceBelow(name, group.name, earlier ? bestDistance + 1 : bestDistance, m_row);
            if (distance < bestDistance || (distance == bestDistance && index < best)) {
                best = index;
                bestDistance = distance;
            }
        }
        return best;
    }

    std::vector<std::int32_t> m_ids;
    std::vector<bool> m_taken;
    std::vector<Group> m_groups;
    std::unordered_map<std::string_view, std::size_t> m_groupOf;
    std::size_t m_left = 0;
    // The distance computation's one row, kept between calls.
    std::vector<std::size_t> m_row;
};

} // namespace

Invocations invocationsOfProfile(const Profile& profile, const States& states)
{
    Invocations invocations;
    CandidateList candidates(states);
    for (auto it = profile.cbegin(); it != profile.cend() && !candidates.empty(); ++it) {
        const QByteArray key = it.key().toUtf8();
        invocations[candidates.take(viewOf(key))] = truncatedCount(it.value());
    }
    return invocations;
}

Profile profileOfInvocations(const Invocations& invocations, const States& states)
{
    Profile profile;
    for (const auto& [id, count] : invocations) {
        const auto state = states.constFind(id);
        profile.insert(state == states.cend() ? QString() : state->name, static_cast<double>(count));
    }
    return profile;
}

std::int32_t locationNamed(const Processes& processes, const QString& name)
{
    for (auto it = processes.cbegin(); it != processes.cend(); ++it) {
        if (it->name == name)
            return it.key();
    }
    return -1;
}

} // namespace alignment
