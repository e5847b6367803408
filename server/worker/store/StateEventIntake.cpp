// State events of locations that another worker owns are numbered here the
// way the owner's state database will number them, so that a reader gets
// the same answer whether an event is stored here or forwarded: attributes
// it attaches later by that number land on the right event.

#include "worker/store/UniFmt.h"

#include "worker/statedb/TdbState.h"

#include <utility>

std::uint64_t UniFmt::addStackStateEvent(UniFmtTypes::StackStateEvent event)
{
    if (!m_loadFunctionEvents)
        return TdbState::notRecorded;
    const std::uint32_t owner = eventOwner(event.location);
    if (owner == m_session->workerRank())
        return fileStackStateEvent(event);

    ForwardedLocationState& state = forwardedLocationState(event.location);
    if (event.isLeave()) {
        // A leave without an open enter closes nothing, as on the owner.
        if (state.openStackFlags.empty())
            return TdbState::notRecorded;
        const std::uint8_t filtered = state.openStackFlags.back();
        state.openStackFlags.pop_back();
        if (filtered != 0 || state.openTreeEvents.empty())
            return TdbState::notRecorded;
        const std::uint64_t closed = state.openTreeEvents.back();
        state.openTreeEvents.pop_back();
        outgoingFor(owner).stackStateEvents.push_back(std::move(event));
        ++state.eventCount;
        return closed;
    }

    // The owner would not record it: neither it nor its leave travels.
    if (m_session->definitions().isExcluded(event.function)) {
        state.openStackFlags.push_back(1);
        return TdbState::notRecorded;
    }
    state.openStackFlags.push_back(0);
    const std::uint64_t number = state.eventCount++;
    state.openTreeEvents.push_back(number);
    outgoingFor(owner).stackStateEvents.push_back(std::move(event));
    return number;
}

std::uint64_t UniFmt::addTreeStateEvent(UniFmtTypes::TreeStateEvent event)
{
    if (!m_loadFunctionEvents)
        return TdbState::notRecorded;
    const std::uint32_t owner = eventOwner(event.location);
    if (owner == m_session->workerRank())
        return fileTreeStateEvent(event);

    // The tree form numbers every event; a leave answers with its enter.
    ForwardedLocationState& state = forwardedLocationState(event.location);
    const std::uint64_t number = state.eventCount++;
    std::uint64_t result = number;
    if (event.kind == UniFmtTypes::TreeStateEvent::enterKind) {
        state.openTreeEvents.push_back(number);
    } else if (event.kind == UniFmtTypes::TreeStateEvent::leaveKind && !state.openTreeEvents.empty()) {
        result = state.openTreeEvents.back();
        state.openTreeEvents.pop_back();
    }
    outgoingFor(owner).treeStateEvents.push_back(std::move(event));
    return result;
}
