#pragma once

#include "serialization/Command.h"
#include "serialization/CtpError.h"
#include "serialization/UniParListC.h"

#include <chrono>
#include <cstdint>
#include <exception>
#include <future>
#include <iostream>
#include <optional>
#include <string>
#include <type_traits>
#include <vector>

namespace Boss {

class SessionInterface;

// The base of every request handler: one object per request, made by the
// RequestHandlerFactory and driven by the session: execute() once, then
// takeReplies() until it returns the reply lists.
//
// Every reply list carries the header: key 1 the command, key 2 the status
// (0, or 1 for an error), key 3 the query reference and, in the first reply
// only, key 7 the seconds the server worked on the request. Handlers put
// their payload under key 0x20001.
class RequestHandler {
public:
    using Replies = std::vector<UniParListC>;

    virtual ~RequestHandler();
    RequestHandler(const RequestHandler&) = delete;
    RequestHandler& operator=(const RequestHandler&) = delete;

    // Starts the request's work. Called exactly once.
    virtual void execute() = 0;
    // The replies once the work is done, std::nullopt while it is not.
    virtual std::optional<Replies> takeReplies() = 0;
    // The replies to a failed request: by default one error reply.
    virtual Replies errorReply(Ctp::Error::Type type, const std::string& message);

    // execute() and the first takeReplies(), with any exception turned into
    // errorReply(): a Ctp::Error keeps its type and text, any other failure
    // gives type 18. std::nullopt: ask poll() later.
    std::optional<Replies> evaluate();
    // takeReplies() of a handler that returned std::nullopt before, failures
    // converted as in evaluate().
    std::optional<Replies> poll();

    std::uint32_t command() const { return m_command; }
    std::int32_t queryRef() const { return m_queryRef; }
    UniParListC::FormatVersion version() const { return m_version; }

    // The commands the session answers at once on its receive thread; their
    // replies carry no processing time.
    static constexpr std::uint32_t immediateCommands[]
        = { Ctp::STATUS, Ctp::ABORT_LOAD, Ctp::CANCEL, Ctp::GET_THUMBNAIL };
    // Whether command is one of immediateCommands.
    static bool isUntimed(std::uint32_t command);

protected:
    // Reads key 0 (command, unsigned 32-bit) and key 3 (query reference,
    // signed 32-bit): std::out_of_range "UniParListC::at" when one is
    // missing, msgpack's type error when it has the wrong kind.
    explicit RequestHandler(const UniParListC& request);

    // A new reply list in the request's version.
    UniParListC makeReply() const;
    void writeReplyHeader(UniParListC& reply);
    void writeErrorReply(UniParListC& reply, Ctp::Error::Type type, const std::string& message);

    // Reading list values: std::bad_cast when the value is no MsgPack,
    // msgpack's type error when it is out of range.
    static std::uint32_t readUnsigned(const UniParListC& list, std::int32_t key);
    static std::int32_t readSigned(const UniParListC& list, std::int32_t key);

    // Turns the future of a worker call into the replies: std::nullopt while
    // it is not ready, else build(result). A failure of the call or of build
    // becomes errorReply(): a Ctp::Error with its type and text, anything
    // else with type 18. A future without state answers with type 18
    // "Invalid worker reply future".
    template <typename T, typename Build> std::optional<Replies> collectReply(std::future<T>& future, Build&& build)
    {
        if (!future.valid())
            return errorReply(Ctp::Error::ServerException, "Invalid worker reply future");
        if (future.wait_for(std::chrono::seconds(0)) != std::future_status::ready)
            return std::nullopt;
        try {
            if constexpr (std::is_void_v<T>) {
                future.get();
                return build();
            } else {
                return build(future.get());
            }
        } catch (const Ctp::Error& error) {
            return errorReply(error.type(), error.what());
        } catch (const std::exception& error) {
            std::cerr << "Caught exception during RPC evaluation: " << error.what() << "\n";
            return errorReply(Ctp::Error::ServerException, error.what());
        } catch (...) {
            return errorReply(Ctp::Error::ServerException, "Unknown exception");
        }
    }

private:
    template <typename F> std::optional<Replies> guarded(F&& step);

    std::uint32_t m_command = 0;
    std::int32_t m_queryRef = 0;
    UniParListC::FormatVersion m_version;
    double m_startTime = 0.0;
    bool m_timerRunning = false;
};

} // namespace Boss

// The answer to a command that nobody registered: error type 16 with an
// empty message.
class UnknownRequestHandler : public Boss::RequestHandler {
public:
    UnknownRequestHandler(Boss::SessionInterface& session, const UniParListC& request);
    explicit UnknownRequestHandler(const UniParListC& request);

    void execute() override { }
    std::optional<Replies> takeReplies() override;
};
