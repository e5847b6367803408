#pragma once

#include "boss/requests/RequestHandler.h"

#include "serialization/Envelope.h"
#include "serialization/MsgPack.h"

#include <utility>

namespace Boss {

// The common ground of the file requests: the boss answers them alone and
// at once, so execute() has nothing to start and takeReplies() does the
// work. A payload that does not decode throws from the constructor; the
// session answers that with one error reply and carries on.
class FileRequest : public RequestHandler {
public:
    void execute() override { }

protected:
    using RequestHandler::RequestHandler;

    // The request record under the payload key: std::out_of_range when it
    // is missing, std::bad_cast when it is no msgpack value, msgpack's type
    // error when it does not decode.
    template <typename Record> static Record readRequest(const UniParListC& request)
    {
        const auto& payload = dynamic_cast<const MsgPack&>(request.at(Ctp::RequestKey::Payload));
        return payload.as<Record>();
    }

    // One reply list holding record under the payload key.
    template <typename Record> Replies replyWith(const Record& record)
    {
        UniParListC reply = makeReply();
        reply.insert(Ctp::ReplyKey::Payload, record);
        writeReplyHeader(reply);
        Replies replies;
        replies.push_back(std::move(reply));
        return replies;
    }

    // One reply list with the header alone.
    Replies emptyReply()
    {
        UniParListC reply = makeReply();
        writeReplyHeader(reply);
        Replies replies;
        replies.push_back(std::move(reply));
        return replies;
    }
};

} // namespace Boss
