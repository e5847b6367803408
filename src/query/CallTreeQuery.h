#pragma once

#include "query/ReshapingQuery.h"

#include "worker/statedb/CallTreeRecord.h"

#include "serialization/Command.h"

#include <QList>
#include <QMap>

#include <cstdint>

// One node of a call tree as the display shows it. The integer ranges are
// the reply's values truncated toward zero.
struct CallTreeNode {
    std::int32_t function = -1;
    std::int32_t invocationsMin = 0;
    std::int32_t invocationsMax = 0;
    std::int32_t sampleHitsMin = 0;
    std::int32_t sampleHitsMax = 0;
    double inclusiveTimeMin = 0.0;
    double inclusiveTimeMax = 0.0;
    double exclusiveTimeMin = 0.0;
    double exclusiveTimeMax = 0.0;

    friend bool operator==(const CallTreeNode&, const CallTreeNode&) = default;
};

// The call tree of a time window rebuilt from the server's depth-first node
// list. Node indexes are positions in that list; the root (index 0) is not
// kept. Function -1 stands for the root as caller.
struct CallTreeData : public BaseQueryData {
    QMap<int, CallTreeNode> nodes;
    QList<int> roots;
    QMap<int, QList<int>> children;
    // caller function -> callee function -> number of tree nodes
    QMap<int, QMap<int, int>> callees;
    // callee function -> caller function -> number of tree nodes
    QMap<int, QMap<int, int>> callers;
};

// Command 359: the call tree of a time window over a set of locations.
class CallTreeQuery : public ReshapingQuery<Ctp::GET_CALL_TREE, Ctp::CallTree::ClientRequest,
                          Stp::CallTree::WorkerReply, CallTreeData> {
public:
    using ReshapingQuery::ReshapingQuery;

protected:
    // Throws std::runtime_error for a node list that is not in depth-first
    // order (a depth below 1 or more than one deeper than its predecessor).
    void reshape(Stp::CallTree::WorkerReply&& reply, CallTreeData& data) const override;
};
using CallTreeReceiver = CallTreeQuery::Receiver;
