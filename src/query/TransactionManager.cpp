#include "query/TransactionManager.h"

#include <QDebug>

#include <algorithm>
#include <typeinfo>

TransactionManager::TransactionManager(std::weak_ptr<TransactionSink> connection, SubmitMode mode)
    : m_connection(std::move(connection))
    , m_submitMode(mode)
{
}

TransactionManager::TransactionManager(SubmitMode mode)
    : m_submitMode(mode)
{
}

TransactionManager::TransactionManager(SubmitMode mode, std::function<void()> onSubmit, std::function<void()> onIdle)
    : m_submitMode(mode)
    , m_onSubmit(std::move(onSubmit))
    , m_onIdle(std::move(onIdle))
{
}

TransactionManager::~TransactionManager()
{
    // No owner callback may run while the owner is being destroyed.
    m_onSubmit = [] {};
    m_onIdle = [] {};
    cancelAllTransactions();
}

void TransactionManager::setConnection(std::weak_ptr<TransactionSink> connection)
{
    cancelAllTransactions();
    m_connection = std::move(connection);
}

std::optional<transaction_t> TransactionManager::submitTransaction(Transaction&& transaction)
{
    if (transaction.queries.empty())
        return std::nullopt;
    const std::shared_ptr<TransactionSink> connection = m_connection.lock();
    if (!connection) {
        qDebug() << Q_FUNC_INFO << QObject::tr("setConnection not called! Can't submit or cancel transactions.");
        return std::nullopt;
    }
    if (m_submitMode == CancelAll)
        cancelAllTransactions();
    else if (m_submitMode == CancelSimilar)
        cancelSimilarTransactions(transaction);

    std::vector<Entry> entries;
    entries.reserve(transaction.queries.size());
    for (const auto& [id, query] : transaction.queries)
        entries.push_back({ id, typeid(*query).hash_code() });

    const transaction_t id = connection->send(std::move(transaction));
    m_pending.emplace(id, std::move(entries));
    if (m_onSubmit)
        m_onSubmit();
    return id;
}

std::optional<transaction_t> TransactionManager::submitQuery(std::unique_ptr<BaseQuery> query)
{
    Transaction transaction;
    transaction.addQuery(std::move(query));
    return submitTransaction(std::move(transaction));
}

void TransactionManager::cancelTransaction(transaction_t transaction)
{
    const std::shared_ptr<TransactionSink> connection = m_connection.lock();
    if (!connection)
        return;
    if (!m_pending.contains(transaction))
        qDebug() << QObject::tr("Trying to cancel transaction which is not pending.");
    connection->cancelTransaction(transaction);
}

void TransactionManager::cancelAllTransactions()
{
    if (m_pending.empty())
        return;
    for (const auto& [id, entries] : m_pending)
        cancelTransaction(id);
    m_pending.clear();
    if (m_onIdle)
        m_onIdle();
}

void TransactionManager::cancelSimilarTransactions(const Transaction& transaction)
{
    if (m_pending.empty())
        return;
    std::vector<std::size_t> kinds;
    for (const auto& [id, query] : transaction.queries)
        kinds.push_back(typeid(*query).hash_code());
    for (auto it = m_pending.begin(); it != m_pending.end();) {
        const std::vector<Entry>& entries = it->second;
        const bool similar = entries.size() >= kinds.size()
            && std::equal(kinds.begin(), kinds.end(), entries.begin(),
                [](std::size_t kind, const Entry& entry) { return kind == entry.typeHash; });
        if (similar) {
            cancelTransaction(it->first);
            it = m_pending.erase(it);
        } else {
            ++it;
        }
    }
    if (m_pending.empty() && m_onIdle)
        m_onIdle();
}

void TransactionManager::recordQueryReceive(transaction_t transaction, query_t query)
{
    const auto found = m_pending.find(transaction);
    if (found == m_pending.end()) {
        qDebug() << "Received query response from unknown transaction" << transaction;
        return;
    }
    std::erase_if(found->second, [query](const Entry& entry) { return entry.queryId == query; });
    if (found->second.empty())
        m_pending.erase(found);
}

void TransactionManager::checkIdle()
{
    if (m_pending.empty() && m_onIdle)
        m_onIdle();
}
