#include "worker/store/UniFmt.h"

#include <stdexcept>
#include <string>
#include <utility>

void UniFmt::addIoEvent(UniFmtTypes::IoEvent event)
{
    if (!m_loadIoEvents)
        return;
    const std::uint32_t owner = eventOwner(event.location);
    if (owner != m_session->workerRank()) {
        // The handle's definition travels with the event.
        outgoingFor(owner).ioEvents.push_back(std::move(event));
        return;
    }
    fileIoEvent(event);
}

void UniFmt::fileIoEvent(const UniFmtTypes::IoEvent& event)
{
    // The owner defines a handle that comes with its event first.
    if (event.handleDefinition)
        defineIoHandle(*event.handleDefinition);
    IoEventStore& store = m_session->ioEvents();
    const std::uint64_t invalidBefore = store.invalidStringValues();
    const std::uint64_t unpackedBefore = store.unpackedFlags();
    try {
        store.addEvent(event);
    } catch (const std::invalid_argument& error) {
        // A flag the trace never defined: this event is dropped, the load
        // goes on.
        recordWarning(EventIgnored, error.what(), 1, event.startTime);
        return;
    }
    if (const std::uint64_t invalid = store.invalidStringValues() - invalidBefore)
        recordWarning(RangeViolated, "I/O event attribute value is no string id", invalid, event.startTime);
    if (const std::uint64_t unpacked = store.unpackedFlags() - unpackedBefore)
        recordWarning(
            PrecisionReduced, "I/O flag beyond the 32 bits of the flag mask left out", unpacked, event.startTime);
}
