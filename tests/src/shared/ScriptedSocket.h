#pragma once

// A transport whose replies the test writes: it keeps every request the
// connection sends, and the test answers through reply().

#include "socket/BaseSocket.h"

#include "serialization/Envelope.h"
#include "serialization/WirePacker.h"

#include <QSharedPointer>
#include <QString>

#include <cstdint>
#include <string>
#include <vector>

namespace scriptedsocket {

// Keeps what the connection writes; the test answers through reply().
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

inline UniParListC capabilityReply(std::int32_t ref, std::uint8_t major)
{
    std::vector<char> bytes;
    WireBuffer buffer(bytes);
    WirePacker packer(buffer);
    packer.pack_map(1);
    packer.pack(std::string("Version"));
    const char version[] = { static_cast<char>(major), 0, 0 };
    packer.pack_bin(3);
    packer.pack_bin_body(version, 3);
    UniParListC reply = okReply(ref);
    reply.get(Ctp::ReplyKey::Payload).setEncoded(bytes.data(), bytes.size());
    return reply;
}

} // namespace scriptedsocket
