#include "worker/store/SessionInterface.h"

namespace Worker {

SessionInterface::SessionInterface() = default;

SessionInterface::~SessionInterface() = default;

TdbState& SessionInterface::stateDatabase()
{
    if (m_useTreeForm)
        return m_state.tree;
    return m_state.stack;
}

void SessionInterface::mergeLocationProperties(std::int32_t location, const UniFmtTypes::PropertyMap& properties)
{
    mergeAttributes(m_state.locationProperties[location], properties);
}

const AttributeList* SessionInterface::locationProperties(std::int32_t location) const
{
    const auto found = m_state.locationProperties.find(location);
    return found == m_state.locationProperties.end() ? nullptr : &found->second;
}

void SessionInterface::setLoadStatus(std::int32_t state, double progress)
{
    std::lock_guard lock(m_statusMutex);
    m_loadState = state;
    m_loadProgress = progress;
}

void SessionInterface::setLoadProgress(double progress)
{
    std::lock_guard lock(m_statusMutex);
    m_loadProgress = progress;
}

std::pair<std::int32_t, double> SessionInterface::loadStatus() const
{
    std::lock_guard lock(m_statusMutex);
    return { m_loadState, m_loadProgress };
}

} // namespace Worker
