#include "query/CallTreeQuery.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <limits>
#include <stdexcept>
#include <vector>

namespace {

// Truncates toward zero; the empty range's ±largest double and NaN from a
// peer must not reach an undefined conversion.
std::int32_t toInt(double value)
{
    if (std::isnan(value))
        return 0;
    constexpr double lowest = std::numeric_limits<std::int32_t>::min();
    constexpr double highest = std::numeric_limits<std::int32_t>::max();
    return static_cast<std::int32_t>(std::trunc(std::clamp(value, lowest, highest)));
}

CallTreeNode nodeOf(const CallTreeRecord& record)
{
    return CallTreeNode { record.state, toInt(record.invocations.minimum), toInt(record.invocations.maximum),
        toInt(record.sampleHits.minimum), toInt(record.sampleHits.maximum), record.inclusiveTime.minimum,
        record.inclusiveTime.maximum, record.exclusiveTime.minimum, record.exclusiveTime.maximum };
}

} // namespace

void CallTreeQuery::reshape(Stp::CallTree::WorkerReply&& reply, CallTreeData& data) const
{
    // The path from the root to the previous node.
    std::vector<std::int64_t> depths { 0 };
    std::vector<std::int32_t> functions { 0 };
    std::vector<int> indexes;
    const std::vector<CallTreeRecord>& list = reply.callTree;
    for (std::size_t at = 1; at < list.size(); ++at) {
        const CallTreeRecord& record = list[at];
        const auto index = static_cast<int>(at);
        const std::int64_t depth = record.depth;
        if (depth < 1 || depth > depths.back() + 1)
            throw std::runtime_error("the call tree's node " + std::to_string(at) + " has depth "
                + std::to_string(depth) + " after depth " + std::to_string(depths.back()));
        data.nodes[index] = nodeOf(record);
        while (depths.back() + 1 != depth) {
            depths.pop_back();
            functions.pop_back();
            indexes.pop_back();
        }
        std::int32_t caller = functions.back();
        if (depth == 1) {
            data.roots.append(index);
            caller = -1;
        } else {
            data.children[indexes.back()].append(index);
        }
        data.callees[caller][record.state] += 1;
        data.callers[record.state][caller] += 1;
        depths.push_back(depth);
        functions.push_back(record.state);
        indexes.push_back(index);
    }
}
