#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <set>
#include <string>
#include <utility>
#include <vector>

struct WarningTable;

// Load warnings recorded ahead of the load they belong to: a pass that
// reads the definitions and keeps the events for later holds their
// warnings here until the events are handed to the store. Replaying them
// gives the table the same entries as recording them there in the first
// place would have, after whatever it holds by then.
class ChromeDeferredWarnings {
public:
    // Titles held per type. The table keeps fewer, but which of them it
    // keeps depends on what it holds when they are replayed.
    static constexpr std::size_t maxTitlesPerType = 10000;

    // As warnings::add with one occurrence and no time.
    void add(std::int32_t type, const std::string& title, const std::function<std::string()>& detail);
    // Adds every warning to table, titles in the order they first came,
    // and forgets them.
    void replayInto(WarningTable& table);

private:
    struct Title {
        std::int32_t type = 0;
        std::string title;
        std::uint64_t count = 0;
        // The earliest details, as many as the table keeps.
        std::set<std::string> details;
    };

    // In order of their first warning.
    std::vector<Title> m_titles;
    std::map<std::pair<std::int32_t, std::string>, std::size_t> m_index;
    std::map<std::int32_t, std::size_t> m_titlesPerType;
};
