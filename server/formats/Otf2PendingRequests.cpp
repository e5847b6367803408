#include "formats/Otf2PendingRequests.h"

#include <algorithm>
#include <iterator>
#include <utility>

bool Otf2PendingRequests::conflicts(Kind kind, const Event& event, const Event& requestOwn)
{
    return kind != Kind::Isend || sameChannel(std::get<Message>(event), std::get<Message>(requestOwn));
}

bool Otf2PendingRequests::issue(Kind kind, std::uint64_t requestId, Event own)
{
    for (const Request& request : m_requests)
        if (request.requestId == requestId)
            return false;
    Request request;
    request.kind = kind;
    request.requestId = requestId;
    request.events.push_back(std::move(own));
    m_requests.push_back(std::move(request));
    return true;
}

bool Otf2PendingRequests::holdBack(Kind kind, Event& event)
{
    for (auto request = m_requests.rbegin(); request != m_requests.rend(); ++request) {
        if (request->kind == kind && conflicts(kind, event, request->events.front())) {
            request->events.push_back(std::move(event));
            return true;
        }
    }
    return false;
}

std::optional<Otf2PendingRequests::Found> Otf2PendingRequests::find(std::uint64_t requestId)
{
    for (Request& request : m_requests)
        if (request.requestId == requestId)
            return Found { request.kind, request.events.front() };
    return std::nullopt;
}

std::deque<Otf2PendingRequests::Event> Otf2PendingRequests::close(std::uint64_t requestId, OwnEvent own)
{
    auto request = std::find_if(
        m_requests.begin(), m_requests.end(), [&](const Request& r) { return r.requestId == requestId; });
    if (request == m_requests.end())
        return {};
    const Kind kind = request->kind;
    // Taken off the list first: the events are stored whatever they meet.
    std::deque<Event> events = std::move(request->events);
    std::optional<Event> dropped;
    if (own == OwnEvent::Drop) {
        dropped = std::move(events.front());
        events.pop_front();
    }
    const Event& ownEvent = dropped ? *dropped : events.front();
    for (auto earlier = std::make_reverse_iterator(request); earlier != m_requests.rend(); ++earlier) {
        if (earlier->kind != kind || !conflicts(kind, ownEvent, earlier->events.front()))
            continue;
        std::move(events.begin(), events.end(), std::back_inserter(earlier->events));
        m_requests.erase(request);
        return {};
    }
    m_requests.erase(request);
    return events;
}

Otf2PendingRequests::Abandoned Otf2PendingRequests::abandonAll()
{
    Abandoned result;
    std::list<Request> requests = std::exchange(m_requests, {});
    for (Request& request : requests) {
        ++result.requests;
        for (std::size_t i = 1; i < request.events.size(); ++i)
            result.waiting.push_back(std::move(request.events[i]));
    }
    return result;
}
