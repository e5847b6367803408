#pragma once

#include "worker/statedb/CallTreeRecord.h"

#include <cstdint>
#include <map>
#include <memory>
#include <vector>

// Merges the call trees of several locations (or workers) into one tree
// whose nodes are identified by their path of states. Merging, flattening
// and releasing never recurse over the tree's depth.
class CallTreeMerge {
public:
    CallTreeMerge();
    ~CallTreeMerge();
    CallTreeMerge(const CallTreeMerge&) = delete;
    CallTreeMerge& operator=(const CallTreeMerge&) = delete;

    // Merges one pre-order list (its own root first). An empty list adds
    // nothing; the root's count grows by the list root's count, its ranges
    // stay empty. std::invalid_argument when two records met at one node
    // differ in depth or state.
    void add(const std::vector<CallTreeRecord>& records);

    // The merged tree in pre-order, root first, siblings in ascending state.
    std::vector<CallTreeRecord> records() const;

    // Widens a by b; the two must be the same node.
    static void mergeRecord(CallTreeRecord& a, const CallTreeRecord& b);

private:
    struct Node {
        CallTreeRecord record;
        std::map<std::int32_t, std::unique_ptr<Node>> children;
    };

    Node m_root;
};
