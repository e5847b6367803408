#include "view/TraceViewRemoteAccess.h"

#include "view/TraceView.h"

#include "remote/RemoteAccess.h"
#include "shared/trace/TraceDb.h"

TraceViewRemoteAccess::TraceViewRemoteAccess(TraceView* view, uint sessionId, std::weak_ptr<TraceDb> traceDb)
    : m_view(view)
    , m_sessionId(sessionId)
    , m_traceDb(std::move(traceDb))
{
}

TraceViewRemoteAccess::~TraceViewRemoteAccess()
{
    if (!m_handedOver)
        RemoteAccess::instance()->closeSession(m_sessionId, false);
}
