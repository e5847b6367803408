#pragma once

#include "worker/statedb/BufferedLocation.h"
#include "worker/statedb/EventBlockPool.h"
#include "worker/statedb/TdbState.h"

#include <cstdint>
#include <deque>
#include <memory>
#include <vector>

// The stack form of the state database: per location one flat, time-ordered
// buffer of enter and leave events, in which a leave names the enter of the
// frame that is current after it.
class TdbStateStack : public TdbState {
public:
    // One enter or leave: a time and one packed word. Bits 0-54: an enter's
    // function index, or a leave's parent enter index; bit 55: enter; bits
    // 56-63: filter bits (bit 56 + k set when the filter in slot k hides the
    // frame).
    struct Event {
        static constexpr std::uint64_t indexMask = (std::uint64_t { 1 } << 55) - 1;
        static constexpr std::uint64_t enterBit = std::uint64_t { 1 } << 55;
        static constexpr unsigned filterShift = 56;

        double time = 0.0;
        std::uint64_t word = 0;

        static Event enter(double time, std::uint64_t functionIndex);
        static Event leave(double time, std::uint64_t parentIndex);

        bool isEnter() const { return (word & enterBit) != 0; }
        // An enter's function index, or a leave's parent enter index.
        std::uint64_t index() const { return word & indexMask; }
        std::uint8_t filterBits() const { return static_cast<std::uint8_t>(word >> filterShift); }
        // False for slots beyond 7 (no filter).
        bool isHidden(unsigned slot) const
        {
            return slot < filterSlotCount && (word >> (filterShift + slot) & 1u) != 0;
        }
        void setHidden(unsigned slot, bool hidden);
    };
    static_assert(sizeof(Event) == 16, "a stack-form event is one double and one word");

    // The 55-bit index that means "no event".
    static constexpr std::uint64_t noEvent = Event::indexMask;

    // The nodes of every location's buffer come from the database's pool.
    using EventAllocator = PooledAllocator<Event>;
    class StateBuffer : public std::deque<Event, EventAllocator>, public TdbState::EventsInterface {
    public:
        explicit StateBuffer(const EventAllocator& allocator = EventAllocator())
            : std::deque<Event, EventAllocator>(allocator)
        {
        }
        double timeAt(std::uint64_t n) const override;
        std::uint64_t indexAt(double time) const override;
    };

    class SingleLocation : public BufferedLocation<StateBuffer> {
    public:
        SingleLocation(std::uint32_t noStateFunction, const EventAllocator& allocator = EventAllocator());

        // One flag per open enter (recorded or not): 1 when it was skipped.
        std::vector<std::uint8_t>& skipFlags();

    private:
        std::vector<std::uint8_t> m_skipFlags;
    };

    // A condition the stack form evaluates per enter event.
    class Condition : public TdbState::Condition {
    public:
        Condition(StateDefinitions* definitions, bool flag,
            std::vector<std::unique_ptr<TdbState::SingleLocation>>* locations);

        void apply(unsigned slot) override;
        // The test for the enter at position; depth is the number of frames
        // open before it (the no-state frame included).
        virtual bool matches(std::uint64_t position, std::uint32_t depth, const StateBuffer& buffer) = 0;
        // Per-location set-up before a walk.
        virtual void prepare(const StateBuffer& buffer);
        // A test that needs the frame's leave; apply evaluates it there
        // with matchesDuration instead of matches.
        virtual bool decidedAtLeave() const;
        virtual bool matchesDuration(double duration) const;

    protected:
        std::vector<std::unique_ptr<TdbState::SingleLocation>>* m_locations;
    };

    TdbStateStack(StateDefinitions& definitions, WorkerTraceData& trace);
    ~TdbStateStack() override;

    std::unique_ptr<TdbState::SingleLocation> createSingleLocation() const override;
    void finalize(double endTime) override;

    // The index of the recorded enter, or notRecorded.
    std::uint64_t addEnterEvent(const StateEventRecord& record);
    // The index of the enter of the closed frame, or notRecorded.
    std::uint64_t addLeaveEvent(const StateEventRecord& record);

    // The stack part that answers for the location (see checkedLocationIndex).
    SingleLocation* stackLocation(std::int32_t locationId) const;

    // The enter index of the frame enclosing event n; noEvent for event 0.
    static std::uint64_t parentFrame(const StateBuffer& buffer, std::uint64_t n);
    // The innermost frame current at event n that the slot's filter admits;
    // noEvent when none is.
    static std::uint64_t currentFrame(const StateBuffer& buffer, std::uint64_t n, unsigned slot);

    Stp::StateTimeline::StateList getStateTimeline(
        std::int32_t locationId, const Ctp::StateTimeline::ClientRequest& request) override;
    std::vector<utils::Interval> getIdleSummary(
        std::int32_t locationId, const Ctp::IdleSummary::ClientRequest& request) override;

    std::unique_ptr<TdbState::Condition> createCallLevelCondition(std::uint32_t level, bool atLeast) override;
    std::unique_ptr<TdbState::Condition> createCallPathCondition(
        const CompressedSet<int>& functionIds, bool negate) override;
    std::unique_ptr<TdbState::Condition> createInvocationCondition(std::int32_t maxCount, bool negate) override;
    std::unique_ptr<TdbState::Condition> createStateListCondition(
        const CompressedSet<int>& functionIds, bool negate) override;
    std::unique_ptr<TdbState::Condition> createDurationCondition(double threshold, bool negate) override;
    std::unique_ptr<TdbState::Condition> createRecursionCondition(std::int32_t depth, bool negate) override;
    std::unique_ptr<TdbState::Condition> createEventModeCondition(std::int32_t eventMode, bool negate) override;

protected:
    bool canEvaluate(const TdbState::Condition& head) const override;
    void clearFilterSlot(unsigned slot) override;

private:
    SingleLocation& recordingPart(std::int32_t locationId);

    // Shared with the buffers' allocators, which may outlive the database's
    // own members while the locations are torn down.
    std::shared_ptr<EventBlockPool> m_eventBlocks;
};
