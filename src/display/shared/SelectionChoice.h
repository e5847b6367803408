#pragma once

#include "utils/CompressedSet.h"

#include <utility>

// A display's choice of ids for a selection set of a request (paradigms,
// operations, locations). "Every id" is a state of its own, so a choice
// that the user emptied selects none instead of falling back to all.
struct SelectionChoice {
    bool everything = true;
    // The chosen ids when not everything; may be empty.
    CompressedSet<int> ids;

    static SelectionChoice all() { return {}; }
    static SelectionChoice only(CompressedSet<int> chosen) { return { false, std::move(chosen) }; }

    // The set a request carries: every int, or exactly the chosen ids.
    CompressedSet<int> toSet() const { return everything ? CompressedSet<int>::full() : ids; }

    friend bool operator==(const SelectionChoice&, const SelectionChoice&) = default;
};
