#pragma once

#include "utils/CompressedSet.h"

#include <cstdint>
#include <vector>

// One rule of a client's function filter.
struct FunctionFilterRule {
    // 0 duration, 1 function list, 2 invocations per location, 3 call path,
    // 4 call level, 5 recursion depth, 6 event mode; others are skipped.
    std::uint32_t type = 0;
    bool negate = false;
    double value = 0.0;
    // The functions a function-list or call-path rule names.
    CompressedSet<int> stateTokens;
};

// A client's function filter: rules joined by one operator.
struct FunctionFilterRules {
    // 1: every rule must match; any other value: one rule suffices.
    std::int32_t op = 1;
    std::vector<FunctionFilterRule> rules;
};
