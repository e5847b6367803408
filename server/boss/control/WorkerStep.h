#pragma once

#include "boss/requests/RequestHandler.h"

#include "serialization/CtpError.h"

#include <exception>
#include <iostream>
#include <optional>

namespace Boss {

// Runs one step of a handler that drives worker calls (starting the next
// call, for instance) and turns its failure into the handler's error reply
// the way a failed worker call is answered: a Ctp::Error with its type and
// text, anything else with type 18.
template <typename Step> std::optional<RequestHandler::Replies> runWorkerStep(RequestHandler& handler, Step&& step)
{
    try {
        return step();
    } catch (const Ctp::Error& error) {
        return handler.errorReply(error.type(), error.what());
    } catch (const std::exception& error) {
        std::cerr << "Caught exception during RPC evaluation: " << error.what() << "\n";
        return handler.errorReply(Ctp::Error::ServerException, error.what());
    } catch (...) {
        return handler.errorReply(Ctp::Error::ServerException, "Unknown exception");
    }
}

} // namespace Boss
