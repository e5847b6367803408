#include "worker/statedb/StateDefinitions.h"

#include "serialization/CtpError.h"
#include "worker/names/Demangle.h"
#include "worker/statedb/WorkerTraceData.h"

#include <algorithm>
#include <stdexcept>
#include <string>

StateDefinitions::StateDefinitions(WorkerTraceData& trace)
    : m_trace(&trace)
{
    m_groups.emplace(-1, "NoGroup");
    m_groups.emplace(defaultGroupId, "Default");
    defineFunction(noStateId, FunctionDefinition { "NoState", "", -1, -1 });
    m_noStateFunction = m_functionIndex.at(noStateId);
    defineCallingContext(noStateId, -1, -1, 0, -1);
    m_noStateContext = m_contextIndex.at(noStateId);
}

void StateDefinitions::defineFunction(std::int32_t id, FunctionDefinition definition)
{
    if (m_groups.count(definition.group) == 0)
        m_groups.emplace(definition.group, "Group " + std::to_string(definition.group));

    if (definition.canonicalName.empty() || definition.canonicalName == definition.name) {
        std::string demangled = demangleSymbol(definition.name.data(), definition.name.size());
        if (!demangled.empty() && demangled != definition.canonicalName) {
            definition.canonicalName = std::move(definition.name);
            definition.name = std::move(demangled);
        }
    }

    if (m_functionIndex.tryEmplace(id, static_cast<std::uint32_t>(m_functionIds.size())).second)
        m_functionIds.push_back(id);
    m_functions[id] = std::move(definition);
}

void StateDefinitions::defineGroup(std::int32_t id, std::string name)
{
    m_groups[id] = std::move(name);
}

void StateDefinitions::defineCallingContext(std::int32_t id, std::int32_t functionId, std::int32_t parentId,
    std::uint8_t sampleFlag, std::int32_t sourceCodeLocation)
{
    const auto [position, added] = m_contextIndex.tryEmplace(id, static_cast<std::uint32_t>(m_contexts.size()));
    if (added)
        m_contexts.emplace_back();
    CallingContextNode& node = m_contexts[position];
    node.id = id;
    node.functionId = functionId;
    node.parentId = parentId;
    node.sourceCodeLocation = sourceCodeLocation;
    node.sampleFlag = sampleFlag;
    node.parentIndex = 0;
    node.depth = 0;
    node.filterBits = 0;
}

void StateDefinitions::setCallingContextProperties(
    std::int32_t contextId, const std::unordered_map<std::int32_t, double>& attributes)
{
    if (attributes.empty())
        return;
    const std::optional<std::uint32_t> position = m_contextIndex.find(contextId);
    if (!position)
        return;
    for (const auto& [id, value] : attributes) {
        m_contextAttributeIds.insert(id);
        if (m_trace->attributes.hasValueType(id, AttributeDefinitions::collectedValueType)) {
            if (const auto collected = AttributeDefinitions::collectableValue(value))
                m_contextAttributeValues[id].insert(*collected);
        }
    }
    mergeAttributes(m_contextProperties[*position], attributes);
}

void StateDefinitions::finalize()
{
    AttributeDefinitions& attributes = m_trace->attributes;

    const bool collects = std::any_of(m_contextAttributeIds.begin(), m_contextAttributeIds.end(),
        [&](std::int32_t id) { return attributes.hasValueType(id, AttributeDefinitions::collectedValueType); });
    if (collects) {
        for (const auto& [index, list] : m_contextProperties) {
            for (const auto& [id, value] : list) {
                if (!attributes.hasValueType(id, AttributeDefinitions::collectedValueType))
                    continue;
                if (const auto collected = AttributeDefinitions::collectableValue(value))
                    m_contextAttributeValues[id].insert(*collected);
            }
        }
    }
    attributes.addValueLists(m_contextAttributeValues);
    m_contextAttributeValues.clear();

    // Resolve every parent before changing any node, so that an undefined
    // parent leaves the tree as it was.
    std::vector<std::uint32_t> parents(m_contexts.size(), m_noStateContext);
    for (std::size_t i = 0; i < m_contexts.size(); ++i) {
        const CallingContextNode& node = m_contexts[i];
        if (i == m_noStateContext || node.parentId == noStateId)
            continue;
        parents[i] = m_contextIndex.at(node.parentId);
    }
    for (std::size_t i = 0; i < m_contexts.size(); ++i)
        m_contexts[i].parentIndex = parents[i];

    for (const std::int32_t id : m_contextAttributeIds)
        attributes.setFlags(id, AttributeDefinitions::onStatesFlag);
    m_contextAttributeIds.clear();

    computeDepths();
}

void StateDefinitions::computeDepths()
{
    // Each node is visited a bounded number of times: a parent chain that
    // comes back to a node on the current walk is a cycle, which is cut at
    // that node (it becomes a child of the no-state context) so that every
    // later walk up the tree ends; the load still fails.
    enum : std::uint8_t { Unknown, OnPath, Done };
    std::vector<std::uint8_t> state(m_contexts.size(), Unknown);
    state[m_noStateContext] = Done;
    m_contexts[m_noStateContext].depth = 0;
    m_contexts[m_noStateContext].parentIndex = m_noStateContext;

    std::int32_t firstCycle = 0;
    bool cycleFound = false;
    std::vector<std::uint32_t> path;
    for (std::uint32_t start = 0; start < m_contexts.size(); ++start) {
        if (state[start] == Done)
            continue;
        path.clear();
        std::uint32_t current = start;
        std::uint32_t base = 0;
        while (true) {
            if (state.at(current) == Done) {
                base = current == m_noStateContext ? 0 : m_contexts[current].depth;
                break;
            }
            if (state[current] == OnPath) {
                if (!cycleFound) {
                    cycleFound = true;
                    firstCycle = m_contexts[current].id;
                }
                // Cut the cycle at current: keep the path up to it, the rest
                // is walked again from its own start.
                const auto cut = std::find(path.begin(), path.end(), current);
                for (auto it = cut + 1; it != path.end(); ++it)
                    state[*it] = Unknown;
                path.erase(cut + 1, path.end());
                m_contexts[current].parentIndex = m_noStateContext;
                base = 0;
                break;
            }
            state[current] = OnPath;
            path.push_back(current);
            current = m_contexts[current].parentIndex;
        }
        std::uint32_t depth = base;
        for (auto it = path.rbegin(); it != path.rend(); ++it) {
            m_contexts[*it].depth = ++depth;
            state[*it] = Done;
        }
    }
    if (cycleFound)
        throw Ctp::Error(Ctp::Error::TraceReadFailed,
            "Calling context " + std::to_string(firstCycle)
                + " is its own ancestor: the calling-context definitions contain a cycle");
}

bool StateDefinitions::hasFunction(std::int32_t id) const
{
    return m_functionIndex.contains(id);
}

std::uint32_t StateDefinitions::functionIndex(std::int32_t id) const
{
    return m_functionIndex.at(id);
}

std::optional<std::uint32_t> StateDefinitions::findFunctionIndex(std::int32_t id) const
{
    return m_functionIndex.find(id);
}

std::int32_t StateDefinitions::functionId(std::uint32_t index) const
{
    return m_functionIds.at(index);
}

const FunctionDefinition& StateDefinitions::function(std::int32_t id) const
{
    return m_functions.at(id);
}

std::size_t StateDefinitions::functionCount() const
{
    return m_functionIds.size();
}

const std::vector<std::int32_t>& StateDefinitions::functionIds() const
{
    return m_functionIds;
}

bool StateDefinitions::hasGroup(std::int32_t id) const
{
    return m_groups.count(id) != 0;
}

const std::string& StateDefinitions::groupName(std::int32_t id) const
{
    return m_groups.at(id);
}

bool StateDefinitions::hasContext(std::int32_t id) const
{
    return m_contextIndex.contains(id);
}

std::uint32_t StateDefinitions::contextIndex(std::int32_t id) const
{
    return m_contextIndex.at(id);
}

const CallingContextNode& StateDefinitions::context(std::uint32_t index) const
{
    return m_contexts.at(index);
}

CallingContextNode& StateDefinitions::context(std::uint32_t index)
{
    return m_contexts.at(index);
}

std::size_t StateDefinitions::contextCount() const
{
    return m_contexts.size();
}

const AttributeList* StateDefinitions::contextProperties(std::uint32_t index) const
{
    const auto found = m_contextProperties.find(index);
    return found == m_contextProperties.end() ? nullptr : &found->second;
}

std::uint32_t StateDefinitions::noStateFunction() const
{
    return m_noStateFunction;
}

std::uint32_t StateDefinitions::noStateContext() const
{
    return m_noStateContext;
}

const CompressedSet<int>& StateDefinitions::excludedFunctions() const
{
    return m_excludedFunctions;
}

void StateDefinitions::setExcludedFunctions(CompressedSet<int> functions)
{
    m_excludedFunctions = std::move(functions);
}

bool StateDefinitions::isExcluded(std::int32_t functionId) const
{
    return m_excludedFunctions.contains(functionId);
}

bool StateDefinitions::allFunctionsExcluded() const
{
    return std::all_of(m_functionIds.begin(), m_functionIds.end(),
        [this](std::int32_t id) { return id == noStateId || m_excludedFunctions.contains(id); });
}

void mergeAttributes(AttributeList& list, const std::unordered_map<std::int32_t, double>& attributes)
{
    for (const auto& [id, value] : attributes)
        mergeAttribute(list, id, value);
}

void mergeAttribute(AttributeList& list, std::int32_t id, double value)
{
    const auto at = std::lower_bound(list.begin(), list.end(), id,
        [](const std::pair<std::int32_t, double>& entry, std::int32_t key) { return entry.first < key; });
    if (at != list.end() && at->first == id)
        at->second = value;
    else
        list.insert(at, { id, value });
}
