#pragma once

#include "serialization/Command.h"
#include "serialization/UniParListC.h"

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace Boss {

class RequestHandler;
class SessionInterface;

// Makes the handler of each request of one session. The commands and their
// handler factories sit in one process-wide table, filled with the server's
// own handlers (registerRequestHandlers) the first time anyone touches it;
// tests may add their own handlers, before any session runs.
class RequestHandlerFactory {
public:
    using Factory = std::function<std::unique_ptr<RequestHandler>(SessionInterface&, const UniParListC&)>;
    using Registry = std::map<std::uint32_t, Factory>;

    // What became of a request: a handler to run, or the replies that
    // already answer it (a malformed request, a handler that could not be
    // made). Exactly one of the two is set.
    struct Prepared {
        std::unique_ptr<RequestHandler> handler;
        std::vector<UniParListC> replies;
    };

    explicit RequestHandlerFactory(SessionInterface& session);

    // The handler for request: the registered one, an UnknownRequestHandler
    // for a command nobody registered, or an empty pointer when the request
    // (or the handler's constructor) misses a key. Other exceptions leave.
    std::unique_ptr<RequestHandler> createHandler(const UniParListC& request);

    // As createHandler, but every request that reaches no handler is
    // answered with one error reply instead; throws nothing but bad_alloc.
    Prepared prepare(const UniParListC& request);

    // The factory that makes handlers of class T.
    template <class T> static Factory factoryOf()
    {
        return [](SessionInterface& session, const UniParListC& request) {
            return std::unique_ptr<RequestHandler>(std::make_unique<T>(session, request));
        };
    }
    // Adds the handler class T under command to registry; std::logic_error
    // when the command is taken, as two handlers for one command is a bug.
    template <class T> static void add(Registry& registry, Ctp::Command command)
    {
        addFactory(registry, command, factoryOf<T>());
    }
    static void addFactory(Registry& registry, std::uint32_t command, Factory factory);

    // Adds the handler class T under command to the process-wide table;
    // false (and a message on standard error) when the command was taken,
    // which keeps the first.
    template <class T> static bool registerRequest(Ctp::Command command)
    {
        return registerFactory(command, factoryOf<T>());
    }
    static bool registerFactory(std::uint32_t command, Factory factory);
    static bool isRegistered(std::uint32_t command);

    // Why a request cannot reach a handler (missing or mistyped key 0 or 3, a
    // list version that cannot be answered); empty when its header is sound.
    static std::string headerProblem(const UniParListC& request);
    // An error reply written without a handler: the command and query
    // reference echoed where readable (0 and -1 otherwise), in the request's
    // version where that can carry values, else in 2.0.0.
    static UniParListC errorReplyFor(const UniParListC& request, std::int32_t type, const std::string& message);

private:
    // The process-wide table, filled with the server's handlers on first use.
    static Registry& registry();

    SessionInterface& m_session;
};

} // namespace Boss
