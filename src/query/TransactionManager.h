#pragma once

#include "query/ReceiveTracker.h"
#include "query/Transaction.h"
#include "query/TransactionSink.h"

#include <QObject>

#include <cstddef>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <vector>

// Submits transactions through a connection, remembers which are still
// waiting for replies and cancels pending ones according to its mode. All of
// it runs on the thread that owns the manager.
class TransactionManager : public QObject, public ReceiveTracker {
public:
    enum SubmitMode : unsigned {
        KeepPending = 0,
        CancelAll = 1,
        CancelSimilar = 2,
    };

    TransactionManager(std::weak_ptr<TransactionSink> connection, SubmitMode mode);
    explicit TransactionManager(SubmitMode mode);
    TransactionManager(SubmitMode mode, std::function<void()> onSubmit, std::function<void()> onIdle);
    ~TransactionManager() override;

    // Cancels everything pending on the old connection first.
    void setConnection(std::weak_ptr<TransactionSink> connection);

    std::optional<transaction_t> submitTransaction(Transaction&& transaction);
    std::optional<transaction_t> submitQuery(std::unique_ptr<BaseQuery> query);

    void cancelTransaction(transaction_t transaction);
    void cancelAllTransactions();

    void recordQueryReceive(transaction_t transaction, query_t query) override;
    void checkIdle() override;

    bool isIdle() const { return m_pending.empty(); }

private:
    struct Entry {
        query_t queryId;
        std::size_t typeHash;
    };

    void cancelSimilarTransactions(const Transaction& transaction);

    std::weak_ptr<TransactionSink> m_connection;
    std::map<transaction_t, std::vector<Entry>> m_pending;
    SubmitMode m_submitMode;
    std::function<void()> m_onSubmit;
    std::function<void()> m_onIdle;
};
