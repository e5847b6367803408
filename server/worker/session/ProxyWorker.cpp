#include "worker/session/ProxyWorker.h"

#include "rpc/RpcRegistry.h"

#include <tuple>
#include <utility>

namespace Worker {

ProxyWorker::ProxyWorker()
    : enqueueUnmatchedMessages([](std::uint32_t, std::uint64_t, std::vector<UnmatchedMessage>, bool) {})
    , enqueueEventsToDistribute([](std::uint32_t, std::uint64_t, UniFmtTypes::EventsPerWorker, bool) {})
{
}

ProxyWorker::ProxyWorker(const intercom::RpcRegistry* registry)
    : ProxyWorker()
{
    using intercom::Channel;
    using intercom::Priority;
    if (!registry || !intercom::hasCommunicator(registry->communicators(), Channel::INTRA))
        return;
    enqueueUnmatchedMessages = registry->getFunctionImpl<void>(Channel::INTRA, Priority::High,
        enqueueUnmatchedMessagesFunction, std::tuple<std::uint64_t, std::vector<UnmatchedMessage>, bool> {});
    enqueueEventsToDistribute = registry->getFunctionImpl<void>(Channel::INTRA, Priority::High,
        enqueueEventsToDistributeFunction, std::tuple<std::uint64_t, UniFmtTypes::EventsPerWorker, bool> {});
}

} // namespace Worker
