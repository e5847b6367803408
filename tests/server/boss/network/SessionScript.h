#pragma once

// One client session, written once and run over two front ends: the socket
// front end of the stand-alone program and the in-process one of the
// internal server. The script and the in-process side live in
// SessionScript.cpp, apart from the process helpers, whose names clash with
// the internal server's test helpers.

#include "serialization/StateMessages.h"
#include "serialization/TraceContext.h"
#include "serialization/UniParListC.h"

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>

namespace sessiontest {

// How the script reaches the server.
class Transport {
public:
    virtual ~Transport() = default;
    virtual bool send(const UniParListC& list) = 0;
    // The next list within limit, or nothing.
    virtual std::optional<UniParListC> receive(std::chrono::milliseconds limit) = 0;
};

// What the client sees of the session. Every step's failure is recorded as
// a test failure where it happens.
struct Answers {
    bool capabilitiesAnswered = false;
    Stp::TraceContext context;
    Ctp::StateTimeline::ServerReply state;
    bool closed = false;
};

// Capabilities, open, load, context, state timeline and close on the archive
// whose anchor file is given. The session stays open afterwards.
Answers runSession(Transport& transport, const std::string& anchor);

// The same on the internal server with this many workers, which is shut
// down at the end.
Answers runInProcess(const std::string& anchor, std::uint32_t workers);

// A small OTF2 archive of four MPI processes in dir; the anchor's path.
std::string writeFixture(const std::filesystem::path& dir);

} // namespace sessiontest
