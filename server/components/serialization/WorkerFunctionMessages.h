#pragma once

// Arguments and results of the worker functions whose records only boss and
// workers exchange: the load status, the function filter to add, the
// alignment request and reply, and the collective-operation selection.

#include "serialization/CompressedSetWire.h"
#include "serialization/RecordRules.h"
#include "utils/CompressedSet.h"

#include <cstdint>
#include <unordered_map>
#include <vector>

namespace Stp::Status {

// One worker's loading status of one session: [state, progress, time]; time
// -1.0 means none. An unknown session answers the default.
struct WorkerReply {
    std::uint32_t state = 0;
    double progress = 0.0;
    double time = -1.0;

    template <typename Self, typename Fields> static void fields(Self& self, Fields& f)
    {
        f(self.state)(self.progress)(self.time);
    }
    ORVANE_ARRAY_HOOKS_OUT_OF_LINE

    friend bool operator==(const WorkerReply&, const WorkerReply&) = default;
};

} // namespace Stp::Status

namespace Ctp::FunctionFilter {

// One rule of a client's function filter: {"Type", "Negate", "Value",
// "StateTokens"}.
struct Rule {
    std::int32_t type = 0;
    bool negate = false;
    // A threshold where the rule kind uses one.
    double value = 0.0;
    // The functions the rule names.
    CompressedSet<int> stateTokens;

    template <typename Self, typename Fields> static void fields(Self& self, Fields& f)
    {
        f("Type", self.type)("Negate", self.negate)("Value", self.value)("StateTokens", self.stateTokens);
    }
    ORVANE_MAP_HOOKS_OUT_OF_LINE

    friend bool operator==(const Rule&, const Rule&) = default;
};

// {"Operator", "Rules"}: 1 joins the rules by "and", any other value by
// "or". Reading "Rules" resizes the list to the array's length and reads
// element i into rule i.
struct AddFilterRequest {
    std::int32_t op = 1;
    std::vector<Rule> rules;

    template <typename Self, typename Fields> static void fields(Self& self, Fields& f)
    {
        f("Operator", self.op)("Rules", self.rules);
    }
    ORVANE_MAP_HOOKS_OUT_OF_LINE

    friend bool operator==(const AddFilterRequest&, const AddFilterRequest&) = default;
};

} // namespace Ctp::FunctionFilter

namespace Ctp::AlignTrace {

// {"Location", "StopTime", "StateInvocations"}: per state id a number of
// invocations up to the stop time on the location.
struct ClientRequest {
    std::int32_t location = -1;
    double stopTime = 0.0;
    std::unordered_map<std::int32_t, std::uint64_t> stateInvocations;

    template <typename Self, typename Fields> static void fields(Self& self, Fields& f)
    {
        f("Location", self.location)("StopTime", self.stopTime)("StateInvocations", self.stateInvocations);
    }
    ORVANE_MAP_HOOKS_OUT_OF_LINE

    friend bool operator==(const ClientRequest&, const ClientRequest&) = default;
};

// The worker's answer, with the request's keys.
struct ServerReply : ClientRequest {
    ORVANE_MAP_HOOKS_OUT_OF_LINE
};

} // namespace Ctp::AlignTrace

namespace Stp {

// The collective operations a worker selected: [{key: location set}], one
// entry per collective-operation key of the worker's selection step, in no
// meaningful order; the empty selection is [{}] and reads from [] as well.
struct CollectiveOperationSelection {
    std::unordered_map<std::int32_t, CompressedSet<location_t>> selection;

    template <typename Self, typename Fields> static void fields(Self& self, Fields& f) { f(self.selection); }
    ORVANE_ARRAY_HOOKS_OUT_OF_LINE

    friend bool operator==(const CollectiveOperationSelection&, const CollectiveOperationSelection&) = default;
};

} // namespace Stp
