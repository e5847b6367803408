#include "boss/requests/RequestHandler.h"

#include "serialization/Envelope.h"

#include <msgpack.hpp>

#include <algorithm>
#include <chrono>
#include <exception>
#include <iostream>
#include <mutex>
#include <typeinfo>

namespace Boss {

namespace {

double nowSeconds()
{
    const auto sinceEpoch = std::chrono::system_clock::now().time_since_epoch();
    return static_cast<double>(std::chrono::duration_cast<std::chrono::nanoseconds>(sinceEpoch).count()) / 1e9;
}

// The end of the last timed reply of any session: a request's time starts no
// earlier, so that the time the server spent answering earlier requests is
// not counted twice.
struct ReplyTiming {
    std::mutex mutex;
    double lastEnd = 0.0;
    bool written = false;
};

ReplyTiming& replyTiming()
{
    static ReplyTiming timing;
    return timing;
}

const MsgPack& valueAt(const UniParListC& list, std::int32_t key)
{
    return dynamic_cast<const MsgPack&>(list.at(key));
}

} // namespace

RequestHandler::RequestHandler(const UniParListC& request)
    : m_command(readUnsigned(request, Ctp::RequestKey::Command))
    , m_queryRef(readSigned(request, Ctp::RequestKey::QueryReference))
    , m_version(request.version())
{
    if (!isUntimed(m_command)) {
        m_startTime = nowSeconds();
        m_timerRunning = true;
    }
}

RequestHandler::~RequestHandler() = default;

bool RequestHandler::isUntimed(std::uint32_t command)
{
    return std::find(std::begin(immediateCommands), std::end(immediateCommands), command)
        != std::end(immediateCommands);
}

std::uint32_t RequestHandler::readUnsigned(const UniParListC& list, std::int32_t key)
{
    return valueAt(list, key).as<unsigned int>();
}

std::int32_t RequestHandler::readSigned(const UniParListC& list, std::int32_t key)
{
    return valueAt(list, key).as<int>();
}

UniParListC RequestHandler::makeReply() const
{
    // A request that could not carry values is answered in the plain format.
    if (m_version == UniParListC::compressedVersion)
        return UniParListC(UniParListC::compressedVersion);
    return UniParListC(UniParListC::plainVersion);
}

void RequestHandler::writeReplyHeader(UniParListC& reply)
{
    reply.get(Ctp::ReplyKey::Command).setUnsigned(m_command);
    reply.get(Ctp::ReplyKey::QueryReference).setInt(m_queryRef);
    reply.get(Ctp::ReplyKey::Status).setUnsigned(static_cast<std::uint32_t>(Ctp::ReplyStatus::Ok));
    if (!m_timerRunning)
        return;
    double begin = m_startTime;
    double now = 0.0;
    {
        ReplyTiming& timing = replyTiming();
        std::lock_guard lock(timing.mutex);
        if (timing.written)
            begin = std::max(begin, timing.lastEnd);
        now = nowSeconds();
        timing.lastEnd = timing.written ? std::max(timing.lastEnd, now) : now;
        timing.written = true;
    }
    m_timerRunning = false;
    reply.get(Ctp::ReplyKey::ServerTime).setDouble(now - begin);
}

void RequestHandler::writeErrorReply(UniParListC& reply, Ctp::Error::Type type, const std::string& message)
{
    writeReplyHeader(reply);
    reply.get(Ctp::ReplyKey::ErrorCode).setInt(type);
    reply.get(Ctp::ReplyKey::ErrorMessage).setString(message);
    reply.get(Ctp::ReplyKey::Status).setUnsigned(static_cast<std::uint32_t>(Ctp::ReplyStatus::Error));
}

RequestHandler::Replies RequestHandler::errorReply(Ctp::Error::Type type, const std::string& message)
{
    UniParListC reply = makeReply();
    writeErrorReply(reply, type, message);
    Replies replies;
    replies.push_back(std::move(reply));
    return replies;
}

template <typename F> std::optional<RequestHandler::Replies> RequestHandler::guarded(F&& step)
{
    try {
        return step();
    } catch (const Ctp::Error& error) {
        return errorReply(error.type(), error.what());
    } catch (const std::exception& error) {
        std::cerr << "Caught exception during boss evaluation: " << error.what() << "\n";
        return errorReply(Ctp::Error::ServerException, error.what());
    } catch (...) {
        return errorReply(Ctp::Error::ServerException, "Unknown exception");
    }
}

std::optional<RequestHandler::Replies> RequestHandler::evaluate()
{
    return guarded([this] {
        execute();
        return takeReplies();
    });
}

std::optional<RequestHandler::Replies> RequestHandler::poll()
{
    return guarded([this] { return takeReplies(); });
}

} // namespace Boss
