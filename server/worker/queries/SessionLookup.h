#pragma once

#include <cstdint>

namespace Worker {

class SessionInterface;

// How the worker functions of the queries find the session a call names,
// without knowing who keeps the sessions.
class SessionLookup {
public:
    virtual ~SessionLookup() = default;

    // The session filed under id; std::out_of_range for an unknown id.
    virtual SessionInterface* getSession(std::uint64_t id) const = 0;
};

} // namespace Worker
