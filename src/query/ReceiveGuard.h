#pragma once

#include "query/QueryTypes.h"

class ReceiveTracker;

// A scope around the delivery of one reply: records the receipt on
// construction and lets the tracker check for idleness on leaving. Does
// nothing without a tracker.
class ReceiveGuard {
public:
    ReceiveGuard(ReceiveTracker* tracker, transaction_t transaction, query_t query);
    ~ReceiveGuard();

    ReceiveGuard(const ReceiveGuard&) = delete;
    ReceiveGuard& operator=(const ReceiveGuard&) = delete;

private:
    ReceiveTracker* m_tracker;
};
