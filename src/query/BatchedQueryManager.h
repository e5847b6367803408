#pragma once

#include "query/TransactionManager.h"

#include <cstddef>
#include <functional>
#include <memory>
#include <unordered_map>
#include <utility>
#include <vector>

// Sends the queries of one command in batches, one transaction per batch,
// and hands each batch's replies to its completion callback once all of
// them have arrived. The manager is the queries' receiver and owns the
// transaction manager that sends them: destroying the manager cancels what
// is pending first, so no callback runs after it is gone.
template <typename Query> class BatchedQueryManager : public Query::Receiver {
public:
    using Data = typename Query::Data;
    using Request = typename Query::Request;
    using Completion = std::function<void(std::vector<Data>)>;
    // Hands the embedded transaction manager to whoever gives it a
    // connection (the trace session).
    using ManagerRegistration = std::function<void(TransactionManager*)>;

    explicit BatchedQueryManager(const ManagerRegistration& registerManager,
        TransactionManager::SubmitMode mode = TransactionManager::KeepPending)
        : m_transactionManager(mode)
    {
        this->setTransactionManager(&m_transactionManager);
        if (registerManager)
            registerManager(&m_transactionManager);
    }
    ~BatchedQueryManager() override = default;

    BatchedQueryManager(const BatchedQueryManager&) = delete;
    BatchedQueryManager& operator=(const BatchedQueryManager&) = delete;

    // Sends one transaction with one query per request. Returns false when
    // the transaction manager refuses it (no connection); the completion then
    // never runs. An empty completion is refused at once with
    // std::bad_function_call, before anything is sent, rather than when the
    // replies are delivered.
    bool submitBatch(std::vector<Request> requests, Completion completion)
    {
        if (!completion)
            throw std::bad_function_call();
        if (requests.empty())
            return false;
        Batch batch { requests.size(), {}, std::move(completion) };
        Transaction transaction;
        for (Request& request : requests)
            transaction.addQuery(std::make_unique<Query>(this, std::move(request)));
        const std::optional<transaction_t> id = m_transactionManager.submitTransaction(std::move(transaction));
        if (!id)
            return false;
        m_pending.try_emplace(*id, std::move(batch));
        return true;
    }

    // Batches still waiting for replies.
    std::size_t pendingBatches() const { return m_pending.size(); }

    using Query::Receiver::receive;

    // Files one reply into its batch; a reply of no pending batch is
    // dropped. The completed batch leaves the pending ones before its
    // callback runs, so the callback may submit again.
    void receive(Data&& data) override
    {
        const auto found = m_pending.find(data.transactionId);
        if (found == m_pending.end())
            return;
        found->second.replies.push_back(std::move(data));
        if (found->second.replies.size() < found->second.expected)
            return;
        Batch batch = std::move(found->second);
        m_pending.erase(found);
        batch.completion(std::move(batch.replies));
    }

private:
    struct Batch {
        std::size_t expected = 0;
        std::vector<Data> replies;
        Completion completion;
    };

    std::unordered_map<transaction_t, Batch> m_pending;
    // Declared last: destroyed first, it cancels the pending transactions
    // while the batches still exist.
    TransactionManager m_transactionManager;
};
