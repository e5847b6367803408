#pragma once

// Records of opening a trace and loading its events: the client's open
// request and the reply to it, and the worker records of both steps. The
// positional arrays are read from a shorter array too (missing trailing
// members keep their values); surplus elements are ignored.

#include "serialization/RecordRules.h"
#include "serialization/TraceContext.h"
#include "serialization/WarningTable.h"

#include <cstddef>
#include <cstdint>
#include <map>
#include <set>
#include <string>
#include <vector>

namespace Ctp::OpenTrace {

// The client's open request, echoed in the reply: {"FileName", "LoadEvents"}.
// The name is read from str or bin.
struct ClientRequest {
    std::string fileName;
    // Load the events together with the definitions.
    bool loadEvents = false;

    template <typename Self, typename Fields> static void fields(Self& self, Fields& f)
    {
        f("FileName", self.fileName)("LoadEvents", self.loadEvents);
    }
    ORVANE_MAP_HOOKS_OUT_OF_LINE

    friend bool operator==(const ClientRequest&, const ClientRequest&) = default;
};

// One warning type of a reply: {"Counts", "Details"}, the occurrences over
// every text and worker, and the details kept, earliest first.
struct WarningSummary {
    std::uint64_t count = 0;
    std::set<WarningDetail> details;

    template <typename Self, typename Fields> static void fields(Self& self, Fields& f)
    {
        f("Counts", self.count)("Details", self.details);
    }
    ORVANE_MAP_HOOKS_OUT_OF_LINE

    friend bool operator==(const WarningSummary&, const WarningSummary&) = default;
};

// The reply to opening a trace and to loading its events:
// {"Request", "TraceFeatures", "Warnings"}. The load's reply leaves the
// request at its default.
struct ServerReply {
    ClientRequest request;
    // The union of the features the workers' readers reported, ascending.
    std::set<std::int32_t> traceFeatures;
    // Warning type to its summary, types ascending.
    std::map<std::int32_t, WarningSummary> warnings;

    template <typename Self, typename Fields> static void fields(Self& self, Fields& f)
    {
        f("Request", self.request)("TraceFeatures", self.traceFeatures)("Warnings", self.warnings);
    }
    ORVANE_MAP_HOOKS_OUT_OF_LINE

    friend bool operator==(const ServerReply&, const ServerReply&) = default;
};

} // namespace Ctp::OpenTrace

namespace Stp::OpenTrace {

// The argument of "worker::session::openTrace" after the session id:
// [request, streaming, fileSize, loadGeneration]. With streaming the file's
// bytes arrive through "worker::session::appendFileChunk" (fileSize of them)
// instead of being read from the named file. loadGeneration numbers the
// reading of the trace among the session's loads, as an abort names them.
struct BossRequest {
    Ctp::OpenTrace::ClientRequest request;
    bool streaming = false;
    std::uint64_t fileSize = 0;
    std::uint64_t loadGeneration = 0;

    template <typename Self, typename Fields> static void fields(Self& self, Fields& f)
    {
        f(self.request)(self.streaming)(self.fileSize)(self.loadGeneration);
    }
    ORVANE_ARRAY_HOOKS_OUT_OF_LINE

    friend bool operator==(const BossRequest&, const BossRequest&) = default;
};

// The result of "worker::session::openTrace" and the argument of
// "worker::session::readContext": [data (bin), compressed, loadEvents].
// data are the bytes the first worker's reader shares with all workers;
// compressed says they are zlib-compressed; loadEvents carries the open
// request's choice.
struct ContextData {
    std::vector<std::byte> data;
    bool compressed = false;
    bool loadEvents = false;

    template <typename Self, typename Fields> static void fields(Self& self, Fields& f)
    {
        f(self.data)(self.compressed)(self.loadEvents);
    }
    ORVANE_ARRAY_HOOKS_OUT_OF_LINE

    friend bool operator==(const ContextData&, const ContextData&) = default;
};

// The result of "worker::session::readContext":
// [isMaster, traceFeatures, locationValues, context, warnings].
struct ReadContextReply {
    // The replying worker is the first worker.
    bool isMaster = false;
    std::set<std::int32_t> traceFeatures;
    // Location token to a 32-bit value of the worker's per-location record.
    std::map<std::int32_t, std::int32_t> locationValues;
    TraceContext context;
    WarningTable warnings;

    template <typename Self, typename Fields> static void fields(Self& self, Fields& f)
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
struct WorkerReply {
    std::set<std::int32_t> traceFeatures;
    TraceContext context;
    WarningTable warnings;

    template <typename Self, typename Fields> static void fields(Self& self, Fields& f)
    {
        f(self.traceFeatures)(self.context)(self.warnings);
    }
    ORVANE_ARRAY_HOOKS_OUT_OF_LINE

    friend bool operator==(const WorkerReply&, const WorkerReply&) = default;
};

} // namespace Stp::LoadEvents
