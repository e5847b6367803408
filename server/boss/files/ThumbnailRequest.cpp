#include "boss/files/ThumbnailRequest.h"

#include "boss/requests/SessionInterface.h"

#include "worker/statedb/QueryLimits.h"

#include <algorithm>
#include <limits>
#include <stdexcept>

namespace Ctp::Thumbnail {

namespace {

void normalise(Summary& column)
{
    double sum = 0.0;
    for (const auto& [id, value] : column.values)
        sum += value;
    if (!(sum > 0.0))
        return;
    for (auto& [id, value] : column.values)
        value /= sum;
}

std::size_t column(std::size_t i, std::size_t from, std::size_t to)
{
    // i / (from - 1) * (to - 1), truncated, at most to - 1.
    const double scaled = static_cast<double>(i) / static_cast<double>(from - 1) * static_cast<double>(to - 1);
    return std::min(static_cast<std::size_t>(scaled), to - 1);
}

} // namespace

void computeThumbnailReply(const ClientRequest& request, const std::vector<Summary>& stored, ServerReply& reply)
{
    const std::size_t width = request.timelineWidth;
    const std::size_t count = stored.size();
    if (width == 0 || count == 0)
        throw std::out_of_range("A thumbnail needs a width and stored columns");
    reply.request = request;
    if (width == count || request.keepOriginal) {
        reply.timeline = stored;
    } else if (width > count) {
        reply.timeline.clear();
        reply.timeline.reserve(width);
        for (std::size_t i = 0; i < width; ++i)
            reply.timeline.push_back(stored[column(i, width, count)]);
    } else {
        reply.timeline.assign(width, Summary {});
        for (std::size_t i = 0; i < count; ++i) {
            Summary& target = reply.timeline[column(i, count, width)];
            for (const auto& [id, value] : stored[i].values)
                target.values[id] += value;
        }
    }
    if (request.keepOriginal)
        return;
    for (Summary& summary : reply.timeline)
        normalise(summary);
    if (request.type != regionActivity)
        return;
    const double threshold = request.timelineHeight == 0 ? std::numeric_limits<double>::infinity()
                                                         : 0.5 / static_cast<double>(request.timelineHeight);
    for (Summary& summary : reply.timeline)
        std::erase_if(summary.values, [threshold](const auto& entry) { return entry.second < threshold; });
}

} // namespace Ctp::Thumbnail

namespace Boss {

ThumbnailRequest::ThumbnailRequest(SessionInterface& session, const UniParListC& request)
    : FileRequest(request)
    , m_session(session)
    , m_request(readRequest<Ctp::Thumbnail::ClientRequest>(request))
{
}

std::optional<RequestHandler::Replies> ThumbnailRequest::takeReplies()
{
    QueryLimits::checkTimelineWidth(m_request.timelineWidth);
    if (!m_session.m_traceOpen.load() || m_request.timelineWidth == 0)
        return errorReply(Ctp::Error::Unspecified, "");
    // A copy taken under the session's lock: the workers may replace the
    // store while this request is answered.
    const Ctp::Thumbnail::Thumbnails thumbnails = m_session.thumbnails();
    const auto stored = thumbnails.find(m_request.type);
    if (stored == thumbnails.end() || stored->second.empty())
        return errorReply(Ctp::Error::Unspecified, "");
    Ctp::Thumbnail::ServerReply reply;
    Ctp::Thumbnail::computeThumbnailReply(m_request, stored->second, reply);
    return replyWith(reply);
}

} // namespace Boss
