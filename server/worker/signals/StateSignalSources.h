#pragma once

// Leaf signals over the function calls of one location in the state
// database: whether selected functions run, how long, how often they are
// entered, left or sampled, and the values of attributes their calls carry.
// The stack form has one class per kind of request; the tree form has one
// class for all (SignalSourceStateTree). A state past the end of a
// selection counts as not selected.

#include "worker/signals/Signal.h"
#include "worker/statedb/TdbStateStack.h"
#include "worker/statedb/TdbStateTree.h"

#include "utils/CompressedSet.h"

#include <cstdint>
#include <deque>
#include <vector>

// Reads a stack-form buffer: the frame an event opens or closes, its state
// (dense function index) and the frames open after an event.
class StackEventView {
public:
    explicit StackEventView(const TdbStateStack::StateBuffer& buffer)
        : m_buffer(&buffer)
    {
    }

    std::uint64_t count() const { return m_buffer->size(); }
    double time(std::uint64_t i) const { return m_buffer->at(i).time; }
    bool isEnter(std::uint64_t i) const { return m_buffer->at(i).isEnter(); }
    // The enter of the frame that event i opens (an enter) or closes (a leave).
    std::uint64_t frameOf(std::uint64_t i) const;
    std::uint64_t stateOf(std::uint64_t i) const { return m_buffer->at(frameOf(i)).index(); }
    // Enter indices of the frames open right after event n, outermost
    // (the root) first.
    std::deque<std::uint64_t> openFramesAfter(std::uint64_t n) const;
    const TdbStateStack::StateBuffer& buffer() const { return *m_buffer; }

private:
    const TdbStateStack::StateBuffer* m_buffer;
};

using StateMask = std::vector<bool>;

// Metrics 1 (is active, inclusive), 2 (is active, exclusive) and 4
// (duration, exclusive).
class SignalSourceStack : public SignalSource {
public:
    SignalSourceStack(
        const TdbStateStack::SingleLocation& part, StateMask selection, std::int32_t metric, double timeFactor);

    void seek(double t) override;
    double nextTime() override;
    void advance() override;
    double currentTime() override { return m_events.time(m_cursor); }
    double valueAt(double t) override;
    Flags flags() override;

private:
    bool selected(std::uint64_t frame) const;

    StackEventView m_events;
    double m_timeFactor;
    std::int32_t m_metric;
    std::uint64_t m_cursor = 0;
    StateMask m_selection;
    std::deque<std::uint64_t> m_openFrames;
};

// Running count of calls (mode 0), leaves (1), both (2) or hits (3, none in
// the stack form) of selected functions.
class SignalSourceStackCallNum : public SignalSource {
public:
    SignalSourceStackCallNum(const TdbStateStack::SingleLocation& part, StateMask selection, std::int32_t mode);

    void seek(double t) override;
    double nextTime() override;
    void advance() override;
    double currentTime() override { return m_currentTime; }
    double valueAt(double) override { return m_count; }
    Flags flags() override { return FlagNonNegative | FlagNonDecreasing | ModeHeld; }

private:
    bool counted(std::uint64_t i) const;
    void skipToCounted();

    StackEventView m_events;
    StateMask m_selection;
    std::int32_t m_mode;
    std::uint64_t m_cursor = 0;
    double m_count = 0.0;
    double m_currentTime = 0.0;
};

// The whole inclusive duration of the outermost selected call, at every
// instant of that call; 0 between selected calls.
class SignalSourceStackIncl : public SignalSource {
public:
    SignalSourceStackIncl(const TdbStateStack::SingleLocation& part, StateMask selection, double timeFactor);

    void seek(double t) override;
    double nextTime() override;
    void advance() override;
    double currentTime() override { return m_currentTime; }
    double valueAt(double t) override;
    Flags flags() override { return FlagNonNegative | ModeHeld; }

private:
    bool inSubset(std::uint64_t i) const;
    std::uint64_t closingLeave(std::uint64_t enter) const;
    std::uint64_t nextSubsetEnter(std::uint64_t from) const;
    double lastSubsetTime() const;

    StackEventView m_events;
    double m_timeFactor;
    StateMask m_selection;
    double m_currentTime = 0.0;
    std::uint64_t m_cursor = 0;
};

// Combines the values of an attribute over the open frames of selected
// functions: 0 the outermost, 1 the innermost, 2 sum, 3 min, 4 max, 5 avg.
class SignalSourceStackXAttr : public SignalSource {
public:
    SignalSourceStackXAttr(const TdbStateStack::SingleLocation& part, std::int32_t attributeId, std::int32_t operation,
        StateMask selection, CompressedSet<int> valueSet);

    void seek(double t) override;
    double nextTime() override;
    void advance() override;
    double currentTime() override;
    double valueAt(double t) override;
    Flags flags() override { return ModeHeld; }

private:
    bool relevant(std::uint64_t i) const;
    std::uint64_t firstRelevant(std::uint64_t from) const;
    void apply(std::uint64_t i);
    // The frame's value after the value-set test; NaN for none.
    double frameValue(std::uint64_t frame) const;

    const TdbStateStack::SingleLocation* m_part;
    StackEventView m_events;
    std::uint64_t m_cursor = 0;
    std::uint64_t m_next = 0;
    std::int32_t m_attributeId;
    std::int32_t m_operation;
    StateMask m_selection;
    CompressedSet<int> m_valueSet;
    std::deque<std::uint64_t> m_openFrames;
};

// Combines attribute values visited in order by operation; NaN for none.
// std::invalid_argument for operation 1 and for operations outside 0-5.
double combineAttributeValues(const std::vector<double>& values, std::int32_t operation);

// Every state metric over the tree form: kind 0 attribute values, 1-8 the
// state metric (is active, duration, calls, leaves, hits).
class SignalSourceStateTree : public SignalSource {
public:
    SignalSourceStateTree(const TdbStateTree& database, const TdbStateTree::SingleLocation& part,
        CompressedSet<int> selection, std::int32_t kind, std::int32_t attributeId, std::int32_t attributeValueKind,
        std::int32_t operation, CompressedSet<int> valueSet, double timeFactor);

    void seek(double t) override;
    double nextTime() override;
    void advance() override;
    double currentTime() override { return m_events->at(m_cursor).time; }
    double valueAt(double t) override;
    Flags flags() override;

private:
    std::int32_t stateOfNode(std::uint32_t node) const;
    std::int32_t stateOf(std::uint64_t i) const;
    bool isSample(std::uint64_t i) const;
    bool relevant(std::uint64_t i) const;
    void tally(std::uint64_t i);
    std::uint64_t nextRelevant() const;
    // Call-tree nodes open at the cursor event, outermost first.
    void fillFrames();
    double nodeValue(std::uint32_t node, bool currentNode) const;

    const TdbStateTree* m_database;
    const TdbStateTree::SingleLocation* m_part;
    const TdbStateTree::Events* m_events;
    CompressedSet<int> m_selection;
    std::int32_t m_kind;
    std::int32_t m_attributeId;
    std::int32_t m_attributeValueKind;
    std::int32_t m_operation;
    CompressedSet<int> m_valueSet;
    double m_timeFactor;
    std::uint64_t m_cursor = 0;
    double m_hits = 0.0;
    double m_calls = 0.0;
    double m_leaves = 0.0;
    mutable std::uint64_t m_cachedNext = 0;
    mutable bool m_nextKnown = false;
    std::vector<std::uint32_t> m_frames;
};
