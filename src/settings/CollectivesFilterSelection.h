#pragma once

#include "settings/FilterSettings.h"

#include "utils/CompressedSet.h"

#include <optional>
#include <vector>

// What a collective filter leaves out of a trace's collective operation
// requests. Each part lists the values whose operations are left out; an
// absent part says nothing about its property, and a request keeps its
// default there.
struct CollectivesFilterSelection {
    // Collective operation types, by id.
    std::optional<CompressedSet<int>> typeFilter;
    // Communicators, by id.
    std::optional<CompressedSet<int>> communicatorFilter;

    friend bool operator==(const CollectivesFilterSelection&, const CollectivesFilterSelection&) = default;

    // True when no part is present: the rule or filter says nothing.
    bool isUnrestricted() const;

    // The selection of a filter from the selections of its rules, combined
    // as message selections are.
    static CollectivesFilterSelection combined(
        const std::vector<CollectivesFilterSelection>& rules, FilterSettings::Combination combination);
};
