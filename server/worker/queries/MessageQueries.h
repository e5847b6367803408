#pragma once

// The worker's half of the message summary (384), the communication matrix
// (386) and the message summary timeline (387): statistics of the messages
// that the session's own locations sent in a window. The echoed request
// stays at its defaults for the boss to fill.

#include "serialization/CommunicationMessages.h"

#include <cstdint>

class MessageStore;

namespace intercom {
class RpcRegistry;
}

namespace Worker {

class MessageTypeTable;
class SessionInterface;
class SessionLookup;

inline constexpr const char* getMessageSummaryFunction = "worker::session::getMessageSummary";
inline constexpr const char* getCommunicationMatrixFunction = "worker::session::getCommunicationMatrix";
inline constexpr const char* getMessageSummaryTimelineFunction = "worker::session::getMessageSummaryTimeline";

// Registers the three functions above, each taking the session id and the
// client's request, and the collective operation queries.
void registerMessageQueryFunctions(intercom::RpcRegistry& registry, SessionLookup& sessions);

// The five tables of the messages one location sent in [start, stop], both
// ends inclusive; empty unless start < stop.
Ctp::MessageSummary::ServerReply messageSummaryOfLocation(const MessageStore& store, const MessageTypeTable& types,
    std::int32_t location, const Ctp::MessageSummary::ClientRequest& request);

Ctp::MessageSummary::ServerReply getMessageSummary(
    const SessionInterface& session, const Ctp::MessageSummary::ClientRequest& request);

// The matrix of the store's senders; the default reply for an inverted or
// NaN window.
Ctp::CommunicationMatrix::ServerReply computeCommunicationMatrix(
    const MessageStore& store, const MessageTypeTable& types, const Ctp::CommunicationMatrix::ClientRequest& request);

Ctp::CommunicationMatrix::ServerReply getCommunicationMatrix(
    const SessionInterface& session, const Ctp::CommunicationMatrix::ClientRequest& request);

// One table per bin and grouping; a message goes into the bin of its send
// time by the segment rule that the timelines share, so it is counted once.
// Ctp::Error (InvalidArgument) for a width beyond the query limit or a
// window that is not finite.
Stp::MessageSummaryTimeline::WorkerReply getMessageSummaryTimeline(
    const SessionInterface& session, const Ctp::MessageSummaryTimeline::ClientRequest& request);

} // namespace Worker
