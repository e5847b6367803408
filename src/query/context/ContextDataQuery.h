#pragma once

#include "query/BaseQuery.h"
#include "query/ReceiverInterface.h"
#include "query/context/ContextData.h"

#include "serialization/Command.h"
#include "serialization/TraceContext.h"
#include "serialization/UniParInterface.h"

#include <memory>

// Command 288 read into the client's model: the wire context is checked,
// derived by the eight parallel steps and completed by postRun() before
// the receiver gets it. A reply that cannot be read or a context that does
// not hold together is delivered unsuccessful with the reason, and empty.
class ContextDataQuery : public BaseQuery {
public:
    using Receiver = ReceiverInterface<ContextData, Ctp::GET_CONTEXT>;
    static constexpr std::uint32_t command = Ctp::GET_CONTEXT;

    // rangeStart and rangeStop: the time range known before this query; the
    // received context's range is widened to cover it.
    ContextDataQuery(Receiver* receiver, bool traceFeatureFour, double rangeStart, double rangeStop);

    UniParListC writeRequest(bool compress) const override;
    void receiveReply(const UniParListC& reply, const BaseQueryData& header) override;

    Receiver* receiver() const { return m_receiver; }

private:
    Receiver* m_receiver;
    std::unique_ptr<ContextData> m_data;
    bool m_traceFeatureFour;
    double m_rangeStart;
    double m_rangeStop;
};

// The wire context of a reply payload; throws std::bad_cast for a value
// that is not msgpack and msgpack's type error for a payload of wrong shape.
Stp::TraceContext readContextReply(const UniParInterface& payload);
