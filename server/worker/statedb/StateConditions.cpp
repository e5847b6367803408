// The condition classes of function filters and the two forms' factories.

#include "worker/statedb/TdbStateStack.h"
#include "worker/statedb/TdbStateTree.h"

#include <cstdint>
#include <stdexcept>
#include <vector>

namespace {

using Locations = std::vector<std::unique_ptr<TdbState::SingleLocation>>;
using StackEvent = TdbStateStack::Event;
using StateBuffer = TdbStateStack::StateBuffer;

// One bit per function index known when the condition was built. A function
// defined later lies beyond the vector and is not in the set.
class FunctionSet {
public:
    FunctionSet(const StateDefinitions& definitions, const CompressedSet<int>* members)
        : m_bits(definitions.functionCount(), false)
    {
        if (members == nullptr)
            return;
        // Walks the defined functions, so a client set is never expanded.
        const std::vector<std::int32_t>& ids = definitions.functionIds();
        for (std::size_t index = 0; index < ids.size(); ++index)
            m_bits[index] = members->contains(ids[index]);
    }

    bool contains(std::uint64_t index) const { return index < m_bits.size() && m_bits[index]; }
    std::size_t size() const { return m_bits.size(); }
    void set(std::size_t index, bool member) { m_bits[index] = member; }

private:
    std::vector<bool> m_bits;
};

std::uint64_t functionOf(const StateBuffer& buffer, std::uint64_t position)
{
    return buffer[position].index();
}

// Combines one more result into r: any (OR) or all (AND).
void fold(bool& r, bool& known, bool x, bool any)
{
    if (!known) {
        r = x;
        known = true;
    } else if (any) {
        if (!r)
            r = x;
    } else if (r) {
        r = x;
    }
}

// Tree walks climb at most once per node, whatever the parent links say.
class AncestorWalk {
public:
    AncestorWalk(const StateDefinitions& definitions, std::uint32_t node)
        : m_definitions(definitions)
        , m_node(node)
        , m_budget(definitions.contextCount())
    {
    }

    // The current node, or false once the no-state context is reached.
    bool valid() const { return m_node != m_definitions.noStateContext(); }
    std::uint32_t node() const { return m_node; }
    void up()
    {
        if (m_budget-- == 0)
            throw std::logic_error("Calling-context parent links form a cycle");
        m_node = m_definitions.context(m_node).parentIndex;
    }

private:
    const StateDefinitions& m_definitions;
    std::uint32_t m_node;
    std::size_t m_budget;
};

// ---- stack form ----------------------------------------------------------

class ConditionCallLevelMatchStack : public TdbStateStack::Condition {
public:
    ConditionCallLevelMatchStack(StateDefinitions* definitions, bool atLeast, Locations* locations, std::uint32_t level)
        : TdbStateStack::Condition(definitions, atLeast, locations)
        , m_level(level)
    {
    }

    bool matches(std::uint64_t, std::uint32_t depth, const StateBuffer&) override
    {
        return m_flag ? depth >= m_level : depth <= m_level;
    }

private:
    std::uint32_t m_level;
};

class ConditionStateListMatchStack : public TdbStateStack::Condition {
public:
    ConditionStateListMatchStack(
        StateDefinitions* definitions, bool negate, Locations* locations, const CompressedSet<int>* functionIds)
        : TdbStateStack::Condition(definitions, negate, locations)
        , m_states(*definitions, functionIds)
    {
    }

    bool matches(std::uint64_t position, std::uint32_t, const StateBuffer& buffer) override
    {
        return m_states.contains(functionOf(buffer, position)) != m_flag;
    }

protected:
    FunctionSet m_states;
};

class ConditionInvocationMatch : public ConditionStateListMatchStack {
public:
    ConditionInvocationMatch(StateDefinitions* definitions, bool negate, Locations* locations, std::int32_t maxCount)
        : ConditionStateListMatchStack(definitions, negate, locations, nullptr)
        , m_maxCount(maxCount)
    {
    }

    void prepare(const StateBuffer& buffer) override
    {
        // Counts are per location: a function entered fewer than the
        // maximum number of times here is in the set.
        std::vector<std::int64_t> counts(m_states.size(), 0);
        for (const StackEvent& event : buffer) {
            if (event.isEnter() && event.index() < counts.size())
                ++counts[event.index()];
        }
        for (std::size_t index = 0; index < counts.size(); ++index)
            m_states.set(index, counts[index] < m_maxCount);
    }

private:
    std::int32_t m_maxCount;
};

class ConditionCallPathMatchStack : public TdbStateStack::Condition {
public:
    ConditionCallPathMatchStack(
        StateDefinitions* definitions, bool negate, Locations* locations, const CompressedSet<int>& functionIds)
        : TdbStateStack::Condition(definitions, negate, locations)
        , m_states(*definitions, &functionIds)
        , m_counts { 0 }
    {
    }

    void prepare(const StateBuffer&) override { m_counts.assign(1, 0); }

    bool matches(std::uint64_t position, std::uint32_t depth, const StateBuffer& buffer) override
    {
        // m_counts[d + 1]: members among the frame at depth d and its
        // enclosing frames.
        m_counts.resize(static_cast<std::size_t>(depth) + 2, 0);
        const std::int32_t sum = m_counts[depth] + (m_states.contains(functionOf(buffer, position)) ? 1 : 0);
        m_counts[static_cast<std::size_t>(depth) + 1] = sum;
        return (sum != 0) != m_flag;
    }

private:
    FunctionSet m_states;
    std::vector<std::int32_t> m_counts;
};

class ConditionTimeMatch : public TdbStateStack::Condition {
public:
    ConditionTimeMatch(StateDefinitions* definitions, bool negate, Locations* locations, double threshold)
        : TdbStateStack::Condition(definitions, negate, locations)
        , m_threshold(threshold)
    {
    }

    // The duration from the enter to its matching leave; 0.0 when the
    // buffer ends first. apply does not come here: it learns the duration
    // at the leave.
    bool matches(std::uint64_t position, std::uint32_t, const StateBuffer& buffer) override
    {
        std::int64_t open = 0;
        double duration = 0.0;
        for (std::uint64_t i = position; i < buffer.size(); ++i) {
            open += buffer[i].isEnter() ? 1 : -1;
            if (open <= 0) {
                duration = buffer[i].time - buffer[position].time;
                break;
            }
        }
        return matchesDuration(duration);
    }

    bool decidedAtLeave() const override { return true; }

    bool matchesDuration(double duration) const override { return (duration < m_threshold) != m_flag; }

private:
    double m_threshold;
};

class ConditionRecursiveMatchStack : public TdbStateStack::Condition {
public:
    ConditionRecursiveMatchStack(StateDefinitions* definitions, bool negate, Locations* locations, std::int32_t depth)
        : TdbStateStack::Condition(definitions, negate, locations)
        , m_depth(depth)
    {
    }

    bool matches(std::uint64_t position, std::uint32_t depth, const StateBuffer& buffer) override
    {
        // m_path[d]: the function of the open frame at depth d.
        m_path.resize(static_cast<std::size_t>(depth) + 1, 0);
        const auto function = static_cast<std::int32_t>(functionOf(buffer, position));
        m_path[depth] = function;
        bool match = false;
        std::int32_t found = 0;
        for (std::uint32_t d = depth; d-- > 1;) {
            if (m_path[d] == function && ++found == m_depth) {
                match = true;
                break;
            }
        }
        return match != m_flag;
    }

private:
    std::vector<std::int32_t> m_path;
    std::int32_t m_depth;
};

// ---- tree form -----------------------------------------------------------

class ConditionCallLevelMatchTree : public TdbStateTree::Condition {
public:
    ConditionCallLevelMatchTree(StateDefinitions* definitions, bool atLeast, std::uint32_t level)
        : TdbStateTree::Condition(definitions, atLeast)
        , m_level(level)
    {
    }

    bool matches(std::uint32_t node) override
    {
        std::uint64_t level = 0;
        for (AncestorWalk walk(*m_definitions, node); walk.valid(); walk.up())
            ++level;
        return m_flag ? level >= m_level : level <= m_level;
    }

private:
    std::uint32_t m_level;
};

// The function index of a node's function; ids without a definition have
// none and are in no set.
std::uint64_t functionIndexOfNode(const StateDefinitions& definitions, std::uint32_t node)
{
    const std::int32_t function = definitions.context(node).functionId;
    if (!definitions.hasFunction(function))
        return ~std::uint64_t { 0 };
    return definitions.functionIndex(function);
}

class ConditionStateListMatchTree : public TdbStateTree::Condition {
public:
    ConditionStateListMatchTree(StateDefinitions* definitions, bool negate, const CompressedSet<int>& functionIds)
        : TdbStateTree::Condition(definitions, negate)
        , m_states(*definitions, &functionIds)
    {
    }

    bool matches(std::uint32_t node) override
    {
        return m_states.contains(functionIndexOfNode(*m_definitions, node)) != m_flag;
    }

private:
    FunctionSet m_states;
};

class ConditionCallPathMatchTree : public TdbStateTree::Condition {
public:
    ConditionCallPathMatchTree(StateDefinitions* definitions, bool negate, const CompressedSet<int>& functionIds)
        : TdbStateTree::Condition(definitions, negate)
        , m_states(*definitions, &functionIds)
    {
    }

    bool matches(std::uint32_t node) override
    {
        bool match = false;
        for (AncestorWalk walk(*m_definitions, node); walk.valid(); walk.up()) {
            if (m_states.contains(functionIndexOfNode(*m_definitions, walk.node()))) {
                match = true;
                break;
            }
        }
        return match != m_flag;
    }

private:
    FunctionSet m_states;
};

class ConditionRecursiveMatchTree : public TdbStateTree::Condition {
public:
    ConditionRecursiveMatchTree(StateDefinitions* definitions, bool negate, std::int32_t depth)
        : TdbStateTree::Condition(definitions, negate)
        , m_depth(depth)
    {
    }

    bool matches(std::uint32_t node) override
    {
        const std::int32_t function = m_definitions->context(node).functionId;
        bool match = false;
        std::int32_t found = 0;
        AncestorWalk walk(*m_definitions, node);
        for (walk.up(); walk.valid(); walk.up()) {
            if (m_definitions->context(walk.node()).functionId == function && ++found == m_depth) {
                match = true;
                break;
            }
        }
        return match != m_flag;
    }

private:
    std::int32_t m_depth;
};

class ConditionEventModeMatcher : public TdbStateTree::Condition {
public:
    ConditionEventModeMatcher(StateDefinitions* definitions, bool negate, std::int32_t eventMode)
        : TdbStateTree::Condition(definitions, negate)
        , m_eventMode(eventMode)
    {
    }

    bool matches(std::uint32_t node) override
    {
        const bool sample = m_definitions->context(node).sampleFlag != 0;
        const bool match = (m_eventMode == 2 && sample) || (m_eventMode == 1 && !sample);
        return match != m_flag;
    }

private:
    std::int32_t m_eventMode;
};

} // namespace

// ---- TdbStateStack::Condition --------------------------------------------

TdbStateStack::Condition::Condition(StateDefinitions* definitions, bool flag, Locations* locations)
    : TdbState::Condition(definitions, flag)
    , m_locations(locations)
{
}

void TdbStateStack::Condition::prepare(const StateBuffer&) { }

bool TdbStateStack::Condition::decidedAtLeave() const
{
    return false;
}

bool TdbStateStack::Condition::matchesDuration(double) const
{
    return false;
}

void TdbStateStack::Condition::apply(unsigned slot)
{
    if (slot >= filterSlotCount)
        throw std::out_of_range("Filter slot out of range");

    // The chain ends at the first condition this form cannot evaluate.
    std::vector<Condition*> chain;
    std::vector<Condition*> atEnter;
    std::vector<const Condition*> atLeave;
    for (TdbState::Condition* c = this; c != nullptr; c = c->next()) {
        auto* condition = dynamic_cast<Condition*>(c);
        if (condition == nullptr)
            break;
        chain.push_back(condition);
        if (condition->decidedAtLeave())
            atLeave.push_back(condition);
        else
            atEnter.push_back(condition);
    }
    const bool any = m_combine == 1;
    const std::uint32_t noState = m_definitions->noStateFunction();

    // Results are folded with OR or AND over every condition, so the
    // duration tests can join at the frame's leave, when the duration is
    // known, instead of walking ahead from every enter.
    struct OpenFrame {
        std::uint64_t enter;
        bool result;
        bool known;
        bool pending;
    };
    const auto decide = [&](OpenFrame& frame, double duration) {
        for (const Condition* condition : atLeave)
            fold(frame.result, frame.known, condition->matchesDuration(duration), any);
        frame.pending = false;
    };

    std::vector<OpenFrame> open;
    for (const auto& entry : *m_locations) {
        auto* part = dynamic_cast<TdbStateStack::SingleLocation*>(entry.get());
        if (part == nullptr)
            continue;
        StateBuffer& buffer = part->events();
        for (Condition* condition : chain)
            condition->prepare(buffer);
        open.clear();
        for (std::uint64_t i = 0; i < buffer.size(); ++i) {
            Event& event = buffer[i];
            if (event.isEnter()) {
                const auto depth = static_cast<std::uint32_t>(open.size());
                OpenFrame frame { i, false, false, !atLeave.empty() };
                for (Condition* condition : atEnter)
                    fold(frame.result, frame.known, condition->matches(i, depth, buffer), any);
                if (event.index() == noState) {
                    // The no-state frame is never hidden.
                    frame = OpenFrame { i, false, true, false };
                }
                if (!frame.pending)
                    event.setHidden(slot, frame.result);
                open.push_back(frame);
            } else if (open.empty()) {
                event.setHidden(slot, false);
            } else {
                OpenFrame frame = open.back();
                open.pop_back();
                if (frame.pending) {
                    decide(frame, event.time - buffer[frame.enter].time);
                    buffer[frame.enter].setHidden(slot, frame.result);
                }
                event.setHidden(slot, frame.result);
            }
        }
        // Calls still open at the end of the buffer last 0.0.
        for (OpenFrame& frame : open) {
            if (frame.pending) {
                decide(frame, 0.0);
                buffer[frame.enter].setHidden(slot, frame.result);
            }
        }
    }
}

// ---- TdbStateTree::Condition ---------------------------------------------

void TdbStateTree::Condition::apply(unsigned slot)
{
    if (slot >= filterSlotCount)
        throw std::out_of_range("Filter slot out of range");
    std::vector<Condition*> chain;
    for (TdbState::Condition* c = this; c != nullptr; c = c->next()) {
        auto* condition = dynamic_cast<Condition*>(c);
        if (condition == nullptr)
            break;
        chain.push_back(condition);
    }
    const bool any = m_combine == 1;
    const auto bit = static_cast<std::uint8_t>(1u << slot);
    for (std::size_t index = 0; index < m_definitions->contextCount(); ++index) {
        const auto node = static_cast<std::uint32_t>(index);
        if (m_definitions->context(node).functionId == -1)
            continue;
        bool result = false;
        bool known = false;
        for (Condition* condition : chain)
            fold(result, known, condition->matches(node), any);
        std::uint8_t& bits = m_definitions->context(node).filterBits;
        bits = result ? static_cast<std::uint8_t>(bits | bit) : static_cast<std::uint8_t>(bits & ~bit);
    }
}

// ---- factories -----------------------------------------------------------

std::unique_ptr<TdbState::Condition> TdbStateStack::createCallLevelCondition(std::uint32_t level, bool atLeast)
{
    auto* locations = &m_locations;
    return std::make_unique<ConditionCallLevelMatchStack>(m_definitions, atLeast, locations, level);
}

std::unique_ptr<TdbState::Condition> TdbStateStack::createCallPathCondition(
    const CompressedSet<int>& functionIds, bool negate)
{
    auto* locations = &m_locations;
    return std::make_unique<ConditionCallPathMatchStack>(m_definitions, negate, locations, functionIds);
}

std::unique_ptr<TdbState::Condition> TdbStateStack::createInvocationCondition(std::int32_t maxCount, bool negate)
{
    auto* locations = &m_locations;
    return std::make_unique<ConditionInvocationMatch>(m_definitions, negate, locations, maxCount);
}

std::unique_ptr<TdbState::Condition> TdbStateStack::createStateListCondition(
    const CompressedSet<int>& functionIds, bool negate)
{
    auto* locations = &m_locations;
    return std::make_unique<ConditionStateListMatchStack>(m_definitions, negate, locations, &functionIds);
}

std::unique_ptr<TdbState::Condition> TdbStateStack::createDurationCondition(double threshold, bool negate)
{
    auto* locations = &m_locations;
    return std::make_unique<ConditionTimeMatch>(m_definitions, negate, locations, threshold);
}

std::unique_ptr<TdbState::Condition> TdbStateStack::createRecursionCondition(std::int32_t depth, bool negate)
{
    auto* locations = &m_locations;
    return std::make_unique<ConditionRecursiveMatchStack>(m_definitions, negate, locations, depth);
}

std::unique_ptr<TdbState::Condition> TdbStateStack::createEventModeCondition(std::int32_t, bool)
{
    return std::make_unique<TdbState::Condition>(m_definitions, false);
}

std::unique_ptr<TdbState::Condition> TdbStateTree::createCallLevelCondition(std::uint32_t level, bool atLeast)
{
    return std::make_unique<ConditionCallLevelMatchTree>(m_definitions, atLeast, level);
}

std::unique_ptr<TdbState::Condition> TdbStateTree::createCallPathCondition(
    const CompressedSet<int>& functionIds, bool negate)
{
    return std::make_unique<ConditionCallPathMatchTree>(m_definitions, negate, functionIds);
}

std::unique_ptr<TdbState::Condition> TdbStateTree::createInvocationCondition(std::int32_t, bool)
{
    return std::make_unique<TdbState::Condition>(m_definitions, false);
}

std::unique_ptr<TdbState::Condition> TdbStateTree::createStateListCondition(
    const CompressedSet<int>& functionIds, bool negate)
{
    return std::make_unique<ConditionStateListMatchTree>(m_definitions, negate, functionIds);
}

std::unique_ptr<TdbState::Condition> TdbStateTree::createDurationCondition(double, bool)
{
    return std::make_unique<TdbState::Condition>(m_definitions, false);
}

std::unique_ptr<TdbState::Condition> TdbStateTree::createRecursionCondition(std::int32_t depth, bool negate)
{
    return std::make_unique<ConditionRecursiveMatchTree>(m_definitions, negate, depth);
}

std::unique_ptr<TdbState::Condition> TdbStateTree::createEventModeCondition(std::int32_t eventMode, bool negate)
{
    return std::make_unique<ConditionEventModeMatcher>(m_definitions, negate, eventMode);
}
