#pragma once

#include "worker/store/UniFmtTypes.h"

#include <cstddef>
#include <cstdint>
#include <deque>
#include <map>
#include <string>
#include <tuple>
#include <vector>

// Pairs the send and the receive half of point-to-point messages, first in,
// first out per (sender, receiver, communicator, tag). Halves that have no
// partner yet wait in the table; those still waiting at the end of loading
// are reported, never stored as messages. Used by the reading thread only.
class PendingMessageTable {
public:
    // Sender, receiver, communicator, tag: compared as signed values.
    using MessageKey = std::tuple<std::int32_t, std::int32_t, std::int32_t, std::int32_t>;

    enum MatchResult : int {
        Pending = 0,
        Matched = 1,
        // Matched, but the send lies after the receive (or a time is not a
        // number); the text says so.
        MatchedIrregularly = 2,
    };

    struct PendingHalf {
        bool isSend = false;
        UniFmtTypes::MessageEnd end;
        // The type of a waiting send; 0 for a waiting receive.
        std::int32_t type = 0;
        UniFmtTypes::PropertyMap attributes;
    };

    struct PendingMessageInfo {
        std::int32_t sender = -1;
        std::int32_t receiver = -1;
        bool isSend = false;
        std::int32_t location = -1;
        double time = 0.0;
        std::int32_t communicator = -1;
        std::int32_t tag = -1;
        std::int32_t type = 0;
    };

    // The size of the end that is not known yet, and of a size not given.
    static constexpr std::uint64_t unfilledSize = ~std::uint64_t { 1 };
    static constexpr std::uint64_t unknownSize = ~std::uint64_t { 0 };

    // message holds its origin end. On a match its destination end, and its
    // attributes, come from the waiting receive; a half left waiting takes
    // message's attributes along.
    MatchResult matchSendEvent(
        std::int32_t sender, std::int32_t receiver, UniFmtTypes::MessageData& message, std::string& text);
    // message holds its destination end. On a match its origin end, type
    // and attributes come from the waiting send; a half left waiting takes
    // message's attributes along.
    MatchResult matchReceiveEvent(
        std::int32_t sender, std::int32_t receiver, UniFmtTypes::MessageData& message, std::string& text);

    // Halves waiting in all queues.
    std::uint64_t pendingHalfCount() const;
    // For every key with waiting halves, in key order, its oldest half.
    std::vector<PendingMessageInfo> firstPendingHalves() const;

    // What a caller does with an irregular match: the waiting half's time
    // moves next to the other one (one tick after the send, or one tick
    // before the receive but not below 0).
    static void correctIrregularReceive(UniFmtTypes::MessageData& message);
    static void correctIrregularSend(UniFmtTypes::MessageData& message);
    // Both sizes become the sender's, or the receiver's when the sender
    // gave none, or 0 when neither did.
    static void reconcileSizes(UniFmtTypes::MessageData& message);

private:
    std::map<MessageKey, std::deque<PendingHalf>> m_queues;
};
