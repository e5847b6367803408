#pragma once

#include "worker/statedb/CallTreeRecord.h"

#include <cstdint>
#include <map>
#include <memory>
#include <vector>

// One node of a location's call tree while it is accumulated: one call path
// inside a time window and its figures. A node owns its subtree; copying,
// destroying and flattening never recurse over the tree's depth, so a call
// stack of any depth is safe.
struct CallTreeBuildNode {
    // Callees by function id, ascending.
    using Children = std::map<std::int32_t, std::unique_ptr<CallTreeBuildNode>>;

    // 0 for the root; a child gets the number of visible frames above it
    // plus one, so top-level frames have 1.
    std::int32_t depth = 0;
    // -1 for the root.
    std::int32_t functionId = -1;
    std::uint64_t callCount = 0;
    std::uint64_t sampleCount = 0;
    double inclusiveTime = 0.0;
    double exclusiveTime = 0.0;
    // A hidden node gives its exclusive time to the record before it and
    // emits none of its own.
    bool hidden = false;
    // The event that created the node.
    std::uint64_t firstEvent = 0;
    Children children;

    CallTreeBuildNode() = default;
    CallTreeBuildNode(std::int32_t depth, std::int32_t functionId, std::uint64_t firstEvent);
    ~CallTreeBuildNode();
    CallTreeBuildNode(const CallTreeBuildNode& other);
    CallTreeBuildNode& operator=(const CallTreeBuildNode& other);
    CallTreeBuildNode(CallTreeBuildNode&& other) noexcept;
    CallTreeBuildNode& operator=(CallTreeBuildNode&& other) noexcept;

    // The child for the function, created at the given depth when missing.
    CallTreeBuildNode& child(std::int32_t function, std::int32_t childDepth, std::uint64_t event);

private:
    // Frees the subtree with a heap stack; leaves children empty.
    void releaseChildren() noexcept;
};

// The record of one location's node: every range holds the node's value,
// the count is 1.
CallTreeRecord callTreeRecordOf(const CallTreeBuildNode& node);

// The tree in depth-first pre-order, children in ascending function id;
// the root's record first.
std::vector<CallTreeRecord> flattenCallTree(const CallTreeBuildNode& root);
