#pragma once

#include "worker/store/SessionInterface.h"

namespace Worker {

class SessionManager;

// A session of its own for reading one trace outside a multi-worker session
// (batched trace summaries): the only worker, so every location is owned
// here and nothing is shipped.
class DummySession : public SessionInterface {
public:
    explicit DummySession(const SessionManager* manager);
    ~DummySession() override;

    std::uint32_t workerCount() const override { return 1; }
    std::uint32_t workerRank() const override { return 0; }
    bool isMaster() const override { return true; }
    // The manager's budget; 0 without a manager.
    std::uint64_t maxOpenFiles() const override;
    bool isAborted() const override { return false; }
    // Nothing to ship to: the lists are left as they are.
    void sendUnmatchedMessages(PendingUnmatchedMessages& pending, bool last) override;
    void sendEventsToDistribute(PendingEvents& pending, bool last) override;

private:
    const SessionManager* m_manager;
};

} // namespace Worker
