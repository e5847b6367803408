#include "boss/requests/SessionInterface.h"

#include <utility>

namespace Boss {

SessionInterface::SessionInterface(SessionManager::Proxy proxy, unsigned long id, intercom::RpcRegistry* registry)
    : workerCount(std::move(proxy.workerCount))
    , closeSession(std::move(proxy.closeSession))
    , shutdown(std::move(proxy.shutdown))
    , m_rpc(id, registry)
{
}

SessionInterface::~SessionInterface()
{
    // Worker calls still waiting for this session's workers must not outlive it.
    m_rpc.cancelCalls();
}

void SessionInterface::setThumbnails(Ctp::Thumbnail::Thumbnails thumbnails)
{
    std::lock_guard lock(m_thumbnailsMutex);
    m_thumbnails = std::move(thumbnails);
}

Ctp::Thumbnail::Thumbnails SessionInterface::thumbnails() const
{
    std::lock_guard lock(m_thumbnailsMutex);
    return m_thumbnails;
}

} // namespace Boss
