#pragma once

// The profile of a window: per function, custom group, source-code location
// or attribute value, the invocations, samples, inclusive and exclusive
// time summed over the request's locations. Recursion is counted once:
// a key's inclusive time runs from its outermost enter to the matching
// leave. Time outside every function is no key's exclusive time.

#include "serialization/StateMessages.h"

#include <cstdint>
#include <map>
#include <optional>
#include <utility>
#include <vector>

class TdbState;
class TdbStateStack;
class TdbStateTree;

// The request's custom grouping without the filtered groups: which group
// an id belongs to. The client's sets are indexed by their ranges, never
// expanded; an id listed by several groups belongs to the one with the
// smallest group id.
class CustomGrouping {
public:
    explicit CustomGrouping(const Ctp::StateSummary::ClientRequest& request);

    // No id belongs to a group.
    bool isEmpty() const { return m_index.empty(); }
    std::optional<std::int32_t> groupOf(std::int32_t id) const;

private:
    // Claims the ids of [first, last] that no group holds yet.
    void claim(std::int64_t first, std::int64_t last, std::int32_t group);

    // Disjoint ranges: first id to (last id, group).
    std::map<std::int32_t, std::pair<std::int32_t, std::int32_t>> m_index;
};

// The raw summary of the database's form: the reply's request part is left
// at its defaults. A StopTime below 0.0 gives an empty summary.
// Ctp::Error for a window that is not finite; the tree form throws
// std::invalid_argument for GroupBy 3 ("Group by call path is not yet
// supported!") and values outside 0 to 4 ("Invalid group-by value!").
Ctp::StateSummary::ServerReply getRawStateSummary(TdbState& database, const Ctp::StateSummary::ClientRequest& request);
Ctp::StateSummary::ServerReply getRawStateSummary(
    TdbStateStack& database, const Ctp::StateSummary::ClientRequest& request);
Ctp::StateSummary::ServerReply getRawStateSummaryByAttribute(
    TdbStateStack& database, const Ctp::StateSummary::ClientRequest& request);
Ctp::StateSummary::ServerReply getRawStateSummary(
    TdbStateTree& database, const Ctp::StateSummary::ClientRequest& request);

// The raw summary less the keys the request filters out: for GroupBy 0
// and 1 those in StateFilter, and those in GroupFilter.
Ctp::StateSummary::ServerReply getStateSummary(TdbState& database, const Ctp::StateSummary::ClientRequest& request);
