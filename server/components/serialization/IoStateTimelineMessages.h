#pragma once

// Records of the I/O state timeline (450): per row (a handle group, or a
// location group when the request names no handle groups) the I/O states
// over the pixels of a window. A state names its flags by position in the
// reply's "Flags"; the workers also send which flag word each position
// stands for, so that the boss can renumber one worker's positions into
// another's when it merges them.

#include "serialization/RecordRules.h"
#include "serialization/TimelineRows.h"

#include <cstdint>
#include <stdexcept>
#include <unordered_map>
#include <utility>
#include <vector>

namespace Ctp::IoStateTimeline {

struct ClientRequest {
    BaseHierarchicTimeline::TimelineRequest timeline;
    std::unordered_map<std::int32_t, CompressedSet<int>> handleGroups;
    IoFilter filter;

    template <typename Self, typename Fields> static void fields(Self& self, Fields& f)
    {
        f("Timeline", self.timeline)("HandleGroups", self.handleGroups)("Filter", self.filter);
    }
    ORVANE_MAP_HOOKS_OUT_OF_LINE

    friend bool operator==(const ClientRequest&, const ClientRequest&) = default;
};

struct ServerReply {
    ClientRequest request;
    std::unordered_map<std::int32_t, Timeline> timelines;
    // Flag sets, each its flag ids ascending; a state's "F" is a position
    // here (or one of the markers of State).
    std::vector<std::vector<std::int32_t>> flags;

    template <typename Self, typename Fields> static void fields(Self& self, Fields& f)
    {
        f("Request", self.request)("Timelines", self.timelines)("Flags", self.flags);
    }
    ORVANE_MAP_HOOKS_OUT_OF_LINE

    friend bool operator==(const ServerReply&, const ServerReply&) = default;
};

} // namespace Ctp::IoStateTimeline

namespace Stp::IoStateTimeline {

struct WorkerReply {
    Ctp::IoStateTimeline::ServerReply reply;
    // Flag word to its position in reply.flags.
    std::unordered_map<std::uint32_t, std::uint32_t> flagIndices;

    // The position of the word's set, added (from ids) when new.
    std::uint32_t flagIndex(std::uint32_t word, const std::vector<std::int32_t>& ids)
    {
        const auto [it, added] = flagIndices.try_emplace(word, static_cast<std::uint32_t>(reply.flags.size()));
        if (added)
            reply.flags.push_back(ids);
        return it->second;
    }

    // Renumbers other's flag positions into this reply's, then merges row
    // by row. std::invalid_argument for a state naming a position other
    // does not have, or a dictionary entry beyond its flag sets.
    void merge(WorkerReply&& other)
    {
        const std::size_t otherCount = other.reply.flags.size();
        std::vector<std::uint32_t> renumbered(otherCount, Ctp::IoStateTimeline::State::noFlags);
        for (const auto& [word, position] : other.flagIndices) {
            if (position >= otherCount)
                throw std::invalid_argument("Flag dictionary entry beyond the flag sets!");
            renumbered[position] = flagIndex(word, other.reply.flags[position]);
        }
        for (auto& [row, timeline] : other.reply.timelines) {
            for (Ctp::IoStateTimeline::State& state : timeline.states) {
                if (state.flags == Ctp::IoStateTimeline::State::noFlags
                    || state.flags == Ctp::IoStateTimeline::State::mixedFlags)
                    continue;
                if (state.flags >= otherCount || renumbered[state.flags] == Ctp::IoStateTimeline::State::noFlags)
                    throw std::invalid_argument("I/O state names an unknown flag set!");
                state.flags = renumbered[state.flags];
            }
            reply.timelines[row].merge(std::move(timeline));
        }
    }

    template <typename Self, typename Fields> static void fields(Self& self, Fields& f)
    {
        f(self.reply)(self.flagIndices);
    }
    ORVANE_ARRAY_HOOKS_OUT_OF_LINE

    friend bool operator==(const WorkerReply&, const WorkerReply&) = default;
};

} // namespace Stp::IoStateTimeline
