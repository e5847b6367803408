#pragma once

#include "query/StandardDataQuery.h"

#include "serialization/Command.h"
#include "serialization/LoadEventsRequest.h"
#include "serialization/OpenTraceMessages.h"

#include <map>
#include <set>
#include <string>

// The session-control commands. None of them is cached.

// Command 3: opens a trace; the reply lists its features and warnings.
using OpenTraceQuery
    = StandardDataQuery<Ctp::OPEN_TRACE, Ctp::OpenTrace::ClientRequest, Ctp::OpenTrace::ServerReply, false>;
using OpenTraceData = OpenTraceQuery::Data;

// Command 4: reads the events of the open trace; answered once all is read.
using LoadEventsQuery
    = StandardDataQuery<Ctp::LOAD_EVENTS, Ctp::LoadEvents::ClientRequest, Ctp::OpenTrace::ServerReply, false>;
using LoadEventsData = LoadEventsQuery::Data;

// Command 5: the progress of a running load. Always written as a plain
// list.
class ProgressQuery : public BaseQuery {
public:
    struct Data : public BaseQueryData {
        // The loaded fraction, 0 to 1.
        double progress = 0.0;
        // The trace time up to which events are loaded; -1 when the server
        // does not say, 0 for an unsuccessful reply.
        double time = 0.0;
    };
    using Receiver = ReceiverInterface<Data, Ctp::STATUS>;
    static constexpr std::uint32_t command = Ctp::STATUS;
    // Where older servers put the two values.
    static constexpr std::int32_t legacyProgressKey = 0x1000;
    static constexpr std::int32_t legacyTimeKey = 0x1001;

    explicit ProgressQuery(Receiver* receiver)
        : m_receiver(receiver)
    {
    }

    UniParListC writeRequest(bool compress) const override;
    // A successful reply without readable values is delivered unsuccessful.
    void receiveReply(const UniParListC& reply, const BaseQueryData& header) override;

private:
    Receiver* m_receiver;
};
using StatusQuery = ProgressQuery;
using StatusData = ProgressQuery::Data;

// The five trace-feature flags derived from the "TraceFeatures" numbers of an
// open or load reply. An empty set gives the third flag alone.
struct TraceFeatureFlags {
    bool first = false;
    bool second = false;
    bool third = true;
    bool fourth = false;
    bool fifth = false;

    void setTraceFeatures(const std::set<std::int32_t>& features);
};

// Command 8: closes the open trace; the reply has no record.
using CloseTraceQuery = StandardDataQuery<Ctp::CLOSE_TRACE, void, void, false>;
using CloseTraceData = CloseTraceQuery::Data;
