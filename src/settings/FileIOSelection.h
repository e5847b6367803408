#pragma once

#include "settings/FilterSettings.h"

#include "utils/CompressedSet.h"
#include "utils/Types.h"

#include <optional>
#include <vector>

// What an I/O filter leaves out of a trace's I/O requests. Each part is
// optional: an absent part does not restrict anything, and a request keeps
// its default there. A present flagSelection restricts only when it is not
// empty.
struct FileIOSelection {
    // Handles, operation types and sizes whose events are left out.
    std::optional<CompressedSet<int>> handleFilter;
    std::optional<CompressedSet<int>> typeFilter;
    // Events pass only with one of these flags.
    std::optional<CompressedSet<int>> flagSelection;
    // Events with one of these flags are left out.
    std::optional<CompressedSet<int>> flagFilter;
    std::optional<CompressedSet<location_t>> sizeFilter;

    friend bool operator==(const FileIOSelection&, const FileIOSelection&) = default;

    // The selection of a filter from the selections of its rules. With
    // every rule, what any rule leaves out is left out. With one rule
    // sufficing, an event is left out only where every rule leaves it out:
    // a part that some rule does not restrict restricts nothing, since that
    // rule lets every value of it pass.
    static FileIOSelection combined(const std::vector<FileIOSelection>& rules, FilterSettings::Combination combination);
};
