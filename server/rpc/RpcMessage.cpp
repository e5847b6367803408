#include "rpc/RpcMessage.h"

#include <msgpack.hpp>

#include <typeinfo>
#include <utility>

namespace intercom {

RpcMessage::RpcMessage(
    Channel channel, Priority priority, std::string&& functionName, std::uint64_t callId, std::uint32_t source)
    : m_priority(priority)
    , m_functionName(std::move(functionName))
    , m_callId(callId)
    , m_source(source)
    , m_channel(channel)
{
}

int RpcMessage::typeOf(const UniParListC& payload)
{
    const auto& value = dynamic_cast<const MsgPack&>(payload.at(typeKey));
    return value.as<int>();
}

MsgPack& RpcMessage::valueAt(UniParListC& payload, std::int32_t key)
{
    return dynamic_cast<MsgPack&>(payload.at(key));
}

const msgpack::object* RpcMessage::decodeHeader(const UniParInterface& header)
{
    const msgpack::object& root = dynamic_cast<const MsgPack&>(header).object();
    if (root.type != msgpack::type::ARRAY)
        throw msgpack::type_error();
    const msgpack::object_array& outer = root.via.array;
    if (outer.size >= 1) {
        const msgpack::object& fields = outer.ptr[0];
        if (fields.type != msgpack::type::ARRAY)
            throw msgpack::type_error();
        const msgpack::object_array& f = fields.via.array;
        // Missing trailing elements keep their defaults; surplus ones are ignored.
        if (f.size > 0)
            m_priority = static_cast<Priority>(f.ptr[0].as<std::uint8_t>());
        if (f.size > 1)
            m_functionName = f.ptr[1].as<std::string>();
        if (f.size > 2)
            m_callId = f.ptr[2].as<std::uint64_t>();
        if (f.size > 3)
            m_source = f.ptr[3].as<std::uint32_t>();
        if (f.size > 4)
            m_channel = static_cast<Channel>(f.ptr[4].as<std::uint8_t>());
        if (f.size > 5) {
            const msgpack::object& parts = f.ptr[5];
            if (parts.type != msgpack::type::ARRAY || parts.via.array.size != 2)
                throw msgpack::type_error();
            m_partIndex = parts.via.array.ptr[0].as<std::uint64_t>();
            m_partCount = parts.via.array.ptr[1].as<std::uint64_t>();
        }
    }
    return outer.size >= 2 ? &outer.ptr[1] : nullptr;
}

} // namespace intercom
