#pragma once

namespace intercom {

class ExceptionRegistry;

// Enters the protocol error Ctp::Error, so that a worker's error reaches the
// boss with its error type. Called when the registry is built.
void registerCtpError(ExceptionRegistry& registry);

} // namespace intercom
