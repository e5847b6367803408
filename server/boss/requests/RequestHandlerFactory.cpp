#include "boss/requests/RequestHandlerFactory.h"

#include "boss/requests/RequestHandler.h"
#include "boss/requests/RequestHandlerRegistration.h"

#include "serialization/Envelope.h"

#include <msgpack.hpp>

#include <exception>
#include <iostream>
#include <optional>
#include <stdexcept>
#include <typeinfo>
#include <utility>

namespace Boss {

namespace {

bool isAnswerableVersion(UniParListC::FormatVersion version)
{
    return version == UniParListC::plainVersion || version == UniParListC::compressedVersion;
}

std::string versionText(UniParListC::FormatVersion version)
{
    return std::to_string(version.major) + "." + std::to_string(version.minor) + "." + std::to_string(version.patch);
}

} // namespace

RequestHandlerFactory::RequestHandlerFactory(SessionInterface& session)
    : m_session(session)
{
}

RequestHandlerFactory::Registry& RequestHandlerFactory::registry()
{
    // Filled once, thread-safely, by whoever needs it first: a session, or a
    // test's own registration before main.
    static Registry handlers = [] {
        Registry builtIn;
        registerRequestHandlers(builtIn);
        return builtIn;
    }();
    return handlers;
}

void RequestHandlerFactory::addFactory(Registry& registry, std::uint32_t command, Factory factory)
{
    if (!factory)
        throw std::invalid_argument("An empty request handler factory cannot be registered.");
    if (!registry.try_emplace(command, std::move(factory)).second)
        throw std::logic_error("Command " + std::to_string(command) + " has two request handlers.");
}

bool RequestHandlerFactory::registerFactory(std::uint32_t command, Factory factory)
{
    if (!factory)
        throw std::invalid_argument("An empty request handler factory cannot be registered.");
    const auto [position, added] = registry().try_emplace(command, std::move(factory));
    if (!added)
        std::cerr << "ERROR: Request re-definition (" << command << ").\n";
    return added;
}

bool RequestHandlerFactory::isRegistered(std::uint32_t command)
{
    return registry().count(command) != 0;
}

std::unique_ptr<RequestHandler> RequestHandlerFactory::createHandler(const UniParListC& request)
{
    try {
        const std::uint32_t command
            = dynamic_cast<const MsgPack&>(request.at(Ctp::RequestKey::Command)).as<unsigned int>();
        const Registry& handlers = registry();
        const auto found = handlers.find(command);
        if (found != handlers.end())
            return found->second(m_session, request);
        return std::make_unique<UnknownRequestHandler>(m_session, request);
    } catch (const std::out_of_range&) {
        return nullptr;
    }
}

std::string RequestHandlerFactory::headerProblem(const UniParListC& request)
{
    if (!isAnswerableVersion(request.version()))
        return "The request's format version " + versionText(request.version()) + " is not supported.";
    if (!request.contains(Ctp::RequestKey::Command))
        return "The request has no command (key 0).";
    if (!request.find<std::uint32_t>(Ctp::RequestKey::Command))
        return "The request's command (key 0) is not an unsigned 32-bit integer.";
    if (!request.contains(Ctp::RequestKey::QueryReference))
        return "The request has no query reference (key 3).";
    if (!request.find<std::int32_t>(Ctp::RequestKey::QueryReference))
        return "The request's query reference (key 3) is not a signed 32-bit integer.";
    return {};
}

UniParListC RequestHandlerFactory::errorReplyFor(
    const UniParListC& request, std::int32_t type, const std::string& message)
{
    UniParListC reply(request.version() == UniParListC::compressedVersion ? UniParListC::compressedVersion
                                                                          : UniParListC::plainVersion);
    reply.insert(Ctp::ReplyKey::Command, request.find<std::uint32_t>(Ctp::RequestKey::Command).value_or(0u));
    reply.insert(
        Ctp::ReplyKey::QueryReference, request.find<std::int32_t>(Ctp::RequestKey::QueryReference).value_or(-1));
    reply.insert(Ctp::ReplyKey::Status, static_cast<std::uint32_t>(Ctp::ReplyStatus::Error));
    reply.insert(Ctp::ReplyKey::ErrorCode, type);
    reply.insert(Ctp::ReplyKey::ErrorMessage, message);
    return reply;
}

RequestHandlerFactory::Prepared RequestHandlerFactory::prepare(const UniParListC& request)
{
    Prepared prepared;
    const auto answer = [&](std::int32_t type, const std::string& message) {
        prepared.handler.reset();
        prepared.replies.push_back(errorReplyFor(request, type, message));
        return std::move(prepared);
    };
    if (const std::string problem = headerProblem(request); !problem.empty())
        return answer(Ctp::Error::ServerException, problem);
    try {
        prepared.handler = createHandler(request);
    } catch (const Ctp::Error& error) {
        return answer(error.type(), error.what());
    } catch (const std::exception& error) {
        std::cerr << "Caught exception during boss evaluation: " << error.what() << "\n";
        return answer(Ctp::Error::ServerException, error.what());
    } catch (...) {
        return answer(Ctp::Error::ServerException, "Unknown exception");
    }
    if (!prepared.handler) {
        return answer(Ctp::Error::ServerException,
            "The request of command " + std::to_string(*request.find<std::uint32_t>(Ctp::RequestKey::Command))
                + " lacks a value that the command needs.");
    }
    return prepared;
}

} // namespace Boss
