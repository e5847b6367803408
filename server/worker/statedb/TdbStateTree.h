#pragma once

#include "worker/statedb/BufferedLocation.h"
#include "worker/statedb/TdbState.h"

#include <cstdint>
#include <deque>
#include <memory>
#include <unordered_map>

// The tree form of the state database: per location the calling-context
// events (enter, leave, sample) in time order, each naming a node of the
// calling-context tree of the state definitions. Filter bits live in the
// nodes.
class TdbStateTree : public TdbState {
public:
    static constexpr std::uint8_t enterKind = 2;
    static constexpr std::uint8_t leaveKind = 3;

    struct Event {
        double time = 0.0;
        std::uint32_t context = 0;
        // 2 enter, 3 leave; 0 and 1 calling-context events from samples.
        std::uint8_t kind = 0;
        // Set by finalize.
        std::uint16_t levelDelta = 0;
    };
    static_assert(sizeof(Event) == 16, "a tree-form event is a double, a node index and two small fields");

    // Whether an event mode (0 both, 1 events, 2 samples) admits an event kind.
    static bool admits(std::int32_t eventMode, std::uint8_t kind);

    class Events : public std::deque<Event>, public TdbState::EventsInterface {
    public:
        double timeAt(std::uint64_t n) const override;
        std::uint64_t indexAt(double time) const override;
        // The last event at or before i that the mode admits; i itself when
        // none is, for mode 0 and for modes other than 1 and 2.
        std::uint64_t lastAdmittedAtOrBefore(std::uint64_t i, std::int32_t eventMode) const;
    };

    class SingleLocation : public BufferedLocation<Events> {
    public:
        SingleLocation(std::uint32_t noStateContext);
    };

    // A condition the tree form evaluates per calling-context node.
    class Condition : public TdbState::Condition {
    public:
        using TdbState::Condition::Condition;

        void apply(unsigned slot) override;
        virtual bool matches(std::uint32_t node) = 0;
    };

    TdbStateTree(StateDefinitions& definitions, WorkerTraceData& trace);
    ~TdbStateTree() override;

    std::unique_ptr<TdbState::SingleLocation> createSingleLocation() const override;
    void finalize(double endTime) override;

    // Records one calling-context event and writes the recorded time back.
    // Returns its index, or for a leave the index of the enter it closed.
    std::uint64_t addStateEvent(StateEventRecord& record);

    // The tree part that answers for the location (see checkedLocationIndex).
    SingleLocation* treeLocation(std::int32_t locationId) const;

    // The attribute values of one event of the location: those recorded with
    // the event, then those of its calling-context node for ids the event
    // does not carry. std::out_of_range for an index past the events.
    static std::unordered_map<std::int32_t, double> eventAttributeValues(
        const TdbStateTree& database, const SingleLocation& part, std::uint64_t index);

    // Whether any location holds enter or leave events, or sample events.
    bool hasInstrumentedEvents() const;
    bool hasSampleEvents() const;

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
    template <typename Test> bool anyRecordedEvent(Test test) const;
};
