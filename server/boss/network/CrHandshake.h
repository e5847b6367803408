#pragma once

#include <chrono>
#include <string>

class AuthThrottle;
class ConnectionSocket;
class UniParListC;

// The challenge-response login (CrAuthentication) run over a connection,
// bounded by a deadline so that a silent or slow peer holds up only the
// thread running it. Meant to run off the accepting thread (HandshakePool).
class CrHandshake {
public:
    using Clock = std::chrono::steady_clock;
    static constexpr std::chrono::seconds defaultTimeout { 10 };

    enum class Outcome {
        Accepted, // the peer proved the password; the frame cap is raised
        Refused, // wrong password or unknown name; the refusal was sent
        Failed, // malformed message, time-out, or connection failure
    };

    // Server side. Accepts only the login messages, in frames of at most
    // ConnectionSocket::preLoginFrameLength bytes. With a throttle, repeated
    // failures from the peer's address get their refusal later and later.
    static Outcome serve(ConnectionSocket& connection, Clock::time_point deadline, AuthThrottle* throttle = nullptr);

    // Client side: 0 accepted, 3 refused, 2 any failure (the values of
    // ServiceApiC::Result). Raises the frame cap when accepted.
    static int connect(
        ConnectionSocket& connection, const std::string& user, const std::string& password, Clock::time_point deadline);

    // Waits for one list until the deadline: false on time-out or failure.
    static bool receiveUntil(ConnectionSocket& connection, UniParListC& list, Clock::time_point deadline);
};
