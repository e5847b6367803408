#pragma once

// What a reader stored of a location's states, as text the reader tests
// compare: "enter <function>@<time>" for an enter, "leave@<time>" for a
// leave, in store order. A time is written as the shortest decimal that
// reads back as the same number, so two different times never print alike.

#include "serialization/RecordRules.h"
#include "worker/statedb/LocationTable.h"
#include "worker/statedb/StateDefinitions.h"
#include "worker/statedb/TdbStateStack.h"
#include "worker/store/SessionInterface.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <cstdint>
#include <optional>
#include <string>
#include <system_error>
#include <vector>

namespace storedstates {

inline std::string timeText(double time)
{
    std::array<char, 400> text {};
    const auto [end, error] = std::to_chars(text.data(), text.data() + text.size(), time, std::chars_format::fixed);
    return error == std::errc() ? std::string(text.data(), end) : std::string("?");
}

// One stored event as text; nothing for the store's own "no state" frame,
// which is none of the trace's.
inline std::optional<std::string> eventText(const StateDefinitions& definitions, const TdbStateStack::Event& event)
{
    if (!event.isEnter())
        return "leave@" + timeText(event.time);
    if (event.index() == definitions.noStateFunction())
        return std::nullopt;
    const std::int32_t function = definitions.functionId(static_cast<std::uint32_t>(event.index()));
    const std::string name = definitions.hasFunction(function) ? definitions.function(function).name : "?";
    return "enter " + name + "@" + timeText(event.time);
}

// The location's stored states; none where the session stores no events
// of it.
inline std::vector<std::string> stateLines(Worker::SessionInterface& session, std::int32_t location)
{
    std::vector<std::string> lines;
    if (const auto* stored = session.stackDatabase().stackLocation(location)) {
        for (const TdbStateStack::Event& event : stored->events()) {
            if (std::optional<std::string> text = eventText(session.definitions(), event))
                lines.push_back(std::move(*text));
        }
    }
    return lines;
}

// The name the session's location table gives the location.
inline std::string locationName(Worker::SessionInterface& session, std::int32_t location)
{
    LocationTable& table = session.locationTable();
    return table.entry(table.indexOf(location)).name;
}

// One location's stored states, and the rank of the worker that stored them.
struct LocationStates {
    std::string name;
    std::uint32_t owner = 0;
    std::vector<std::string> events;

    template <typename Self, typename Fields> static void fields(Self& self, Fields& f)
    {
        f(self.name)(self.owner)(self.events);
    }
    ORVANE_ARRAY_HOOKS
};

// The stored states of every location a session defines, as workers send
// them up a tree and the boss joins them (see otf2treeload).
struct StatesReport {
    std::vector<LocationStates> locations;

    template <typename Self, typename Fields> static void fields(Self& self, Fields& f) { f(self.locations); }
    ORVANE_ARRAY_HOOKS

    void append(StatesReport other)
    {
        locations.insert(locations.end(), std::make_move_iterator(other.locations.begin()),
            std::make_move_iterator(other.locations.end()));
    }
    // By location name, whatever the number of workers.
    void sort()
    {
        std::stable_sort(locations.begin(), locations.end(),
            [](const LocationStates& a, const LocationStates& b) { return a.name < b.name; });
    }
};

inline StatesReport statesReport(Worker::SessionInterface& session)
{
    StatesReport report;
    for (const std::int32_t id : session.locationTable().ids())
        report.locations.push_back({ locationName(session, id), session.workerRank(), stateLines(session, id) });
    return report;
}

} // namespace storedstates
