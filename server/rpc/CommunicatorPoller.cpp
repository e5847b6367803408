#include "rpc/CommunicatorPoller.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <limits>

namespace intercom {

namespace {

std::chrono::milliseconds toMilliseconds(double timeoutMs)
{
    if (!(timeoutMs > 0.0))
        return std::chrono::milliseconds(0);
    const double capped = std::min(timeoutMs, static_cast<double>(std::numeric_limits<std::uint32_t>::max()));
    return std::chrono::milliseconds(static_cast<std::uint32_t>(capped));
}

} // namespace

CommunicatorPoller::CommunicatorPoller(std::vector<Entry> communicators)
    : m_communicators(std::move(communicators))
{
    auto signal = std::make_shared<utils::ArrivalSignal>();
    bool supported = !m_communicators.empty();
    for (const Entry& entry : m_communicators)
        supported = entry.second->setArrivalSignal(signal) && supported;
    if (supported) {
        m_signal = std::move(signal);
    } else {
        for (const Entry& entry : m_communicators)
            entry.second->setArrivalSignal(nullptr);
    }
}

CommunicatorPoller::~CommunicatorPoller()
{
    if (m_signal) {
        for (const Entry& entry : m_communicators)
            entry.second->setArrivalSignal(nullptr);
    }
}

bool CommunicatorPoller::sweep()
{
    for (std::size_t i = 0; i < m_communicators.size(); ++i) {
        m_index = (m_index + 1) % m_communicators.size();
        const Entry& entry = m_communicators[m_index];
        m_slot = entry.second->receive(std::chrono::milliseconds(0));
        if (m_slot) {
            m_slotChannel = entry.first;
            return true;
        }
    }
    return false;
}

bool CommunicatorPoller::pollNext(double timeoutMs)
{
    m_slot.reset();
    if (m_communicators.empty())
        return false;
    const auto timeout = toMilliseconds(timeoutMs);
    if (m_signal) {
        // Read the count first: an arrival during the sweep ends the wait at once.
        const auto seen = m_signal->count();
        if (sweep())
            return true;
        m_signal->waitFor(seen, timeout);
        return sweep();
    }
    m_index = (m_index + 1) % m_communicators.size();
    const Entry& entry = m_communicators[m_index];
    m_slot = entry.second->receive(timeout);
    m_slotChannel = entry.first;
    return m_slot.has_value();
}

void CommunicatorPoller::wake()
{
    if (m_signal)
        m_signal->notify();
}

} // namespace intercom
