// The transaction manager against a recording connection: submission,
// the cancel modes and when the owner's callbacks run.

#include "query/TransactionManager.h"
#include "query/CapabilityQuery.h"
#include "query/SessionQueries.h"
#include "query/StateSummaryQuery.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace {

// Records what the manager asks of its connection, in one log with the
// owner's callbacks.
class RecordingSink : public TransactionSink {
public:
    explicit RecordingSink(std::vector<std::string>& log)
        : m_log(log)
    {
    }

    transaction_t send(Transaction&& transaction) override
    {
        const transaction_t id = ++m_last;
        m_log.push_back("send " + std::to_string(id));
        sent.push_back(std::move(transaction));
        return id;
    }
    void cancelTransaction(transaction_t transaction) override
    {
        m_log.push_back("cancel " + std::to_string(transaction));
    }

    std::vector<Transaction> sent;

private:
    std::vector<std::string>& m_log;
    transaction_t m_last = 0;
};

// Three distinct kinds of query.
std::unique_ptr<BaseQuery> kindA()
{
    return std::make_unique<StatusQuery>(nullptr);
}
std::unique_ptr<BaseQuery> kindB()
{
    return std::make_unique<CloseTraceQuery>(nullptr);
}
std::unique_ptr<BaseQuery> kindC()
{
    return std::make_unique<CapabilityQuery>(nullptr);
}

Transaction transactionOf(std::vector<std::unique_ptr<BaseQuery>> queries)
{
    Transaction transaction;
    for (auto& query : queries)
        transaction.addQuery(std::move(query));
    return transaction;
}

class TransactionManagerTest : public ::testing::Test {
protected:
    std::unique_ptr<TransactionManager> managerWith(TransactionManager::SubmitMode mode)
    {
        auto manager = std::make_unique<TransactionManager>(
            mode, [this] { log.push_back("submitted"); }, [this] { log.push_back("idle"); });
        manager->setConnection(sink);
        return manager;
    }

    std::vector<std::string> log;
    std::shared_ptr<RecordingSink> sink = std::make_shared<RecordingSink>(log);
};

TEST_F(TransactionManagerTest, EmptyTransactionOrMissingConnectionSendsNothing)
{
    auto manager = managerWith(TransactionManager::CancelAll);
    EXPECT_FALSE(manager->submitTransaction(Transaction {}));
    EXPECT_FALSE(manager->submitQuery(nullptr));
    EXPECT_TRUE(log.empty());

    ASSERT_TRUE(manager->submitQuery(kindA()));
    log.clear();
    sink.reset(); // the connection is gone: nothing pending is cancelled
    EXPECT_FALSE(manager->submitQuery(kindA()));
    EXPECT_TRUE(log.empty());
    EXPECT_FALSE(manager->isIdle());
}

TEST_F(TransactionManagerTest, CancelAllCancelsInOrderThenIdlesThenSubmits)
{
    auto manager = managerWith(TransactionManager::CancelAll);
    manager->submitQuery(kindA());
    manager->submitQuery(kindB());
    EXPECT_EQ(log, (std::vector<std::string> { "send 1", "submitted", "cancel 1", "idle", "send 2", "submitted" }));
    log.clear();
    manager->submitQuery(kindA());
    EXPECT_EQ(log, (std::vector<std::string> { "cancel 2", "idle", "send 3", "submitted" }));
}

TEST_F(TransactionManagerTest, CancelSimilarComparesTheLeadingKinds)
{
    struct Row {
        const char* name;
        std::vector<std::unique_ptr<BaseQuery> (*)()> kinds;
        bool cancelsAB;
    };
    const std::vector<Row> rows {
        { "same kinds", { kindA, kindB }, true },
        { "leading kind", { kindA }, true },
        { "swapped", { kindB, kindA }, false },
        { "longer", { kindA, kindB, kindC }, false },
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        log.clear();
        auto manager = managerWith(TransactionManager::CancelSimilar);
        std::vector<std::unique_ptr<BaseQuery>> pending;
        pending.push_back(kindA());
        pending.push_back(kindB());
        const auto first = manager->submitTransaction(transactionOf(std::move(pending)));
        ASSERT_TRUE(first);
        std::vector<std::unique_ptr<BaseQuery>> next;
        for (auto make : row.kinds)
            next.push_back(make());
        manager->submitTransaction(transactionOf(std::move(next)));
        const bool cancelled = std::find(log.begin(), log.end(), "cancel " + std::to_string(*first)) != log.end();
        EXPECT_EQ(cancelled, row.cancelsAB);
        manager->cancelAllTransactions();
    }
}

TEST_F(TransactionManagerTest, IdleOnlyAfterTheLastReplyWasHandled)
{
    auto manager = managerWith(TransactionManager::KeepPending);
    std::vector<std::unique_ptr<BaseQuery>> three;
    three.push_back(kindA());
    three.push_back(kindB());
    three.push_back(kindC());
    const auto id = manager->submitTransaction(transactionOf(std::move(three)));
    ASSERT_TRUE(id);
    log.clear();
    for (query_t query = 0; query < 3; ++query) {
        const ReceiveGuard guard(manager.get(), *id, query);
        EXPECT_EQ(manager->isIdle(), query == 2);
    }
    EXPECT_EQ(log, (std::vector<std::string> { "idle" }));

    // A reply of an unknown transaction changes nothing.
    log.clear();
    manager->submitQuery(kindA());
    manager->recordQueryReceive(999, 0);
    EXPECT_FALSE(manager->isIdle());

    // Cancelling an idle manager does not call the idle callback.
    manager->cancelAllTransactions();
    log.clear();
    manager->cancelAllTransactions();
    EXPECT_TRUE(log.empty());
}

TEST_F(TransactionManagerTest, NewConnectionOrDestructionCancelsWithoutOwnerCallbacks)
{
    auto manager = managerWith(TransactionManager::KeepPending);
    manager->submitQuery(kindA());
    manager->submitQuery(kindB());
    auto other = std::make_shared<RecordingSink>(log);
    log.clear();
    manager->setConnection(other);
    EXPECT_EQ(log, (std::vector<std::string> { "cancel 1", "cancel 2", "idle" }));
    EXPECT_TRUE(manager->isIdle());

    manager->submitQuery(kindA());
    log.clear();
    manager.reset();
    EXPECT_EQ(log, (std::vector<std::string> { "cancel 1" }));
}

} // namespace
