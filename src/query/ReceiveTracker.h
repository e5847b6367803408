#pragma once

#include "query/QueryTypes.h"

// What a delivery needs of the transaction manager that sent the query:
// recording that the query has been answered, and afterwards a check whether
// nothing is pending any more.
class ReceiveTracker {
public:
    virtual ~ReceiveTracker() = default;

    virtual void recordQueryReceive(transaction_t transaction, query_t query) = 0;
    virtual void checkIdle() = 0;

protected:
    ReceiveTracker() = default;
    ReceiveTracker(const ReceiveTracker&) = default;
    ReceiveTracker& operator=(const ReceiveTracker&) = default;
};
