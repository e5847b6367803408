#pragma once

#include "query/CapabilityQuery.h"
#include "query/TransactionManager.h"
#include "query/TransactionSink.h"

#include "socket/BaseSocket.h"

#include <QByteArray>
#include <QHash>
#include <QList>
#include <QObject>
#include <QSharedPointer>
#include <QString>

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <vector>

class QueryCache;
class ServerConnection;

// Carries the transactions of one server connection: checks the server's
// capabilities first and holds everything else back until that has passed,
// gives every query a reference, answers cacheable queries from the reply
// cache and sends identical cacheable requests in flight only once. Lives
// and is used on the GUI thread; replies reach it there as queued calls.
class TransactionalServerConnection : public QObject,
                                      public TransactionSink,
                                      public std::enable_shared_from_this<TransactionalServerConnection>,
                                      private CapabilityQuery::Receiver {
    Q_OBJECT

public:
    enum class State {
        Unconnected, // start() not called or the transport not yet up
        Checking, // capability check sent
        Ready, // transactions flow
        Failed, // capability check failed: nothing is sent any more
        Broken, // the transport failed
    };

    // cache may be null (nothing cached); it must outlive the connection.
    TransactionalServerConnection(std::shared_ptr<BaseSocket> socket, QueryCache* cache);
    // Over a server connection: its ready starts the capability check, its
    // replies, errors and closing reach this object.
    TransactionalServerConnection(std::shared_ptr<ServerConnection> connection, QueryCache* cache);
    ~TransactionalServerConnection() override;

    // Connects to the signals of the socket (or server connection) and
    // starts connecting. Call on a connection owned by a shared pointer.
    void start();

    transaction_t send(Transaction&& transaction) override;
    void cancelTransaction(transaction_t transaction) override;

    State state() const { return m_state; }
    // The last capability reply; a default one until it came.
    const CapabilityData& capabilities() const { return m_capabilities; }
    const std::shared_ptr<BaseSocket>& socket() const { return m_socket; }
    // The server connection underneath; null when built on a bare socket.
    const std::shared_ptr<ServerConnection>& serverConnection() const { return m_connection; }
    // Whether start() has been called: a connection is started only once.
    bool isStarted() const { return m_manager != nullptr; }
    // Requests written to the socket so far.
    std::uint64_t sentRequestCount() const { return m_sentRequests; }

    // Requests sent or waiting for a reply that have not been answered.
    std::size_t numberOfRequests() const { return m_refs.size(); }

    // Above this many seconds of server time a reply is logged.
    static constexpr double slowReplySeconds = 2.0;
    // The id returned for an empty transaction.
    static constexpr transaction_t noTransaction = 0xFFFFFFFFu;

signals:
    void numberOfRequestsChanged(std::size_t numberOfRequests);
    void ready();
    void capabilityCheckFailed(QString message);
    void connectionFailed(QString message);

public slots:
    // One reply for the query with queryRef, from the server or the cache.
    void processReply(QSharedPointer<UniParListC> reply, int queryRef);

protected:
    void customEvent(QEvent* event) override;

private:
    struct QueryRef {
        transaction_t transaction = 0;
        query_t query = 0;
        QByteArray key; // empty when not cached
        std::uint32_t command = 0; // of the request
    };
    struct InFlight {
        int leader = 0;
        QList<int> waiters;
    };

    void receive(CapabilityData&& data) override;

    void onConnected();
    void onReplyIncoming(QSharedPointer<UniParListC> reply);
    // Hands a reply to the query of queryRef; whether it could be read, or
    // nothing when no query took it (unknown, cancelled).
    std::optional<bool> deliver(const QSharedPointer<UniParListC>& reply, int queryRef);
    void onSocketError(QAbstractSocket::SocketError socketError, const QString& message);

    void dispatch(transaction_t transaction);
    void dispatchQuery(transaction_t transaction, query_t query);
    void writeRequest(UniParListC& list, int queryRef);
    void sendCancel(int queryRef);
    int newQueryRef();
    transaction_t newTransactionId() const;
    BaseQuery* queryOf(transaction_t transaction, query_t query) const;
    std::unique_ptr<BaseQuery> takeQuery(transaction_t transaction, query_t query);
    void forgetRef(int queryRef);
    void failTransaction(transaction_t transaction, const QString& message);
    void failEverything(const QString& message);
    void answerUnsuccessfully(transaction_t transaction, query_t query, const QString& message);

    std::shared_ptr<ServerConnection> m_connection; // null when built on a bare socket
    std::shared_ptr<BaseSocket> m_socket;
    QueryCache* m_cache;
    std::unique_ptr<TransactionManager> m_manager;
    State m_state = State::Unconnected;
    bool m_sendingCheck = false;
    CapabilityData m_capabilities;
    std::map<transaction_t, std::map<query_t, std::unique_ptr<BaseQuery>>> m_transactions;
    std::vector<transaction_t> m_held;
    std::map<int, QueryRef> m_refs;
    QHash<QByteArray, InFlight> m_inFlight;
    int m_lastQueryRef = 0;
    transaction_t m_lastTransaction = 0;
    std::uint64_t m_sentRequests = 0;
};
