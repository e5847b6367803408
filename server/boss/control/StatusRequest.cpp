#include "boss/control/StatusRequest.h"

#include "boss/requests/SessionInterface.h"

#include "serialization/Envelope.h"
#include "serialization/WirePacker.h"
#include "worker/session/SessionManager.h"

#include <vector>

namespace Boss {

StatusRequest::StatusRequest(SessionInterface& session, const UniParListC& request)
    : RequestHandler(request)
    , m_statusCall(session.m_rpc.getCollectiveImpl<std::future<WorkerReply>>(intercom::Channel::DOWN,
          intercom::Priority::High, Worker::SessionManager::getStatusFunction,
          [](WorkerReply combined, WorkerReply next, unsigned) { return merge(std::move(combined), next); }))
{
}

void StatusRequest::execute()
{
    m_pendingStatus = m_statusCall();
}

StatusRequest::WorkerReply StatusRequest::merge(WorkerReply combined, const WorkerReply& next)
{
    if (next.state == 0)
        return combined;
    combined.state += next.state;
    combined.progress += next.progress;
    if (combined.time == -1.0 || (next.time != -1.0 && next.time < combined.time))
        combined.time = next.time;
    return combined;
}

double StatusRequest::progressOf(const WorkerReply& combined)
{
    if (combined.state == 0)
        return combined.progress;
    return combined.progress / static_cast<double>(combined.state);
}

double StatusRequest::timeOf(const WorkerReply& combined)
{
    return combined.time < 0.0 ? 0.0 : combined.time;
}

std::optional<RequestHandler::Replies> StatusRequest::takeReplies()
{
    return collectReply(m_pendingStatus, [this](const WorkerReply& combined) {
        std::vector<char> bytes;
        WireBuffer buffer(bytes);
        WirePacker packer(buffer);
        packer.pack_map(2);
        packer.pack(std::string("Progress"));
        packer.pack_double(progressOf(combined));
        packer.pack(std::string("Time"));
        packer.pack_double(timeOf(combined));

        UniParListC reply = makeReply();
        reply.get(Ctp::ReplyKey::Payload).setEncoded(bytes.data(), bytes.size());
        writeReplyHeader(reply);
        Replies replies;
        replies.push_back(std::move(reply));
        return replies;
    });
}

} // namespace Boss
