#pragma once

#include "query/QueryTypes.h"
#include "query/Transaction.h"

// What a transaction manager needs of its connection: taking over and
// sending a transaction, and cancelling one. The transactional server
// connection implements it; keeping the interface here lets the managers
// live below the connection's library.
class TransactionSink {
public:
    virtual ~TransactionSink() = default;

    // Takes the queries over and returns an id unique among the pending
    // transactions of this connection.
    virtual transaction_t send(Transaction&& transaction) = 0;
    // Marks the transaction's queries cancelled; their replies are dropped.
    virtual void cancelTransaction(transaction_t transaction) = 0;

protected:
    TransactionSink() = default;
    TransactionSink(const TransactionSink&) = default;
    TransactionSink& operator=(const TransactionSink&) = default;
};
