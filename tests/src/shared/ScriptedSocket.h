#pragma once

// A transport whose server is the test: it keeps what the connection sends
// and the test answers with replies it builds, well-formed or not.

#include "ConnectionTestSupport.h"

#include "shared/TransactionalServerConnection.h"
#include "socket/BaseSocket.h"

#include "serialization/Envelope.h"
#include "serialization/UniParListC.h"
#include "serialization/WirePacker.h"

#include <gtest/gtest.h>

#include <QSharedPointer>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace scripted {

class ScriptedSocket : public BaseSocket {
public:
    BaseSocket& operator<<(const UniParListC& list) override
    {
        sent.push_back(list);
        return *this;
    }
    QString locationText(const QString& path) const override { return path; }
    void connectToHost() override { emit connected(); }

    void reply(const UniParListC& list) { emit replyIncoming(QSharedPointer<UniParListC>::create(list)); }

    std::vector<const UniParListC*> sentWith(std::uint32_t command) const
    {
        std::vector<const UniParListC*> found;
        for (const UniParListC& list : sent) {
            if (list.find<std::uint32_t>(Ctp::RequestKey::Command) == command)
                found.push_back(&list);
        }
        return found;
    }

    std::vector<UniParListC> sent;
};

inline std::int32_t refOf(const UniParListC& request)
{
    return *request.find<std::int32_t>(Ctp::RequestKey::QueryReference);
}

inline UniParListC okReply(std::int32_t ref)
{
    UniParListC reply;
    reply.insert(Ctp::ReplyKey::Status, std::uint32_t { 0 });
    reply.insert(Ctp::ReplyKey::QueryReference, ref);
    return reply;
}

inline UniParListC errorReply(std::int32_t ref, const std::string& message = "no trace open")
{
    UniParListC reply;
    reply.insert(Ctp::ReplyKey::Status, std::uint32_t { 1 });
    reply.insert(Ctp::ReplyKey::QueryReference, ref);
    reply.insert(Ctp::ReplyKey::ErrorCode, std::uint32_t { 7 });
    reply.insert(Ctp::ReplyKey::ErrorMessage, message);
    return reply;
}

// A successful reply whose payload is the msgpack bytes pack writes.
template <typename Pack> UniParListC packedReply(std::int32_t ref, const Pack& pack)
{
    std::vector<char> bytes;
    WireBuffer buffer(bytes);
    WirePacker packer(buffer);
    pack(packer);
    UniParListC reply = okReply(ref);
    reply.get(Ctp::ReplyKey::Payload).setEncoded(bytes.data(), bytes.size());
    return reply;
}

inline UniParListC capabilityReply(std::int32_t ref, std::uint8_t major = 10)
{
    return packedReply(ref, [major](WirePacker& packer) {
        packer.pack_map(1);
        packer.pack(std::string("Version"));
        const char version[] = { static_cast<char>(major), 0, 0 };
        packer.pack_bin(3);
        packer.pack_bin_body(version, 3);
    });
}

// A connection over a scripted socket that has passed its capability check.
inline std::shared_ptr<TransactionalServerConnection> readyConnection(const std::shared_ptr<ScriptedSocket>& socket)
{
    connectiontest::coreApplication();
    auto connection = std::make_shared<TransactionalServerConnection>(socket, nullptr);
    connection->start();
    EXPECT_TRUE(connectiontest::spinUntil([&] { return !socket->sentWith(Ctp::GET_CAPABILITIES).empty(); }));
    for (const UniParListC* check : socket->sentWith(Ctp::GET_CAPABILITIES))
        socket->reply(capabilityReply(refOf(*check)));
    EXPECT_TRUE(
        connectiontest::spinUntil([&] { return connection->state() == TransactionalServerConnection::State::Ready; }));
    return connection;
}

} // namespace scripted
