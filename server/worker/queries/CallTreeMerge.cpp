#include "worker/queries/CallTreeMerge.h"

#include <stdexcept>
#include <string>
#include <utility>

CallTreeMerge::CallTreeMerge()
{
    m_root.record.depth = 0;
    m_root.record.state = -1;
}

CallTreeMerge::~CallTreeMerge()
{
    // Detach every node before it is freed, so no destructor recurses.
    std::vector<std::unique_ptr<Node>> pending;
    for (auto& entry : m_root.children)
        pending.push_back(std::move(entry.second));
    while (!pending.empty()) {
        std::unique_ptr<Node> node = std::move(pending.back());
        pending.pop_back();
        for (auto& entry : node->children)
            pending.push_back(std::move(entry.second));
        node->children.clear();
    }
}

void CallTreeMerge::mergeRecord(CallTreeRecord& a, const CallTreeRecord& b)
{
    if (a.depth != b.depth || a.state != b.state) {
        throw std::invalid_argument("Cannot merge call tree node for different state (" + std::to_string(a.state)
            + "=?=" + std::to_string(b.state) + ") or call stack depth (" + std::to_string(a.depth)
            + "=?=" + std::to_string(b.depth) + ").");
    }
    includeRange(a.invocations, b.invocations);
    includeRange(a.sampleHits, b.sampleHits);
    includeRange(a.inclusiveTime, b.inclusiveTime);
    includeRange(a.exclusiveTime, b.exclusiveTime);
    a.count += b.count;
}

void CallTreeMerge::add(const std::vector<CallTreeRecord>& records)
{
    if (records.empty())
        return;
    // The nodes of the current path; a record belongs under the innermost
    // node one level above it. A record that fits under no node on the
    // path ends the list's use, as at the top level.
    std::vector<Node*> path { &m_root };
    for (std::size_t i = 1; i < records.size(); ++i) {
        const CallTreeRecord& record = records[i];
        while (!path.empty() && record.depth != path.back()->record.depth + 1)
            path.pop_back();
        if (path.empty())
            break;
        std::unique_ptr<Node>& child = path.back()->children[record.state];
        if (!child) {
            child = std::make_unique<Node>();
            child->record = record;
        } else {
            mergeRecord(child->record, record);
        }
        path.push_back(child.get());
    }
    m_root.record.count += records.front().count;
}

std::vector<CallTreeRecord> CallTreeMerge::records() const
{
    std::vector<CallTreeRecord> output;
    std::vector<const Node*> pending { &m_root };
    while (!pending.empty()) {
        const Node* node = pending.back();
        pending.pop_back();
        output.push_back(node->record);
        for (auto it = node->children.rbegin(); it != node->children.rend(); ++it)
            pending.push_back(it->second.get());
    }
    return output;
}
