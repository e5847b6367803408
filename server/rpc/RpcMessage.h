#pragma once

#include "rpc/CallKey.h"
#include "rpc/Channel.h"
#include "serialization/UniParListC.h"

#include <cstdint>
#include <string>

namespace intercom {

// The header shared by requests and replies: which function, which call.
class RpcMessage {
public:
    enum class Type : int {
        Request = 0,
        Response = 1,
    };

    // Keys of the message's parameter list.
    static constexpr std::int32_t typeKey = 0x1000;
    static constexpr std::int32_t headerKey = 0x1001;
    static constexpr std::int32_t argumentsKey = 0x1002;
    static constexpr std::int32_t resultKey = 0x1003;

    RpcMessage(
        Channel channel, Priority priority, std::string&& functionName, std::uint64_t callId, std::uint32_t source);
    virtual ~RpcMessage() = default;

    // The message as a parameter list of version 2.0.0 (copies the payload).
    virtual UniParListC serialize() const = 0;

    Priority priority() const { return m_priority; }
    const std::string& functionName() const { return m_functionName; }
    std::uint64_t callId() const { return m_callId; }
    std::uint32_t source() const { return m_source; }
    Channel channel() const { return m_channel; }
    std::uint64_t partIndex() const { return m_partIndex; }
    std::uint64_t partCount() const { return m_partCount; }
    CallKey key() const { return CallKey { m_functionName, m_callId }; }

    void setSource(std::uint32_t source) { m_source = source; }
    void setPartIndex(std::uint64_t index) { m_partIndex = index; }
    void setPartCount(std::uint64_t count) { m_partCount = count; }

    // The message type stored under typeKey (msgpack::type_error, std::bad_cast
    // or std::out_of_range when it is missing or no integer).
    static int typeOf(const UniParListC& payload);

protected:
    // Fields of a message still to be decoded.
    RpcMessage() = default;
    RpcMessage(const RpcMessage&) = default;
    RpcMessage& operator=(const RpcMessage&) = default;
    RpcMessage(RpcMessage&&) = default;
    RpcMessage& operator=(RpcMessage&&) = default;

    // Packs [[priority, name, callId, source, channel, [partIndex, partCount]],
    // second] where the packer is positioned; second is written by the caller.
    template <typename Packer> void packHeaderStart(Packer& packer) const
    {
        packer.pack_array(2);
        packer.pack_array(6);
        packer.pack(static_cast<std::uint8_t>(m_priority));
        packer.pack(m_functionName);
        packer.pack(m_callId);
        packer.pack(m_source);
        packer.pack(static_cast<std::uint8_t>(m_channel));
        packer.pack_array(2);
        packer.pack(m_partIndex);
        packer.pack(m_partCount);
    }

    // Reads the header value of a received list into the fields and returns
    // its second element, or null when absent. msgpack::type_error for a
    // header of the wrong shape, std::bad_cast when it is no MsgPack.
    const msgpack::object* decodeHeader(const UniParInterface& header);

    // The value under key as a MsgPack (std::bad_cast otherwise).
    static MsgPack& valueAt(UniParListC& payload, std::int32_t key);

private:
    Priority m_priority = Priority::Low;
    std::string m_functionName;
    std::uint64_t m_callId = 0;
    std::uint32_t m_source = 0;
    Channel m_channel = Channel::UNDEFINED;
    std::uint64_t m_partIndex = 1;
    std::uint64_t m_partCount = 1;
};

} // namespace intercom
