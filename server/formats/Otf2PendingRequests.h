#pragma once

#include <cstddef>
#include <cstdint>
#include <deque>
#include <limits>
#include <list>
#include <optional>
#include <unordered_map>
#include <variant>
#include <vector>

// The unfinished non-blocking requests of one process, oldest first. An
// operation that conflicts with an unfinished request waits behind it, so
// that the halves of messages reach the trace store's matcher in the order
// in which the process started them. A request conflicts with an older one
// of its kind: isends only on the same channel (peer, communicator, tag),
// irecvs and non-blocking collectives always.
class Otf2PendingRequests {
public:
    static constexpr std::uint32_t undefinedRef = std::numeric_limits<std::uint32_t>::max();

    enum class Kind : std::int32_t { Isend = 1, Irecv = 2, NonBlockingCollective = 3 };
    // One message half as read, before the partner's rank is translated.
    struct Message {
        // Number of the location that recorded the half (an irecv: the one
        // that completed it).
        std::int32_t location = -1;
        double time = 0.0;
        // The receiver of a send, the sender of a receive (a rank).
        std::uint32_t peer = undefinedRef;
        std::uint32_t communicator = undefinedRef;
        std::uint32_t tag = undefinedRef;
        std::uint64_t size = ~std::uint64_t { 0 };
        std::unordered_map<std::int32_t, double> attributes;
        bool isSend = true;
    };
    // One collective operation as read; root and communicator are still the
    // archive's references.
    struct Collective {
        double beginTime = -1.0;
        double endTime = -1.0;
        std::uint32_t root = undefinedRef;
        std::uint32_t communicator = undefinedRef;
        std::uint32_t collectiveType = undefinedRef;
        std::uint64_t sizeSent = ~std::uint64_t { 0 };
        std::uint64_t sizeReceived = ~std::uint64_t { 0 };
        // 1 for a blocking operation, 0 for a non-blocking one.
        std::uint32_t issueMark = 0;
        // Number of the location that ended the operation; -1 until known.
        std::int32_t location = -1;
    };
    using Event = std::variant<Message, Collective>;

    // A completed request's own event is stored; a cancelled one's is not.
    enum class OwnEvent { Keep, Drop };
    struct Found {
        Kind kind;
        // The request's own event, for its completion to fill in.
        Event& own;
    };
    struct Abandoned {
        std::uint64_t requests = 0;
        // What waited behind them, in issue order.
        std::vector<Event> waiting;
    };

    static bool sameChannel(const Message& a, const Message& b)
    {
        return a.peer == b.peer && a.communicator == b.communicator && a.tag == b.tag;
    }

    // Appends a request with its own event; false when one with the id is
    // pending already.
    bool issue(Kind kind, std::uint64_t requestId, Event own);
    // Holds the event back behind the newest request of the kind that it
    // conflicts with; false, the event untouched, when there is none.
    bool holdBack(Kind kind, Event& event);
    // Empty when no request has the id.
    std::optional<Found> find(std::uint64_t requestId);
    // Ends the pending request with the id: its events wait behind the
    // nearest older request that it conflicts with, or else are returned,
    // oldest first, for storing.
    std::deque<Event> close(std::uint64_t requestId, OwnEvent own);
    // Ends every request; their own operations are incomplete and dropped.
    Abandoned abandonAll();
    bool empty() const { return m_requests.empty(); }

private:
    struct Request {
        Kind kind = Kind::Isend;
        std::uint64_t requestId = 0;
        // The own event first, then the events held back behind it.
        std::deque<Event> events;
    };
    static bool conflicts(Kind kind, const Event& event, const Event& requestOwn);

    std::list<Request> m_requests;
};
