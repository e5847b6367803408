#include "worker/session/DummySession.h"

#include "worker/session/SessionManager.h"

namespace Worker {

DummySession::DummySession(const SessionManager* manager)
    : m_manager(manager)
{
}

DummySession::~DummySession() = default;

std::uint64_t DummySession::maxOpenFiles() const
{
    return m_manager ? m_manager->maxOpenFiles() : 0;
}

void DummySession::sendUnmatchedMessages(PendingUnmatchedMessages& pending, bool last)
{
    (void)pending;
    (void)last;
}

void DummySession::sendEventsToDistribute(PendingEvents& pending, bool last)
{
    (void)pending;
    (void)last;
}

} // namespace Worker
