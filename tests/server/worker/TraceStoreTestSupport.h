#pragma once

#include "worker/session/WorkerSession.h"
#include "worker/store/UniFmt.h"

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <vector>

namespace tracestoretest {

// A reader that reads nothing itself: the tests call the store's operations.
class NullReader : public UniFmt {
public:
    explicit NullReader(Worker::SessionInterface* session)
        : UniFmt("test.trace", session)
    {
    }

    void openFiles() override { }
    bool readDefinitions(bool) override { return true; }
    bool readEvents() override { return readBody ? readBody(*this) : true; }

    std::function<bool(UniFmt&)> readBody;
};

// What a session's shipments delivered, per destination in call order.
struct Shipments {
    struct Halves {
        std::uint32_t destination;
        std::uint64_t sessionId;
        std::vector<Worker::UnmatchedMessage> halves;
        bool last;
    };
    struct Events {
        std::uint32_t destination;
        std::uint64_t sessionId;
        UniFmtTypes::EventsPerWorker events;
        bool last;
    };
    std::vector<Halves> halves;
    std::vector<Events> events;
};

// A session of worker rank among count whose shipments are recorded, not sent.
inline std::unique_ptr<Worker::Session> recordingSession(
    std::uint32_t count, std::uint32_t rank, Shipments& shipments, std::uint64_t id = 42)
{
    Worker::SessionLinks links;
    links.workerCount = count;
    links.workerRank = rank;
    links.maxOpenFiles = 100;
    links.proxy.enqueueUnmatchedMessages = [&shipments](std::uint32_t destination, std::uint64_t sessionId,
                                               std::vector<Worker::UnmatchedMessage> halves, bool last) {
        shipments.halves.push_back({ destination, sessionId, std::move(halves), last });
    };
    links.proxy.enqueueEventsToDistribute = [&shipments](std::uint32_t destination, std::uint64_t sessionId,
                                                UniFmtTypes::EventsPerWorker events, bool last) {
        shipments.events.push_back({ destination, sessionId, std::move(events), last });
    };
    return std::make_unique<Worker::Session>(id, nullptr, std::move(links));
}

} // namespace tracestoretest
