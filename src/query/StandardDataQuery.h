#pragma once

#include "query/BaseQuery.h"
#include "query/ReceiverInterface.h"

#include "serialization/Envelope.h"
#include "serialization/MsgPack.h"

#include <cstdint>
#include <exception>
#include <memory>
#include <string>
#include <type_traits>
#include <utility>
#include <variant>

// The decoded data of a query: the reply header and, unless the command has
// no reply record, the whole ServerReply record.
template <typename ServerReply> struct StandardQueryData : public BaseQueryData, public ServerReply {
};

template <> struct StandardQueryData<void> : public BaseQueryData {
};

// The query of one command. The request record (none when ClientRequest is
// void; a plain integer for the cancel command) goes under the request
// payload key, the reply record is read from the reply payload key. Records
// are written and read through their msgpack hooks.
template <std::uint32_t Command, typename ClientRequest, typename ServerReply, bool Cacheable>
class StandardDataQuery : public BaseQuery {
public:
    struct Data : public StandardQueryData<ServerReply> { };
    using Receiver = ReceiverInterface<Data, Command>;
    using Request = std::conditional_t<std::is_void_v<ClientRequest>, std::monostate, ClientRequest>;
    using Reply = std::conditional_t<std::is_void_v<ServerReply>, std::monostate, ServerReply>;

    static constexpr std::uint32_t command = Command;

    explicit StandardDataQuery(Receiver* receiver, Request request = {})
        : m_receiver(receiver)
        , m_request(std::move(request))
    {
    }

    UniParListC writeRequest(bool compress) const override
    {
        UniParListC list(compress ? UniParListC::compressedVersion : UniParListC::plainVersion);
        list.insert(Ctp::RequestKey::Command, Command);
        if constexpr (!std::is_void_v<ClientRequest>)
            list.insert(Ctp::RequestKey::Payload, m_request);
        return list;
    }

    // A successful reply whose record cannot be read (missing, not a msgpack
    // value, wrong shape) is delivered as unsuccessful with the reason in its
    // message, so that the receiver and the transaction still learn of it.
    void receiveReply(const UniParListC& reply, const BaseQueryData& header) override
    {
        auto data = std::make_unique<Data>();
        data->setHeader(header);
        if constexpr (!std::is_void_v<ServerReply>) {
            if (data->success) {
                ServerReply& record = *data;
                try {
                    dynamic_cast<const MsgPack&>(reply.at(Ctp::ReplyKey::Payload)).load(record);
                    postProcess(record);
                } catch (const std::exception& e) {
                    this->setReplyReadable(false);
                    record = ServerReply {};
                    data->success = false;
                    data->message = std::string("The reply could not be read: ") + e.what();
                }
            }
        }
        if (m_receiver)
            m_receiver->receive(std::move(data));
    }

    bool isCacheable() const override { return Cacheable; }

    // Called with the decoded reply record before it is handed over.
    virtual void postProcess(Reply&) { }

    const Request& request() const { return m_request; }
    Receiver* receiver() const { return m_receiver; }

private:
    Receiver* m_receiver;
    Request m_request;
};
