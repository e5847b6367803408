#pragma once

class UniParListC;

// The message pipe between one client and the boss. A server-side object
// waits for a client with acceptClient and then receives requests and sends
// replies; a client-side object connects and does the reverse. Every list
// travels whole. Waits are given in milliseconds; negative waits count as 0.
class ServiceApiC {
public:
    // The numbers are part of the contract: callers compare with them.
    enum Result {
        Success = 0,
        // Nothing within the wait (no list, no client); try again.
        Pending = 1,
        // Not connected, peer gone, transport error, not listening.
        Failure = 2,
        // The server refused the client's credentials (socket connect only).
        Rejected = 3,
    };

    virtual ~ServiceApiC() = default;

    virtual Result connect(double timeoutMs) = 0;
    virtual Result listen() = 0;
    virtual Result acceptClient(double timeoutMs) = 0;
    // Success moves the next list into out.
    virtual Result receive(UniParListC& out) = 0;
    virtual Result send(const UniParListC& list) = 0;

protected:
    ServiceApiC() = default;
    ServiceApiC(const ServiceApiC&) = delete;
    ServiceApiC& operator=(const ServiceApiC&) = delete;
};
