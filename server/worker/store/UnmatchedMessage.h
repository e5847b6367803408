#pragma once

#include "serialization/RecordRules.h"

#include <cstdint>
#include <unordered_map>

namespace Worker {

// The receive half of a point-to-point message, shipped to the worker that
// owns its sender, where the send half waits. Travels as an array of twelve.
struct UnmatchedMessage {
    std::int32_t sender = -1;
    std::int32_t receiver = -1;
    // Unknown on the receiving side.
    double sendTime = 0.0;
    double receiveTime = 0.0;
    std::int32_t destinationLocation = 0;
    std::int32_t communicator = 0;
    std::int32_t tag = 0;
    std::uint64_t size = 0;
    std::int32_t reserved = -1;
    std::int32_t destinationSourceCodeLocation = -1;
    std::int32_t type = -2;
    std::unordered_map<std::int32_t, double> attributes;

    // A half as its receiver's worker queues it.
    static UnmatchedMessage fromReceive(std::int32_t sender, std::int32_t receiver, double receiveTime,
        std::int32_t communicator, std::int32_t tag, std::uint64_t size, std::int32_t sourceCodeLocation)
    {
        UnmatchedMessage half;
        half.sender = sender;
        half.receiver = receiver;
        half.sendTime = -1.0;
        half.receiveTime = receiveTime;
        half.destinationLocation = receiver;
        half.communicator = communicator;
        half.tag = tag;
        half.size = size;
        half.reserved = 0;
        half.destinationSourceCodeLocation = sourceCodeLocation;
        return half;
    }

    template <typename Self, typename Fields> static void fields(Self& self, Fields& f)
    {
        f(self.sender)(self.receiver)(self.sendTime)(self.receiveTime)(self.destinationLocation)(self.communicator)(
            self.tag)(self.size)(self.reserved)(self.destinationSourceCodeLocation)(self.type)(self.attributes);
    }
    ORVANE_ARRAY_HOOKS
};

} // namespace Worker
