#pragma once

#include "rpc/ArrivalSignal.h"
#include "rpc/Message.h"

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>

namespace network {

// A group of ranks numbered 0 .. size-1, seen from one member. Several
// threads of that member may use it at once.
class Communicator {
public:
    virtual ~Communicator() = default;

    // A second endpoint of the same rank in the same group (same queues).
    virtual std::unique_ptr<Communicator> clone() const = 0;
    virtual std::uint32_t size() const = 0;
    virtual std::uint32_t rank() const = 0;
    virtual bool isRoot() const = 0;
    // Delivers list to member destination (the own rank included);
    // std::out_of_range for a destination outside the group.
    virtual void send(std::size_t destination, UniParListC&& list) = 0;
    // The oldest message for the own rank, waiting at most timeout.
    virtual std::optional<Message> receive(const std::chrono::milliseconds& timeout) = 0;
    // Delivers list to every member but the own rank.
    virtual void broadcast(UniParListC&& list) = 0;

    // Lets one thread sleep on several communicators: every later arrival for
    // the own rank notifies signal. False when the transport cannot do this.
    virtual bool setArrivalSignal(std::shared_ptr<utils::ArrivalSignal> signal)
    {
        (void)signal;
        return false;
    }
};

} // namespace network
