#pragma once

#include "worker/statedb/EventBufferSearch.h"
#include "worker/statedb/FunctionFilterRules.h"
#include "worker/statedb/StateDefinitions.h"
#include "worker/statedb/TdbStateStack.h"
#include "worker/statedb/TdbStateTree.h"
#include "worker/statedb/TreeEventWalker.h"
#include "worker/statedb/WorkerTraceData.h"

#include <cstdint>
#include <limits>
#include <map>
#include <sstream>
#include <string>
#include <vector>

namespace statedb_test {

// One call event of a test script: enter of a function, or leave of the
// innermost frame.
struct Step {
    bool enter;
    std::int32_t function;
    double time;
};

inline Step E(std::int32_t function, double time)
{
    return Step { true, function, time };
}

inline Step L(double time)
{
    return Step { false, 0, time };
}

inline FunctionFilterRule rule(std::uint32_t type, double value, bool negate = false, std::vector<int> tokens = {})
{
    FunctionFilterRule r;
    r.type = type;
    r.value = value;
    r.negate = negate;
    r.stateTokens = CompressedSet<int>::fromValues(std::move(tokens));
    return r;
}

inline FunctionFilterRules rules(std::vector<FunctionFilterRule> list, std::int32_t op = 1)
{
    FunctionFilterRules r;
    r.op = op;
    r.rules = std::move(list);
    return r;
}

// The definitions and both database forms of one worker, fed from the same
// call scripts: the stack form gets enters and leaves of functions, the tree
// form enters and leaves of the calling contexts their call paths make.
class TwoForms {
public:
    TwoForms()
        : definitions(trace)
        , stack(definitions, trace)
        , tree(definitions, trace)
    {
    }

    void defineFunctions(const std::vector<std::int32_t>& ids)
    {
        for (const std::int32_t id : ids) {
            std::string name = "f";
            name += std::to_string(id);
            definitions.defineFunction(id, FunctionDefinition { name, "", 1, -1 });
        }
    }

    void record(std::int32_t location, const std::vector<Step>& steps)
    {
        std::vector<std::int32_t> path;
        for (const Step& step : steps) {
            if (step.enter) {
                path.push_back(step.function);
                StateEventRecord enter { location, step.time, step.function, -1, {} };
                stack.addEnterEvent(enter);
                StateEventRecord node { location, step.time, contextOf(path), TdbStateTree::enterKind, {} };
                tree.addStateEvent(node);
            } else {
                StateEventRecord leave { location, step.time, 0, -1, {} };
                stack.addLeaveEvent(leave);
                StateEventRecord node { location, step.time, contextOf(path), TdbStateTree::leaveKind, {} };
                tree.addStateEvent(node);
                path.pop_back();
            }
        }
    }

    void finalize(double endTime)
    {
        definitions.finalize();
        stack.finalize(endTime);
        tree.finalize(endTime);
    }

    std::int32_t contextOf(const std::vector<std::int32_t>& path)
    {
        const auto found = m_contexts.find(path);
        if (found != m_contexts.end())
            return found->second;
        const std::int32_t id = m_nextContext++;
        std::int32_t parent = -1;
        if (path.size() > 1)
            parent = contextOf(std::vector<std::int32_t>(path.begin(), path.end() - 1));
        definitions.defineCallingContext(id, path.back(), parent, 0, -1);
        m_contexts.emplace(path, id);
        return id;
    }

    const TdbStateStack::StateBuffer& stackEvents(std::int32_t location) const
    {
        return stack.stackLocation(location)->events();
    }

    const TdbStateTree::Events& treeEvents(std::int32_t location) const
    {
        return tree.treeLocation(location)->events();
    }

    WorkerTraceData trace;
    StateDefinitions definitions;
    TdbStateStack stack;
    TdbStateTree tree;

private:
    std::map<std::vector<std::int32_t>, std::int32_t> m_contexts;
    std::int32_t m_nextContext = 100;
};

// The function id of a stack frame's enter, -1 for the no-state frame or none.
inline std::int32_t functionOfFrame(
    const StateDefinitions& definitions, const TdbStateStack::StateBuffer& buffer, std::uint64_t frame)
{
    if (frame == TdbStateStack::noEvent)
        return -1;
    return definitions.functionId(static_cast<std::uint32_t>(buffer.at(frame).index()));
}

// The stack buffer as text: "E<function id>@time" for enters,
// "L<parent>@time" for leaves, with "*" after a frame hidden in the slot.
inline std::string dump(const StateDefinitions& definitions, const TdbStateStack::StateBuffer& buffer,
    unsigned slot = TdbState::noFilterSlot)
{
    std::ostringstream text;
    for (std::uint64_t i = 0; i < buffer.size(); ++i) {
        const TdbStateStack::Event& event = buffer[i];
        if (i > 0)
            text << ' ';
        if (event.isEnter())
            text << 'E' << definitions.functionId(static_cast<std::uint32_t>(event.index()));
        else
            text << 'L' << event.index();
        text << '@' << event.time;
        if (event.isHidden(slot))
            text << '*';
    }
    return text.str();
}

// The enters hidden in the slot, as "function@time" in buffer order.
inline std::string hiddenEnters(
    const StateDefinitions& definitions, const TdbStateStack::StateBuffer& buffer, unsigned slot)
{
    std::ostringstream text;
    bool first = true;
    for (const TdbStateStack::Event& event : buffer) {
        if (!event.isEnter() || !event.isHidden(slot))
            continue;
        if (!first)
            text << ' ';
        first = false;
        text << definitions.functionId(static_cast<std::uint32_t>(event.index())) << '@' << event.time;
    }
    return text.str();
}

constexpr double infinity = std::numeric_limits<double>::infinity();

} // namespace statedb_test
