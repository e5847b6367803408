#pragma once

#include "settings/FilterSettings.h"

#include "utils/CompressedSet.h"
#include "utils/Types.h"

#include <optional>
#include <vector>

// What a message filter leaves out of a trace's message requests. Each part
// lists the values whose messages are left out; an absent part says nothing
// about its property, and a request keeps its default there.
struct MessageSelection {
    // Communicators, by id.
    std::optional<CompressedSet<int>> communicatorFilter;
    std::optional<CompressedSet<int>> tagFilter;
    // Message types, by id.
    std::optional<CompressedSet<int>> typeFilter;
    // Message sizes in bytes.
    std::optional<CompressedSet<location_t>> sizeFilter;

    friend bool operator==(const MessageSelection&, const MessageSelection&) = default;

    // True when no part is present: the rule or filter says nothing.
    bool isUnrestricted() const;

    // The selection of a filter from the selections of its rules. With
    // every rule, what any rule leaves out is left out. With one rule
    // sufficing, a message is left out only where every rule leaves it out:
    // a part that some rule does not have is absent.
    static MessageSelection combined(
        const std::vector<MessageSelection>& rules, FilterSettings::Combination combination);
};
