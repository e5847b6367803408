#pragma once

#include "utils/CompressedSet.h"
#include "utils/DenseIdIndex.h"

#include <cstdint>
#include <optional>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <utility>
#include <vector>

struct WorkerTraceData;

struct FunctionDefinition {
    // The display name (demangled when the reader gave a mangled one).
    std::string name;
    // The name as the reader gave it, or the raw name when it was demangled.
    std::string canonicalName;
    std::int32_t group = -1;
    std::int32_t sourceCodeLocation = -1;
};

// One node of the calling-context tree.
struct CallingContextNode {
    std::int32_t id = -1;
    std::int32_t functionId = -1;
    std::int32_t parentId = -1;
    std::uint32_t parentIndex = 0; // set by finalize
    std::int32_t sourceCodeLocation = -1;
    std::uint32_t depth = 0; // set by finalize; 0 for the no-state context
    std::uint8_t filterBits = 0; // bit k: the filter in slot k hides the node
    std::uint8_t sampleFlag = 0;
};

// Attribute id and value pairs, sorted by id.
using AttributeList = std::vector<std::pair<std::int32_t, double>>;

// The worker's table of what a state can refer to: functions with their
// groups, calling contexts, the no-state entries and the functions whose
// events are not recorded.
class StateDefinitions {
public:
    static constexpr std::int32_t noStateId = -1;
    static constexpr std::int32_t defaultGroupId = 47114711;

    explicit StateDefinitions(WorkerTraceData& trace);

    StateDefinitions(const StateDefinitions&) = delete;
    StateDefinitions& operator=(const StateDefinitions&) = delete;

    // A redefinition keeps the function's index and replaces the rest.
    void defineFunction(std::int32_t id, FunctionDefinition definition);
    void defineGroup(std::int32_t id, std::string name);
    // A redefinition overwrites the node in place.
    void defineCallingContext(std::int32_t id, std::int32_t functionId, std::int32_t parentId, std::uint8_t sampleFlag,
        std::int32_t sourceCodeLocation);
    void setCallingContextProperties(
        std::int32_t contextId, const std::unordered_map<std::int32_t, double>& attributes);

    // Links contexts to their parents and computes their depths; run once
    // when event reading ends. Throws Ctp::Error when a context is its own
    // ancestor, std::out_of_range when a parent id is undefined.
    void finalize();

    bool hasFunction(std::int32_t id) const;
    std::uint32_t functionIndex(std::int32_t id) const;
    std::optional<std::uint32_t> findFunctionIndex(std::int32_t id) const;
    std::int32_t functionId(std::uint32_t index) const;
    const FunctionDefinition& function(std::int32_t id) const;
    std::size_t functionCount() const;
    const std::vector<std::int32_t>& functionIds() const;
    bool hasGroup(std::int32_t id) const;
    const std::string& groupName(std::int32_t id) const;

    bool hasContext(std::int32_t id) const;
    std::uint32_t contextIndex(std::int32_t id) const;
    const CallingContextNode& context(std::uint32_t index) const;
    CallingContextNode& context(std::uint32_t index);
    std::size_t contextCount() const;
    // Properties of the context at the index, or null when it has none.
    const AttributeList* contextProperties(std::uint32_t index) const;

    std::uint32_t noStateFunction() const;
    std::uint32_t noStateContext() const;

    const CompressedSet<int>& excludedFunctions() const;
    void setExcludedFunctions(CompressedSet<int> functions);
    bool isExcluded(std::int32_t functionId) const;
    // True when no defined function other than the no-state one is recorded.
    bool allFunctionsExcluded() const;

private:
    void computeDepths();

    WorkerTraceData* m_trace;
    std::unordered_map<std::int32_t, FunctionDefinition> m_functions;
    std::unordered_map<std::int32_t, std::string> m_groups;
    std::vector<std::int32_t> m_functionIds;
    DenseIdIndex m_functionIndex;
    std::vector<CallingContextNode> m_contexts;
    DenseIdIndex m_contextIndex;
    std::unordered_map<std::uint32_t, AttributeList> m_contextProperties;
    std::uint32_t m_noStateFunction = 0;
    std::uint32_t m_noStateContext = 0;
    CompressedSet<int> m_excludedFunctions;
    std::unordered_set<std::int32_t> m_contextAttributeIds;
    std::unordered_map<std::int32_t, std::unordered_set<std::int32_t>> m_contextAttributeValues;
};

// Merges pairs into a sorted list; a new value replaces an old one of the same id.
void mergeAttributes(AttributeList& list, const std::unordered_map<std::int32_t, double>& attributes);
void mergeAttribute(AttributeList& list, std::int32_t id, double value);
