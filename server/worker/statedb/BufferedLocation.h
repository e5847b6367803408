#pragma once

#include "worker/statedb/TdbState.h"

#include <cstdint>
#include <utility>

// A location of a state-database form whose events sit in one buffer that
// starts with the no-state event; Buffer is a deque of events with a time
// that also serves as the form's EventsInterface.
template <typename Buffer> class BufferedLocation : public TdbState::SingleLocation {
public:
    // The buffer is made of bufferArguments.
    template <typename... BufferArguments>
    explicit BufferedLocation(const typename Buffer::value_type& noStateEvent, BufferArguments&&... bufferArguments)
        : m_events(std::forward<BufferArguments>(bufferArguments)...)
    {
        m_events.push_back(noStateEvent);
    }

    bool hasEvents() const override { return m_events.size() > 1; }
    double firstEventTime() const override { return m_events.at(1).time; }
    double lastEventTime() const override { return m_events.back().time; }
    std::uint64_t eventCount() const override { return m_events.size(); }
    const TdbState::EventsInterface& eventsInterface() const override { return m_events; }

    const Buffer& events() const { return m_events; }
    Buffer& events() { return m_events; }

private:
    Buffer m_events;
};
