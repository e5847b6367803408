#include "rpc/RpcResponse.h"

#include "serialization/WirePacker.h"

#include <msgpack.hpp>

#include <utility>

namespace intercom {

namespace {

std::string copyName(const RpcRequest& request)
{
    return request.functionName();
}

} // namespace

RpcResponse::RpcResponse(const RpcRequest& request, const MsgPack& result)
    : RpcResponse(request, MsgPack(result))
{
}

RpcResponse::RpcResponse(const RpcRequest& request, MsgPack&& result)
    : RpcMessage(request.channel(), request.priority(), copyName(request), request.callId(), request.source())
    , m_result(std::move(result))
{
}

RpcResponse::RpcResponse(const RpcRequest& request, ErrorInfo&& error)
    : RpcMessage(request.channel(), request.priority(), copyName(request), request.callId(), request.source())
    , m_typeHash(error.typeHash)
    , m_errorCode(error.errorCode)
    , m_description(std::move(error.description))
{
}

RpcResponse::RpcResponse(network::Message&& message)
{
    const msgpack::object* second = decodeHeader(message.payload.at(headerKey));
    if (second) {
        if (second->type != msgpack::type::MAP)
            throw msgpack::type_error();
        const msgpack::object_map& map = second->via.map;
        for (std::uint32_t i = 0; i < map.size; ++i) {
            const msgpack::object_kv& entry = map.ptr[i];
            if (entry.key.type != msgpack::type::STR)
                throw msgpack::type_error();
            const std::string key = entry.key.as<std::string>();
            if (key == "TypeHash")
                m_typeHash = entry.val.as<std::uint64_t>();
            else if (key == "ErroCode")
                m_errorCode = entry.val.as<std::int64_t>();
            else if (key == "Description")
                m_description = entry.val.as<std::string>();
        }
    }
    m_result = std::move(valueAt(message.payload, resultKey));
    setSource(message.source);
}

std::optional<ErrorInfo> RpcResponse::error() const
{
    if (m_description.empty())
        return std::nullopt;
    return ErrorInfo { m_typeHash, m_errorCode, m_description };
}

UniParListC RpcResponse::serialize() const
{
    return build(MsgPack(m_result));
}

UniParListC RpcResponse::release()
{
    return build(std::move(m_result));
}

UniParListC RpcResponse::build(MsgPack&& result) const
{
    UniParListC list(UniParListC::plainVersion);
    list.insert(typeKey, static_cast<int>(Type::Response));
    list.get(resultKey).assignMove(std::move(result));

    std::vector<char> bytes;
    WireBuffer buffer(bytes);
    WirePacker packer(buffer);
    packHeaderStart(packer);
    packer.pack_map(3);
    packer.pack(std::string("TypeHash"));
    packer.pack(m_typeHash);
    // The key's spelling is part of the wire format.
    packer.pack(std::string("ErroCode"));
    packer.pack(m_errorCode);
    packer.pack(std::string("Description"));
    packer.pack(m_description);
    MsgPack header;
    header.setEncoded(bytes.data(), bytes.size());
    list.get(headerKey).assignMove(std::move(header));
    return list;
}

} // namespace intercom
