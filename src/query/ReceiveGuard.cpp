#include "query/ReceiveGuard.h"

#include "query/ReceiveTracker.h"

ReceiveGuard::ReceiveGuard(ReceiveTracker* tracker, transaction_t transaction, query_t query)
    : m_tracker(tracker)
{
    if (m_tracker)
        m_tracker->recordQueryReceive(transaction, query);
}

ReceiveGuard::~ReceiveGuard()
{
    if (m_tracker)
        m_tracker->checkIdle();
}
