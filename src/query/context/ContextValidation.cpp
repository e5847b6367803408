#include "query/context/ContextValidation.h"

#include <cmath>
#include <unordered_map>
#include <unordered_set>
#include <vector>

namespace {

using Problem = std::optional<std::string>;

std::string idText(std::int64_t id)
{
    return std::to_string(id);
}

Problem checkName(const std::string& name, const char* what, std::int64_t id)
{
    if (name.size() <= maximumContextNameBytes)
        return std::nullopt;
    return std::string("the name of ") + what + " " + idText(id) + " is " + std::to_string(name.size())
        + " bytes long (at most " + std::to_string(maximumContextNameBytes) + " are accepted)";
}

template <typename Table, typename NameOf> Problem checkNames(const Table& table, const char* what, NameOf nameOf)
{
    for (const auto& [id, entry] : table) {
        if (Problem problem = checkName(nameOf(entry), what, id))
            return problem;
    }
    return std::nullopt;
}

Problem checkFinite(double value, const char* what)
{
    if (std::isfinite(value))
        return std::nullopt;
    return std::string(what) + " is not a finite number";
}

Problem checkTimes(const Stp::TraceContext& context)
{
    for (const auto& [value, what] :
        { std::pair { context.clockPeriod, "the clock period" }, std::pair { context.startTime, "the start time" },
            std::pair { context.stopTime, "the stop time" }, std::pair { context.startUnixTime, "the start date" } }) {
        if (Problem problem = checkFinite(value, what))
            return problem;
    }
    if (context.clockPeriod < 0.0)
        return std::string("the clock period is negative");
    if (context.stopTime < context.startTime)
        return std::string("the stop time ") + std::to_string(context.stopTime) + " lies before the start time "
            + std::to_string(context.startTime);
    for (const auto& marker : context.markers.occurrences) {
        if (!std::isfinite(marker.timestamp) || !std::isfinite(marker.duration))
            return std::string("a marker of definition ") + idText(marker.token)
                + " has a time that is not a finite number";
        if (Problem problem = checkName(marker.description, "the description of a marker of definition", marker.token))
            return problem;
    }
    return std::nullopt;
}

Problem checkAllNames(const Stp::TraceContext& c)
{
    const auto plain = [](const std::string& name) -> const std::string& { return name; };
    const auto named = [](const auto& record) -> const std::string& { return record.name; };
    Problem problem;
    (problem = checkNames(c.locations.locations, "location", named))
        || (problem = checkNames(c.locationGroups.groups, "location group", named))
        || (problem = checkNames(c.locationGroups.paradigms, "paradigm", plain))
        || (problem = checkNames(c.states.states, "function", named))
        || (problem = checkNames(c.states.states, "function (mangled)",
                [](const auto& state) -> const std::string& { return state.mangledName; }))
        || (problem = checkNames(c.states.groups, "function group", plain))
        || (problem = checkNames(c.messages.types, "message type", named))
        || (problem = checkNames(c.messageTagNames, "message tag", plain))
        || (problem = checkNames(c.fileIo.files, "file", named))
        || (problem = checkNames(c.fileIo.handles, "I/O handle", named))
        || (problem = checkNames(c.fileIo.operationTypes, "I/O operation type", named))
        || (problem = checkNames(c.fileIo.paradigms, "I/O paradigm", plain))
        || (problem = checkNames(c.fileIo.flags, "I/O flag", plain))
        || (problem = checkNames(c.collectiveTypes, "collective type", plain))
        || (problem = checkNames(c.counters.counter, "counter", named))
        || (problem = checkNames(c.counters.group, "counter group", plain))
        || (problem = checkNames(c.markers.definitions, "marker definition", named))
        || (problem = checkNames(c.markers.groups, "marker group", plain))
        || (problem = checkNames(c.sourceCodeLocations.files, "source file", plain))
        || (problem = checkNames(c.attributes.attributes, "attribute", named))
        || (problem = checkNames(c.attributes.attributeStrings, "attribute string", plain));
    return problem;
}

// Parents and representatives name existing locations; following parents
// from any location reaches a top-level one.
Problem checkLocations(const Ctp::Context::LocationContext& context)
{
    const auto& locations = context.locations;
    for (const auto& [id, location] : locations) {
        if (location.parent != id && !locations.contains(location.parent))
            return "location " + idText(id) + " names an unknown parent " + idText(location.parent);
        if (location.representative != id && !locations.contains(location.representative))
            return "location " + idText(id) + " names an unknown representative " + idText(location.representative);
    }
    std::unordered_set<std::int32_t> settled;
    for (const auto& [start, ignored] : locations) {
        std::unordered_set<std::int32_t> path;
        std::int32_t id = start;
        while (!settled.contains(id)) {
            if (!path.insert(id).second)
                return "the parents of location " + idText(id) + " form a cycle";
            const std::int32_t parent = locations.at(id).parent;
            if (parent == id)
                break;
            id = parent;
        }
        settled.insert(path.begin(), path.end());
    }
    return std::nullopt;
}

// Members name locations or groups, sub-groups name groups, no group lies
// below itself and the nesting stays within what the recursive lookups of
// the model can walk.
Problem checkGroups(const Stp::TraceContext& context)
{
    const auto& groups = context.locationGroups.groups;
    const auto& locations = context.locations.locations;
    for (const auto& [id, group] : groups) {
        for (const std::int32_t member : group.members) {
            if (!locations.contains(member) && !groups.contains(member))
                return "location group " + idText(id) + " lists an unknown member " + idText(member);
        }
        for (const std::int32_t sub : group.subGroups) {
            if (!groups.contains(sub))
                return "location group " + idText(id) + " lists an unknown sub-group " + idText(sub);
        }
    }
    // Depth-first with three colours, iteratively: 1 on the path, 2 done.
    std::unordered_map<std::int32_t, int> colour;
    for (const auto& [start, ignored] : groups) {
        if (colour[start] == 2)
            continue;
        std::vector<std::pair<std::int32_t, std::size_t>> stack { { start, 0 } };
        colour[start] = 1;
        while (!stack.empty()) {
            auto& [id, next] = stack.back();
            const auto& subs = groups.at(id).subGroups;
            if (next == subs.size()) {
                colour[id] = 2;
                stack.pop_back();
                continue;
            }
            const std::int32_t sub = subs[next++];
            const int state = colour[sub];
            if (state == 1)
                return "the sub-groups of location group " + idText(sub) + " form a cycle";
            if (state == 0) {
                if (stack.size() >= maximumGroupDepth)
                    return "the location groups are nested deeper than " + std::to_string(maximumGroupDepth)
                        + " levels below group " + idText(start);
                colour[sub] = 1;
                stack.emplace_back(sub, 0);
            }
        }
    }
    return std::nullopt;
}

} // namespace

std::optional<std::string> findContextProblem(const Stp::TraceContext& context)
{
    Problem problem;
    (problem = checkTimes(context)) || (problem = checkAllNames(context))
        || (problem = checkLocations(context.locations)) || (problem = checkGroups(context));
    return problem;
}
