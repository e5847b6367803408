#pragma once

#include "boss/requests/RequestHandler.h"

#include <array>
#include <cstdint>
#include <set>

namespace Boss {

class SessionInterface;

// Command 6: the version and feature exchange a client starts with. The
// reply (key 0x20001) is the map {"Version": bin[3], "RequiredVersion":
// bin[3], "WorkerCount": uint, "Features": [uint...]}. A client older than
// requiredClientVersion still gets the whole map, with error type 17 added
// and a warning on standard error.
//
// The client's record under key 0x20000 is a map {"Version": bin/str of at
// most 3 bytes, "RequiredVersion": the same, "Features": [0..65535...]};
// older clients send only key 101, their version as [major, minor, patch],
// and are never compatible.
class CapabilityRequest : public RequestHandler {
public:
    using Version = std::array<std::uint8_t, 3>;

    static constexpr Version serverVersion { 10, 8, 1 };
    static constexpr Version requiredClientVersion { 10, 0, 0 };
    static const std::set<std::uint16_t> serverFeatures;

    static constexpr std::int32_t legacyVersionKey = 101;

    CapabilityRequest(SessionInterface& session, const UniParListC& request);

    void execute() override { }
    // One reply list; std::bad_cast or msgpack::type_error for a malformed
    // request, before anything of the session changed.
    std::optional<Replies> takeReplies() override;

private:
    SessionInterface& m_session;
    const UniParListC& m_request;
};

} // namespace Boss
