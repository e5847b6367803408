#include "query/context/ContextDataQuery.h"

#include "query/context/ContextDerivation.h"
#include "query/context/ContextValidation.h"

#include "serialization/Envelope.h"
#include "serialization/MsgPack.h"

#include <algorithm>
#include <exception>
#include <optional>
#include <string>

ContextDataQuery::ContextDataQuery(Receiver* receiver, bool traceFeatureFour, double rangeStart, double rangeStop)
    : m_receiver(receiver)
    , m_data(std::make_unique<ContextData>())
    , m_traceFeatureFour(traceFeatureFour)
    , m_rangeStart(rangeStart)
    , m_rangeStop(rangeStop)
{
}

UniParListC ContextDataQuery::writeRequest(bool compress) const
{
    UniParListC list(compress ? UniParListC::compressedVersion : UniParListC::plainVersion);
    list.insert(Ctp::RequestKey::Command, command);
    return list;
}

Stp::TraceContext readContextReply(const UniParInterface& payload)
{
    Stp::TraceContext context;
    dynamic_cast<const MsgPack&>(payload).load(context);
    return context;
}

void ContextDataQuery::receiveReply(const UniParListC& reply, const BaseQueryData& header)
{
    if (!m_data)
        return; // delivered already
    ContextData& data = *m_data;
    data.setHeader(header);
    data.hasTraceFeatureFour = m_traceFeatureFour;
    if (reply.contains(Ctp::ReplyKey::Payload)) {
        std::optional<std::string> problem;
        try {
            const Stp::TraceContext wire = readContextReply(reply.at(Ctp::ReplyKey::Payload));
            problem = findContextProblem(wire);
            if (problem)
                problem = "The received context does not hold together: " + *problem + ".";
            else
                deriveContextData(data, wire);
        } catch (const std::exception& e) {
            setReplyReadable(false);
            problem = std::string("The context reply could not be read: ") + e.what();
        }
        if (problem) {
            const BaseQueryData kept = data;
            data = ContextData();
            data.setHeader(kept);
            data.hasTraceFeatureFour = m_traceFeatureFour;
            data.success = false;
            data.message = *problem;
        }
    }
    data.rangeStartTime = std::min(data.rangeStartTime, m_rangeStart);
    data.rangeStopTime = std::max(data.rangeStopTime, m_rangeStop);

    std::unique_ptr<ContextData> delivered = std::move(m_data);
    if (m_receiver)
        m_receiver->receive(std::move(delivered));
}
