#pragma once

#include "server/worker/StateDbTestSupport.h"

#include <cctype>
#include <ostream>
#include <string>
#include <vector>

// Call scripts and filters on which both database forms must answer the
// state queries alike. Functions: 1, 2, 3.
namespace statedb_test {

struct Script {
    const char* name;
    std::vector<Step> steps;
};

inline const std::vector<Script>& queryScripts()
{
    static const std::vector<Script> scripts = {
        // 1{ 2{ 3{} } } 3{ 2{} }, all inside [1, 10]
        { "nesting", { E(1, 1), E(2, 2), E(3, 3), L(4), L(5), E(3, 6), E(2, 7), L(8), L(9), L(10) } },
        // 1{ 2{ 1{ 1{ 2{} } } } }
        { "recursion", { E(1, 1), E(2, 2), E(1, 3), E(1, 4), E(2, 5), L(6), L(7), L(8), L(9), L(10) } },
        // closed by finalize at 20
        { "unclosed", { E(1, 1), E(2, 2), L(3), E(3, 4), E(1, 5), E(2, 6) } },
        // 2 and 3 last less than a pixel of width 1
        { "narrow", { E(1, 1), E(2, 2.2), L(2.4), E(3, 3.1), L(3.15), L(5) } },
        { "siblings", { E(1, 1), E(2, 2), L(3), E(2, 4), L(5), E(2, 6), E(2, 7), L(8), L(9), L(10), E(3, 11) } },
        { "equal times", { E(1, 1), E(2, 1), L(1), E(3, 1), L(2), L(2) } },
        // a call that lasts through most windows
        { "long call", { E(1, 0.5), E(2, 4), L(4.5), L(11.5) } },
    };
    return scripts;
}

struct FilterCase {
    const char* name;
    FunctionFilterRules filter;
};

// Filters that both forms evaluate.
inline const std::vector<FilterCase>& queryFilters()
{
    static const std::vector<FilterCase> filters = {
        { "none", {} },
        { "hide 2", rules({ rule(1, 0, false, { 2 }) }) },
        { "hide all but 2", rules({ rule(1, 0, true, { 2 }) }) },
        { "hide 1", rules({ rule(1, 0, false, { 1 }) }) },
        { "hide every function", rules({ rule(1, 0, false, { 1, 2, 3 }) }) },
        { "level at most 1", rules({ rule(4, 1) }) },
        { "level at least 2", rules({ rule(4, 2, true) }) },
        { "call path", rules({ rule(3, 0, false, { 2 }) }) },
        { "recursion", rules({ rule(5, 1) }) },
        { "any of level and list", rules({ rule(4, 3, true), rule(1, 0, false, { 3 }) }, 0) },
    };
    return filters;
}

struct Window {
    const char* name;
    double start;
    double stop;
    std::uint32_t width;
};

inline const std::vector<Window>& queryWindows()
{
    static const std::vector<Window> windows = {
        { "all, one pixel per tick", 0, 24, 24 },
        { "all, coarse", 0, 24, 5 },
        { "inside", 2.5, 8.5, 12 },
        { "edges on events", 2, 9, 7 },
        { "before the events", -5, 0.5, 4 },
        { "after the events", 25, 30, 3 },
        { "one point", 3.5, 3.5, 3 },
        { "one pixel", 1, 9, 1 },
        { "fine", 0, 12, 1000 },
    };
    return windows;
}

// Failing cases print by name.
inline void PrintTo(const Script& script, std::ostream* out)
{
    *out << script.name;
}

inline void PrintTo(const FilterCase& filter, std::ostream* out)
{
    *out << filter.name;
}

inline void PrintTo(const Window& window, std::ostream* out)
{
    *out << window.name;
}

inline std::string testName(std::string name)
{
    for (char& c : name)
        c = std::isalnum(static_cast<unsigned char>(c)) ? c : '_';
    return name;
}

// Both forms of one worker fed one script on location 0, with the filter
// (when it has rules) registered as filter 3. Location 1 is known to both
// forms but has no events.
class ScriptedForms : public TwoForms {
public:
    static constexpr std::uint32_t filterId = 3;

    ScriptedForms(const std::vector<Step>& steps, const FunctionFilterRules& filter = {})
    {
        defineFunctions({ 1, 2, 3 });
        record(0, steps);
        stack.findOrCreateLocation(1);
        tree.findOrCreateLocation(1);
        finalize(20);
        if (!filter.rules.empty()) {
            stack.addFunctionFilter(filterId, filter);
            tree.addFunctionFilter(filterId, filter);
        }
    }
};

} // namespace statedb_test
