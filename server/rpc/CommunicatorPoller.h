#pragma once

#include "rpc/ArrivalSignal.h"
#include "rpc/Channel.h"
#include "rpc/Communicator.h"

#include <memory>
#include <optional>
#include <utility>
#include <vector>

namespace intercom {

// Receives from a rank's communicators in turn. When the transport can
// signal arrivals, one wait covers all of them, so a message on any channel
// is taken at once; otherwise each poll waits on the next communicator only.
class CommunicatorPoller {
public:
    using Entry = std::pair<Channel, network::Communicator*>;

    explicit CommunicatorPoller(std::vector<Entry> communicators);
    ~CommunicatorPoller();
    CommunicatorPoller(const CommunicatorPoller&) = delete;
    CommunicatorPoller& operator=(const CommunicatorPoller&) = delete;

    // Receives one message, waiting at most timeoutMs milliseconds
    // (truncated to whole milliseconds); true when one came.
    bool pollNext(double timeoutMs);

    // The message of the last successful poll and the channel it came on.
    std::optional<network::Message>& message() { return m_slot; }
    Channel channel() const { return m_slotChannel; }

    // Ends a wait in progress early.
    void wake();

private:
    bool sweep();

    std::vector<Entry> m_communicators;
    std::size_t m_index = 0;
    std::optional<network::Message> m_slot;
    Channel m_slotChannel = Channel::UNDEFINED;
    std::shared_ptr<utils::ArrivalSignal> m_signal;
};

} // namespace intercom
