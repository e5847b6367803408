#pragma once

#include "worker/statedb/StateDefinitions.h"
#include "worker/statedb/StateEventRecord.h"

#include "serialization/StateMessages.h"
#include "utils/CompressedSet.h"
#include "utils/Intervals.h"

#include <array>
#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>
#include <unordered_map>
#include <unordered_set>
#include <vector>

struct FunctionFilterRules;
struct WorkerTraceData;

// The state database of one worker: every owned location's function enter
// and leave events, in one of two forms (TdbStateStack, TdbStateTree), with
// up to eight evaluated function filters.
//
// Recording happens on the reading thread before any query. Queries change
// the filter-slot cache, so a query holds lock() for its whole run: the
// filter bits it reads must not be re-evaluated under it.
class TdbState {
public:
    static constexpr unsigned filterSlotCount = 8;
    // The slot value that means "no filter applies".
    static constexpr unsigned noFilterSlot = 8;
    // Returned by the recording operations for an event they did not record.
    static constexpr std::uint64_t notRecorded = ~std::uint64_t { 0 };

    // Attribute pairs of one event, sorted by id.
    using EventAttributes = AttributeList;

    // Time access to one location's events, whatever their form.
    class EventsInterface {
    public:
        // Time of event n; std::out_of_range beyond the end.
        virtual double timeAt(std::uint64_t n) const = 0;
        // The last event at or before the time; 0 when there is none.
        virtual std::uint64_t indexAt(double time) const = 0;

    protected:
        ~EventsInterface() = default;
    };

    // One location's events. Every part starts with event 0, the enter of the
    // no-state state at time 0.0.
    class SingleLocation {
    public:
        SingleLocation();
        virtual ~SingleLocation();
        SingleLocation(const SingleLocation&) = delete;
        SingleLocation& operator=(const SingleLocation&) = delete;

        // More than the initial event.
        virtual bool hasEvents() const = 0;
        // Time of event 1; defined only when hasEvents().
        virtual double firstEventTime() const = 0;
        virtual double lastEventTime() const = 0;
        // A hash over the first (at most 50) event times.
        virtual std::uint32_t fingerprint() const;
        virtual std::uint64_t eventCount() const = 0;
        virtual const EventsInterface& eventsInterface() const = 0;

        // Enter indices of the frames open at the end of the buffer, innermost last.
        const std::vector<std::uint64_t>& openFrames() const;
        std::vector<std::uint64_t>& openFrames();

        // Attributes stored for the event, or null.
        const EventAttributes* attributesOf(std::uint64_t index) const;
        const std::unordered_map<std::uint64_t, EventAttributes>& eventAttributes() const;
        // Merged with the attributes the event already has.
        void storeAttributes(std::uint64_t index, const AttributeMap& attributes);
        void storeAttribute(std::uint64_t index, std::int32_t id, double value);

    protected:
        std::vector<std::uint64_t> m_openFrames;
        std::unordered_map<std::uint64_t, EventAttributes> m_eventAttributes;
    };

    // One rule of a function filter. A plain Condition is inert: it stands
    // for a rule that the form cannot evaluate. The conditions of one filter
    // form a chain owned by its first condition (the head).
    class Condition {
    public:
        Condition(StateDefinitions* definitions, bool flag);
        virtual ~Condition();
        Condition(const Condition&) = delete;
        Condition& operator=(const Condition&) = delete;

        // Appends to the chain; called on the head only.
        void append(std::unique_ptr<Condition> condition);

        // Evaluates the chain headed here into the filter bits of the slot.
        // The inert condition does nothing here; the database clears the
        // slot for an inert head instead.
        virtual void apply(unsigned slot);

        Condition* next() const;
        bool flag() const;
        // 1: a frame is hidden when any condition matches; else when all do.
        std::int32_t combine() const;
        void setCombine(std::int32_t combine);

    protected:
        StateDefinitions* m_definitions;
        std::unique_ptr<Condition> m_next;
        std::unique_ptr<Condition>* m_tail;
        bool m_flag;
        std::int32_t m_combine = 1;
    };

    TdbState(StateDefinitions& definitions, WorkerTraceData& trace);
    virtual ~TdbState();
    TdbState(const TdbState&) = delete;
    TdbState& operator=(const TdbState&) = delete;

    TdbState& self();

    // A new empty part of this form, holding its initial event.
    virtual std::unique_ptr<SingleLocation> createSingleLocation() const = 0;

    // Completes the database at the end of event reading.
    virtual void finalize(double endTime);

    // Condition factories; the caller owns the result.
    virtual std::unique_ptr<Condition> createCallLevelCondition(std::uint32_t level, bool atLeast) = 0;
    virtual std::unique_ptr<Condition> createCallPathCondition(const CompressedSet<int>& functionIds, bool negate) = 0;
    virtual std::unique_ptr<Condition> createInvocationCondition(std::int32_t maxCount, bool negate) = 0;
    virtual std::unique_ptr<Condition> createStateListCondition(const CompressedSet<int>& functionIds, bool negate) = 0;
    virtual std::unique_ptr<Condition> createDurationCondition(double threshold, bool negate) = 0;
    virtual std::unique_ptr<Condition> createRecursionCondition(std::int32_t depth, bool negate) = 0;
    virtual std::unique_ptr<Condition> createEventModeCondition(std::int32_t eventMode, bool negate) = 0;

    // Builds the condition chain of a client's rules. Throws Ctp::Error when
    // no rule is usable or a rule's value is out of range.
    std::unique_ptr<Condition> compileFunctionFilter(const FunctionFilterRules& rules);

    // Registers (or replaces) a filter and evaluates it into a slot. On
    // failure nothing changes.
    void addFunctionFilter(std::uint32_t filterId, const FunctionFilterRules& rules);
    void removeFunctionFilter(std::int32_t filterId);
    // The slot whose bits hold the filter, evaluating it into a slot first
    // when it has none; noFilterSlot for id 0 and unknown ids.
    unsigned acquireFilterSlot(std::int32_t filterId);
    bool hasFunctionFilter(std::uint32_t filterId) const;
    // For a query that names a filter: Ctp::Error (InvalidArgument) unless
    // the id is 0 (no filter) or a registered filter. A removed or never
    // added filter must not answer as if nothing were filtered.
    void checkFunctionFilter(std::uint32_t filterId) const;
    // The filter id in the slot; 0 for a free slot.
    std::int32_t filterInSlot(unsigned slot) const;
    const std::deque<std::int32_t>& filterOrder() const;

    // Attaches attributes to an event recorded earlier.
    void addEventAttributes(const EventAttributesRecord& record);

    // The location's state in every pixel column of the request's window:
    // one entry where the state changes, and one for the last column. Empty
    // for an inverted window, no pixels, or a location without events of
    // its own. std::out_of_range for an unknown location; Ctp::Error for a
    // window that is not finite or too many pixels.
    virtual Stp::StateTimeline::StateList getStateTimeline(
        std::int32_t locationId, const Ctp::StateTimeline::ClientRequest& request)
        = 0;
    // The times inside the request's window that the location spent in
    // functions the request's filter admits: sorted, merged intervals,
    // clipped into the window; calls open across the whole window count.
    // Errors as for getStateTimeline.
    virtual std::vector<utils::Interval> getIdleSummary(
        std::int32_t locationId, const Ctp::IdleSummary::ClientRequest& request)
        = 0;

    // The part that answers for the location: its representative's.
    // std::out_of_range for an unknown location; null when it has none.
    SingleLocation* checkedLocationIndex(std::int32_t locationId) const;
    // The location's own part, created (with the table entry) when missing.
    SingleLocation& findOrCreateLocation(std::int32_t locationId);
    const std::vector<std::unique_ptr<SingleLocation>>& locations() const;

    StateDefinitions& definitions() const;
    WorkerTraceData& trace() const;
    std::uint64_t eventCount() const;
    const std::unordered_set<std::int32_t>& attributeIds() const;

    // Serialises the database's operations; recursive, so that an operation
    // that locks may run inside a query that holds the lock.
    std::unique_lock<std::recursive_mutex> lock() const;

protected:
    // Whether the form can evaluate a chain headed by the condition.
    virtual bool canEvaluate(const Condition& head) const = 0;
    // Clears the slot's bit on every frame (nothing hidden).
    virtual void clearFilterSlot(unsigned slot) = 0;

    // Appends the state of a timeline's pixel unless the row already ends
    // in it; the last pixel is always appended.
    static void appendTimelineState(
        Stp::StateTimeline::StateList& row, std::uint32_t pixel, std::int32_t state, bool lastPixel);
    // The start of pixel k of n over the window.
    static double pixelTime(double startTime, double stopTime, std::uint64_t k, std::uint32_t n);
    // Adds [begin, end] to busy intervals; an empty interval holds no time.
    static void addBusyInterval(std::vector<utils::Interval>& busy, double begin, double end);

    // Records the ids of an event's attributes and collects integer values.
    void noteAttributes(const AttributeMap& attributes);
    double raiseToTraceStart(double time) const;
    // The time at which finalize closes what is still open.
    static double closingTime(double endTime, double lastTime);

    StateDefinitions* m_definitions;
    WorkerTraceData* m_trace;
    std::uint64_t m_eventCount = 0;
    std::vector<std::unique_ptr<SingleLocation>> m_locations;
    std::unordered_set<std::int32_t> m_attributeIds;
    std::unordered_map<std::int32_t, std::unordered_set<std::int32_t>> m_attributeValues;
    std::deque<std::int32_t> m_filterOrder;
    std::array<std::int32_t, filterSlotCount> m_filterSlots {};
    std::unordered_map<std::uint32_t, std::unique_ptr<Condition>> m_filters;

private:
    void applyToSlot(unsigned slot, Condition& head);
    void releaseSlot(unsigned slot);

    mutable std::recursive_mutex m_mutex;
};

// Raises a time to a floor; a time that is not a number takes the floor too,
// so that buffers stay sorted.
inline double raiseTo(double time, double floor)
{
    return time >= floor ? time : floor;
}
