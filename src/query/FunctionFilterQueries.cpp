#include "query/FunctionFilterQueries.h"

#include "serialization/Envelope.h"
#include "serialization/MsgPack.h"
#include "serialization/WirePacker.h"

#include <msgpack.hpp>

#include <string_view>

AddFunctionFilterQuery::AddFunctionFilterQuery(Receiver* receiver)
    : m_receiver(receiver)
{
}

void AddFunctionFilterQuery::append(std::int32_t type, bool negate, double value, CompressedSet<int> ids)
{
    Ctp::FunctionFilter::Rule rule;
    rule.type = type;
    rule.negate = negate;
    rule.value = value;
    rule.stateTokens = std::move(ids);
    m_request.rules.push_back(std::move(rule));
}

void AddFunctionFilterQuery::addRule(const std::vector<int>& ids, bool negate, bool group)
{
    append(group ? 3 : 1, negate, 0.0, CompressedSet<int>::fromValues(ids));
}

void AddFunctionFilterQuery::addRule(bool negate, double value)
{
    append(0, negate, value);
}

void AddFunctionFilterQuery::addInvocationsPerProcessRule(std::int64_t threshold, bool negate)
{
    append(2, negate, static_cast<double>(threshold));
}

void AddFunctionFilterQuery::addCallLevelRule(std::int64_t level, bool negate)
{
    append(4, negate, static_cast<double>(level));
}

void AddFunctionFilterQuery::addCycleNumberRule(std::int64_t number, bool negate)
{
    append(5, negate, static_cast<double>(number));
}

void AddFunctionFilterQuery::addInstrumentationsRule(bool flag)
{
    append(6, false, flag ? 2.0 : 1.0);
}

UniParListC AddFunctionFilterQuery::writeRequest(bool compress) const
{
    UniParListC list(compress ? UniParListC::compressedVersion : UniParListC::plainVersion);
    list.insert(Ctp::RequestKey::Command, command);
    list.insert(Ctp::RequestKey::Payload, m_request);
    return list;
}

void AddFunctionFilterQuery::receiveReply(const UniParListC& reply, const BaseQueryData& header)
{
    auto data = std::make_unique<AddFunctionFilterData>();
    data->setHeader(header);
    if (data->success) {
        try {
            const msgpack::object& record = dynamic_cast<const MsgPack&>(reply.at(Ctp::ReplyKey::Payload)).object();
            if (record.type != msgpack::type::MAP)
                throw msgpack::type_error();
            bool found = false;
            for (std::uint32_t i = 0; i < record.via.map.size; ++i) {
                const msgpack::object_kv& entry = record.via.map.ptr[i];
                if (entry.key.type == msgpack::type::STR
                    && std::string_view(entry.key.via.str.ptr, entry.key.via.str.size) == "FilterId") {
                    data->filterId = entry.val.as<std::uint32_t>();
                    found = true;
                }
            }
            if (!found)
                throw msgpack::type_error();
        } catch (const std::exception& e) {
            setReplyReadable(false);
            data->filterId = 0;
            data->success = false;
            data->message = std::string("The reply could not be read: ") + e.what();
        }
    }
    if (m_receiver)
        m_receiver->receive(std::move(data));
}

RemoveFunctionFilterQuery::RemoveFunctionFilterQuery(Receiver* receiver, std::uint32_t filterId)
    : m_receiver(receiver)
    , m_filterId(filterId)
{
}

UniParListC RemoveFunctionFilterQuery::writeRequest(bool) const
{
    std::vector<char> bytes;
    WireBuffer buffer(bytes);
    WirePacker packer(buffer);
    packer.pack_map(1);
    packer.pack(std::string("FilterId"));
    packer.pack(m_filterId);
    UniParListC list(UniParListC::plainVersion);
    list.insert(Ctp::RequestKey::Command, command);
    list.get(Ctp::RequestKey::Payload).setEncoded(bytes.data(), bytes.size());
    return list;
}

void RemoveFunctionFilterQuery::receiveReply(const UniParListC&, const BaseQueryData& header)
{
    auto data = std::make_unique<RemoveFunctionFilterData>();
    data->setHeader(header);
    if (m_receiver)
        m_receiver->receive(std::move(data));
}
