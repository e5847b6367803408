#pragma once

#include "boss/service/ServiceApiC.h"

#include "serialization/UniParListC.h"

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <deque>
#include <memory>
#include <mutex>
#include <set>

// The in-process front end: the internal server's boss and the GUI's
// transport in the same process exchange lists through a pair of in-memory
// queues, without any bytes in between. A server-side object offers a pair
// in a process-wide rendezvous from its first acceptClient on; a client-side
// object takes the first pair on offer in connect. When either end is
// destroyed both queues close: the other end still receives what was queued,
// then gets Failure for good. An object connects at most once.
class ServiceApiThreadsC : public ServiceApiC {
public:
    // How long receive waits for a list.
    static constexpr std::chrono::milliseconds receiveWait { 50 };

    ServiceApiThreadsC() = default;
    ~ServiceApiThreadsC() override;

    // Success once a waiting server-side object was joined within the wait;
    // Failure otherwise, and for an object that already holds a pair.
    Result connect(double timeoutMs) override;
    // Always Success: nothing to prepare.
    Result listen() override;
    // Success once a client has taken this object's pair, else Pending.
    Result acceptClient(double timeoutMs) override;
    // Success with the next list; Pending when none came within
    // receiveWait; Failure when not connected, or the peer is gone and the
    // queue is empty.
    Result receive(UniParListC& out) override;
    // Success when a copy was queued; Failure when not connected or the peer
    // is gone.
    Result send(const UniParListC& list) override;

    // Pairs waiting for a client in this process (for tests).
    static std::size_t pendingCount();

    struct Channel {
        std::mutex mutex;
        std::condition_variable changed;
        bool open = false;
        std::deque<UniParListC> queue;
    };

    struct CommunicationChannels {
        // A client has joined the pair; both ends may read it while going.
        std::atomic<bool> taken { false };
        // A client has joined at some time; never cleared, so that a client
        // that came and went before acceptClient looked is still accepted
        // (its session then sees Failure and ends).
        std::atomic<bool> joined { false };
        Channel toServer;
        Channel toClient;
    };

private:
    static void openChannel(Channel& channel);
    static void closeChannel(Channel& channel);

    Channel* m_receiveChannel = nullptr;
    Channel* m_sendChannel = nullptr;
    std::shared_ptr<CommunicationChannels> m_channels;
};
