#pragma once

#include "rpc/ErrorInfo.h"
#include "rpc/Message.h"
#include "rpc/RpcMessage.h"
#include "rpc/RpcRequest.h"
#include "serialization/MsgPack.h"

#include <optional>

namespace intercom {

// Carries a function's result, or its failure, back to the caller.
class RpcResponse : public RpcMessage {
public:
    // A successful reply to request.
    RpcResponse(const RpcRequest& request, const MsgPack& result);
    RpcResponse(const RpcRequest& request, MsgPack&& result);
    // An error reply to request: nil result, the error's fields.
    RpcResponse(const RpcRequest& request, ErrorInfo&& error);

    // Decodes a received message; its source replaces the header's.
    explicit RpcResponse(network::Message&& message);

    RpcResponse(RpcResponse&&) = default;
    RpcResponse& operator=(RpcResponse&&) = default;
    ~RpcResponse() override = default;

    UniParListC serialize() const override;
    UniParListC release();

    const MsgPack& result() const { return m_result; }
    MsgPack takeResult() { return std::move(m_result); }
    std::uint64_t typeHash() const { return m_typeHash; }
    std::int64_t errorCode() const { return m_errorCode; }
    const std::string& description() const { return m_description; }

    // Engaged exactly for an error reply (non-empty description).
    std::optional<ErrorInfo> error() const;

private:
    UniParListC build(MsgPack&& result) const;

    MsgPack m_result;
    std::uint64_t m_typeHash = 0;
    std::int64_t m_errorCode = 0;
    std::string m_description;
};

} // namespace intercom
