#pragma once

#include "worker/store/UniFmtTypes.h"
#include "worker/store/UnmatchedMessage.h"

#include <cstdint>
#include <functional>
#include <vector>

namespace intercom {
class RpcRegistry;
}

namespace Worker {

// The calls through which a worker session hands records to the session of
// the same id on another worker. Each call returns once the other worker has
// stored the batch; a call to this worker's own index fails with
// std::logic_error "Cannot make a remote function call to self.".
struct ProxyWorker {
    static constexpr const char* enqueueUnmatchedMessagesFunction = "worker::session::enqueueUnmatchedMessages";
    static constexpr const char* enqueueEventsToDistributeFunction = "worker::session::enqueueEventsToDistribute";

    using EnqueueUnmatchedMessages = std::function<void(
        std::uint32_t destination, std::uint64_t sessionId, std::vector<UnmatchedMessage> halves, bool last)>;
    using EnqueueEventsToDistribute = std::function<void(
        std::uint32_t destination, std::uint64_t sessionId, UniFmtTypes::EventsPerWorker events, bool last)>;

    // Both calls take their batch and drop it (a single worker).
    ProxyWorker();
    // Calls on the workers' channel at high priority, so that they are
    // served while the destination's own reading blocks its low-priority
    // thread. Without a workers' channel, as the default.
    explicit ProxyWorker(const intercom::RpcRegistry* registry);

    EnqueueUnmatchedMessages enqueueUnmatchedMessages;
    EnqueueEventsToDistribute enqueueEventsToDistribute;
};

} // namespace Worker
