#include "boss/network/CrHandshake.h"

#include "boss/network/AuthThrottle.h"
#include "boss/network/ConnectionSocket.h"
#include "boss/network/CrAuthentication.h"

#include "serialization/WireLimits.h"

#include <algorithm>
#include <thread>
#include <vector>

bool CrHandshake::receiveUntil(ConnectionSocket& connection, UniParListC& list, Clock::time_point deadline)
{
    for (;;) {
        const int got = connection.recv(list);
        if (got > 0)
            return true;
        if (got < 0 || Clock::now() >= deadline)
            return false;
    }
}

namespace {

CrHandshake::Outcome serveOnce(
    ConnectionSocket& connection, CrHandshake::Clock::time_point deadline, AuthThrottle* throttle)
{
    using Outcome = CrHandshake::Outcome;
    using Clock = CrHandshake::Clock;
    try {
        connection.setMaxFrameLength(ConnectionSocket::preLoginFrameLength);
        UniParListC request;
        if (!CrHandshake::receiveUntil(connection, request, deadline))
            return Outcome::Failed;
        std::vector<unsigned char> expectedProof;
        if (!connection.send(CrAuthentication::createChallenge(request, expectedProof)))
            return Outcome::Failed;
        UniParListC response;
        if (!CrHandshake::receiveUntil(connection, response, deadline))
            return Outcome::Failed;
        bool verdict = false;
        const UniParListC reply = CrAuthentication::checkResponse(response, expectedProof, verdict);

        const std::string address = connection.peerHost();
        if (!verdict && throttle) {
            // Hold the refusal back; a guesser learns nothing sooner.
            const auto delay = throttle->delayFor(address);
            throttle->recordFailure(address);
            std::this_thread::sleep_until(std::min(Clock::now() + delay, deadline));
        }
        if (!connection.send(reply))
            return Outcome::Failed;
        if (!verdict)
            return Outcome::Refused;
        if (throttle)
            throttle->recordSuccess(address);
        connection.setMaxFrameLength(WireLimits::maxFrameLength);
        return Outcome::Accepted;
    } catch (...) {
        // Malformed messages raise CrAuthentication::Exception values or
        // the accessors' own errors: either way the peer is dropped.
        return Outcome::Failed;
    }
}

} // namespace

CrHandshake::Outcome CrHandshake::serve(
    ConnectionSocket& connection, Clock::time_point deadline, AuthThrottle* throttle)
{
    const Outcome outcome = serveOnce(connection, deadline, throttle);
    // Dropped without a reply: let the peer know at once.
    if (outcome == Outcome::Failed)
        connection.shutdown();
    return outcome;
}

int CrHandshake::connect(
    ConnectionSocket& connection, const std::string& user, const std::string& password, Clock::time_point deadline)
{
    try {
        connection.setMaxFrameLength(ConnectionSocket::preLoginFrameLength);
        if (!connection.send(CrAuthentication::createRequest(user)))
            return 2;
        UniParListC challenge;
        if (!receiveUntil(connection, challenge, deadline))
            return 2;
        if (!connection.send(CrAuthentication::createResponse(challenge, password)))
            return 2;
        UniParListC reply;
        if (!receiveUntil(connection, reply, deadline))
            return 2;
        if (!CrAuthentication::checkReply(reply))
            return 3;
        connection.setMaxFrameLength(WireLimits::maxFrameLength);
        return 0;
    } catch (...) {
        return 2;
    }
}
