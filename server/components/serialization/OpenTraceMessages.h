#pragma once

// Worker records of opening a trace and loading its events. All three are
// positional arrays: a reader takes a shorter array (missing trailing
// members keep their values) and ignores surplus elements.

#include "serialization/RecordRules.h"
#include "serialization/TraceContext.h"
#include "serialization/WarningTable.h"

#include <cstddef>
#include <cstdint>
#include <map>
#include <set>
#include <vector>

namespace Stp::OpenTrace {

// The result of "worker::session::openTrace" and the argument of
// "worker::session::readContext": [data (bin), compressed, loadEvents].
// data are the bytes the first worker's reader shares with all workers;
// compressed says they are zlib-compressed; loadEvents carries the open
// request's choice.
struct ContextData
{
    std::vector<std::byte> data;
    bool compressed = false;
    bool loadEvents = false;

    template <typename Self, typename Fields>
    static void fields(Self& self, Fields& f)
    {
        f(self.data)(self.compressed)(self.loadEvents);
    }
    ORVANE_ARRAY_HOOKS_OUT_OF_LINE

    friend bool operator==(const ContextData&, const ContextData&) = default;
};

// The result of "worker::session::readContext":
// [isMaster, traceFeatures, locationValues, context, warnings].
struct ReadContextReply
{
    // The replying worker is the first worker.
    bool isMaster = false;
    std::set<std::int32_t> traceFeatures;
    // Location token to a 32-bit value of the worker's per-location record.
    std::map<std::int32_t, std::int32_t> locationValues;
    TraceContext context;
    WarningTable warnings;

    template <typename Self, typename Fields>
    static void fields(Self& self, Fields& f)
    {
        f(self.isMaster)(self.traceFeatures)(self.locationValues)(self.context)(self.warnings);
    }
    ORVANE_ARRAY_HOOKS_OUT_OF_LINE

    friend bool operator==(const ReadContextReply&, const ReadContextReply&) = default;
};

} // namespace Stp::OpenTrace

namespace Stp::LoadEvents {

// The result of "worker::session::loadEvents": [traceFeatures, context,
// warnings].
struct WorkerReply
{
    std::set<std::int32_t> traceFeatures;
    TraceContext context;
    WarningTable warnings;

    template <typename Self, typename Fields>
    static void fields(Self& self, Fields& f)
    {
        f(self.traceFeatures)(self.context)(self.warnings);
    }
    ORVANE_ARRAY_HOOKS_OUT_OF_LINE

    friend bool operator==(const WorkerReply&, const WorkerReply&) = default;
};

} // namespace Stp::LoadEvents
