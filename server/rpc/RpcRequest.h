#pragma once

#include "rpc/Message.h"
#include "rpc/RpcMessage.h"
#include "serialization/MsgPack.h"

namespace intercom {

// Asks a rank to run a registered function.
class RpcRequest : public RpcMessage {
public:
    enum class Mode : std::uint8_t {
        PointToPoint = 0, // one reply to the sender
        Collective = 1, // the reply rules of collective calls
        Notification = 2, // no reply at all
    };

    RpcRequest(Channel channel, Priority priority, std::string&& functionName, std::uint64_t callId,
        std::uint32_t source, Mode mode, MsgPack&& arguments);

    // Decodes a received message; its source replaces the header's.
    // Throws the errors of a missing key or a header of the wrong shape.
    explicit RpcRequest(network::Message&& message);

    RpcRequest(RpcRequest&&) = default;
    RpcRequest& operator=(RpcRequest&&) = default;
    RpcRequest(const RpcRequest&) = default;
    RpcRequest& operator=(const RpcRequest&) = default;
    ~RpcRequest() override = default;

    UniParListC serialize() const override;
    // The same list, moving the arguments out of this request.
    UniParListC release();

    Mode mode() const { return m_mode; }
    const MsgPack& arguments() const { return m_arguments; }
    MsgPack& arguments() { return m_arguments; }

private:
    UniParListC build(MsgPack&& arguments) const;

    Mode m_mode = Mode::PointToPoint;
    MsgPack m_arguments;
};

} // namespace intercom
