#include "query/SessionQueries.h"

#include "serialization/Envelope.h"
#include "serialization/MsgPack.h"

#include <msgpack.hpp>

#include <string_view>

UniParListC ProgressQuery::writeRequest(bool) const
{
    UniParListC list(UniParListC::plainVersion);
    list.insert(Ctp::RequestKey::Command, command);
    return list;
}

void ProgressQuery::receiveReply(const UniParListC& reply, const BaseQueryData& header)
{
    auto data = std::make_unique<Data>();
    data->setHeader(header);
    data->time = 0.0;
    if (data->success) {
        try {
            if (reply.contains(Ctp::ReplyKey::Payload)) {
                const msgpack::object& record = dynamic_cast<const MsgPack&>(reply.at(Ctp::ReplyKey::Payload)).object();
                if (record.type != msgpack::type::MAP)
                    throw msgpack::type_error();
                data->time = -1.0;
                for (std::uint32_t i = 0; i < record.via.map.size; ++i) {
                    const msgpack::object_kv& entry = record.via.map.ptr[i];
                    if (entry.key.type != msgpack::type::STR)
                        continue;
                    const std::string_view key(entry.key.via.str.ptr, entry.key.via.str.size);
                    if (key == "Progress")
                        data->progress = entry.val.as<double>();
                    else if (key == "Time")
                        data->time = entry.val.as<double>();
                }
            } else {
                data->progress = dynamic_cast<const MsgPack&>(reply.at(legacyProgressKey)).as<double>();
                if (reply.contains(legacyTimeKey))
                    data->time = dynamic_cast<const MsgPack&>(reply.at(legacyTimeKey)).as<double>();
            }
        } catch (const std::exception& e) {
            setReplyReadable(false);
            data->progress = 0.0;
            data->time = 0.0;
            data->success = false;
            data->message = std::string("The reply could not be read: ") + e.what();
        }
    }
    if (m_receiver)
        m_receiver->receive(std::move(data));
}

void TraceFeatureFlags::setTraceFeatures(const std::set<std::int32_t>& features)
{
    first = features.contains(0);
    second = features.contains(2);
    third = features.contains(1) || !features.contains(2);
    fourth = features.contains(3);
    fifth = features.contains(4);
}
