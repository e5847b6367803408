#include "rpc/RpcRequest.h"

#include "serialization/WirePacker.h"

#include <msgpack.hpp>

#include <utility>

namespace intercom {

RpcRequest::RpcRequest(Channel channel, Priority priority, std::string&& functionName, std::uint64_t callId,
    std::uint32_t source, Mode mode, MsgPack&& arguments)
    : RpcMessage(channel, priority, std::move(functionName), callId, source)
    , m_mode(mode)
    , m_arguments(std::move(arguments))
{
}

RpcRequest::RpcRequest(network::Message&& message)
{
    const msgpack::object* second = decodeHeader(message.payload.at(headerKey));
    if (second)
        m_mode = static_cast<Mode>(second->as<std::uint8_t>());
    m_arguments = std::move(valueAt(message.payload, argumentsKey));
    setSource(message.source);
}

UniParListC RpcRequest::serialize() const
{
    return build(MsgPack(m_arguments));
}

UniParListC RpcRequest::release()
{
    return build(std::move(m_arguments));
}

UniParListC RpcRequest::build(MsgPack&& arguments) const
{
    UniParListC list(UniParListC::plainVersion);
    list.insert(typeKey, static_cast<int>(Type::Request));
    list.get(argumentsKey).assignMove(std::move(arguments));

    std::vector<char> bytes;
    WireBuffer buffer(bytes);
    WirePacker packer(buffer);
    packHeaderStart(packer);
    packer.pack(static_cast<std::uint8_t>(m_mode));
    MsgPack header;
    header.setEncoded(bytes.data(), bytes.size());
    list.get(headerKey).assignMove(std::move(header));
    return list;
}

} // namespace intercom
