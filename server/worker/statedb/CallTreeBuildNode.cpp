#include "worker/statedb/CallTreeBuildNode.h"

#include <utility>

CallTreeBuildNode::CallTreeBuildNode(std::int32_t depth, std::int32_t functionId, std::uint64_t firstEvent)
    : depth(depth)
    , functionId(functionId)
    , firstEvent(firstEvent)
{
}

CallTreeBuildNode::~CallTreeBuildNode()
{
    releaseChildren();
}

void CallTreeBuildNode::releaseChildren() noexcept
{
    // Every node is detached from its parent before it is freed, so each
    // destructor meets an empty map and returns at once.
    std::vector<std::unique_ptr<CallTreeBuildNode>> pending;
    for (auto& entry : children)
        pending.push_back(std::move(entry.second));
    children.clear();
    while (!pending.empty()) {
        std::unique_ptr<CallTreeBuildNode> node = std::move(pending.back());
        pending.pop_back();
        for (auto& entry : node->children)
            pending.push_back(std::move(entry.second));
        node->children.clear();
    }
}

CallTreeBuildNode::CallTreeBuildNode(const CallTreeBuildNode& other)
    : depth(other.depth)
    , functionId(other.functionId)
    , callCount(other.callCount)
    , sampleCount(other.sampleCount)
    , inclusiveTime(other.inclusiveTime)
    , exclusiveTime(other.exclusiveTime)
    , hidden(other.hidden)
    , firstEvent(other.firstEvent)
{
    // (source, copy) pairs whose children are still to be copied.
    std::vector<std::pair<const CallTreeBuildNode*, CallTreeBuildNode*>> pending { { &other, this } };
    while (!pending.empty()) {
        const auto [source, target] = pending.back();
        pending.pop_back();
        for (const auto& [id, child] : source->children) {
            auto copy = std::make_unique<CallTreeBuildNode>(child->depth, child->functionId, child->firstEvent);
            copy->callCount = child->callCount;
            copy->sampleCount = child->sampleCount;
            copy->inclusiveTime = child->inclusiveTime;
            copy->exclusiveTime = child->exclusiveTime;
            copy->hidden = child->hidden;
            CallTreeBuildNode* placed = copy.get();
            target->children.emplace(id, std::move(copy));
            pending.emplace_back(child.get(), placed);
        }
    }
}

CallTreeBuildNode& CallTreeBuildNode::operator=(const CallTreeBuildNode& other)
{
    if (this != &other) {
        CallTreeBuildNode copy(other);
        *this = std::move(copy);
    }
    return *this;
}

CallTreeBuildNode::CallTreeBuildNode(CallTreeBuildNode&& other) noexcept = default;

CallTreeBuildNode& CallTreeBuildNode::operator=(CallTreeBuildNode&& other) noexcept
{
    if (this == &other)
        return *this;
    releaseChildren();
    depth = other.depth;
    functionId = other.functionId;
    callCount = other.callCount;
    sampleCount = other.sampleCount;
    inclusiveTime = other.inclusiveTime;
    exclusiveTime = other.exclusiveTime;
    hidden = other.hidden;
    firstEvent = other.firstEvent;
    children = std::move(other.children);
    return *this;
}

CallTreeBuildNode& CallTreeBuildNode::child(std::int32_t function, std::int32_t childDepth, std::uint64_t event)
{
    std::unique_ptr<CallTreeBuildNode>& slot = children[function];
    if (!slot)
        slot = std::make_unique<CallTreeBuildNode>(childDepth, function, event);
    return *slot;
}

CallTreeRecord callTreeRecordOf(const CallTreeBuildNode& node)
{
    CallTreeRecord record;
    record.depth = static_cast<std::uint32_t>(node.depth);
    record.state = node.functionId;
    includeValue(record.invocations, static_cast<double>(node.callCount));
    includeValue(record.sampleHits, static_cast<double>(node.sampleCount));
    includeValue(record.inclusiveTime, node.inclusiveTime);
    includeValue(record.exclusiveTime, node.exclusiveTime);
    record.count = 1;
    return record;
}

std::vector<CallTreeRecord> flattenCallTree(const CallTreeBuildNode& root)
{
    std::vector<CallTreeRecord> output;
    std::vector<const CallTreeBuildNode*> pending { &root };
    while (!pending.empty()) {
        const CallTreeBuildNode* node = pending.back();
        pending.pop_back();
        if (!node->hidden) {
            output.push_back(callTreeRecordOf(*node));
        } else if (!output.empty()) {
            // The record written last stands for the time the hidden frame
            // spent on its own.
            Ctp::ValueRange& exclusive = output.back().exclusiveTime;
            exclusive.minimum += node->exclusiveTime;
            exclusive.maximum += node->exclusiveTime;
        }
        // Largest id first, so that the smallest is visited next.
        for (auto it = node->children.rbegin(); it != node->children.rend(); ++it)
            pending.push_back(it->second.get());
    }
    return output;
}
