#pragma once

#include "query/BaseQuery.h"
#include "query/ReceiverInterface.h"

#include "serialization/Envelope.h"
#include "serialization/MsgPack.h"

#include <cstdint>
#include <exception>
#include <memory>
#include <string>
#include <utility>

// A query whose reply record is rebuilt into another shape before delivery.
// Derived classes implement reshape(), which may throw to reject a reply it
// cannot rebuild: the receiver then gets empty data, unsuccessful, with the
// reason in its message, and the reply stays out of the reply cache.
template <std::uint32_t Command, typename ClientRequest, typename ServerReply, typename QueryData>
class ReshapingQuery : public BaseQuery {
public:
    using Data = QueryData;
    using Receiver = ReceiverInterface<Data, Command>;
    using Request = ClientRequest;

    static constexpr std::uint32_t command = Command;

    ReshapingQuery(Receiver* receiver, Request request)
        : m_receiver(receiver)
        , m_request(std::move(request))
    {
    }

    UniParListC writeRequest(bool compress) const override
    {
        UniParListC list(compress ? UniParListC::compressedVersion : UniParListC::plainVersion);
        list.insert(Ctp::RequestKey::Command, Command);
        list.insert(Ctp::RequestKey::Payload, m_request);
        return list;
    }

    void receiveReply(const UniParListC& reply, const BaseQueryData& header) override
    {
        auto data = std::make_unique<Data>();
        data->setHeader(header);
        if (data->success) {
            try {
                ServerReply record;
                dynamic_cast<const MsgPack&>(reply.at(Ctp::ReplyKey::Payload)).load(record);
                reshape(std::move(record), *data);
            } catch (const std::exception& e) {
                setReplyReadable(false);
                data = std::make_unique<Data>();
                data->setHeader(header);
                data->success = false;
                data->message = std::string("The reply could not be read: ") + e.what();
            }
        }
        if (m_receiver)
            m_receiver->receive(std::move(data));
    }

    bool isCacheable() const override { return true; }

    const Request& request() const { return m_request; }
    Receiver* receiver() const { return m_receiver; }

protected:
    virtual void reshape(ServerReply&& record, Data& data) const = 0;

private:
    Receiver* m_receiver;
    Request m_request;
};
