#include "shared/TransactionalServerConnection.h"

#include "shared/QueryCache.h"
#include "shared/ServerConnection.h"

#include "serialization/Command.h"
#include "serialization/Envelope.h"

#include <msgpack.hpp>

#include <QCoreApplication>
#include <QDebug>

#include <exception>
#include <limits>

namespace {

// The reply header; a header that cannot be read makes the reply
// unsuccessful with the reason as message.
BaseQueryData headerOf(const UniParListC& reply, transaction_t transaction, query_t query)
{
    BaseQueryData header;
    header.transactionId = transaction;
    header.queryId = query;
    const auto status = reply.find<std::uint32_t>(Ctp::ReplyKey::Status);
    if (!status) {
        header.message = "The reply carries no readable status.";
        return header;
    }
    header.type = reply.find<std::int32_t>(Ctp::ReplyKey::ErrorCode).value_or(0);
    header.message = reply.find<std::string>(Ctp::ReplyKey::ErrorMessage).value_or(std::string());
    header.duration = reply.find<double>(Ctp::ReplyKey::ServerTime).value_or(0.0);
    header.success = *status == static_cast<std::uint32_t>(Ctp::ReplyStatus::Ok) && header.type == 0;
    return header;
}

// Hands a reply to its query; a query that throws still gets an
// unsuccessful answer, so its receiver and manager hear back.
bool deliverTo(BaseQuery& query, const UniParListC& reply, const BaseQueryData& header)
{
    try {
        query.receiveReply(reply, header);
        return true;
    } catch (const std::exception& e) {
        qWarning() << "Reading the reply of query" << header.queryId << "of transaction" << header.transactionId
                   << "failed:" << e.what();
    }
    BaseQueryData failed = header;
    failed.success = false;
    failed.message = "The reply could not be read.";
    try {
        query.receiveReply(UniParListC(), failed);
    } catch (const std::exception& e) {
        qWarning() << "Query" << header.queryId << "failed to take an unsuccessful answer:" << e.what();
    }
    return false;
}

} // namespace

TransactionalServerConnection::TransactionalServerConnection(std::shared_ptr<BaseSocket> socket, QueryCache* cache)
    : m_socket(std::move(socket))
    , m_cache(cache)
{
    if (m_cache)
        connect(m_cache, &QueryCache::processReply, this, &TransactionalServerConnection::processReply);
}

TransactionalServerConnection::TransactionalServerConnection(
    std::shared_ptr<ServerConnection> connection, QueryCache* cache)
    : TransactionalServerConnection(connection->socket(), cache)
{
    m_connection = std::move(connection);
}

TransactionalServerConnection::~TransactionalServerConnection()
{
    if (m_connection)
        m_connection->disconnect(this);
    if (m_socket)
        m_socket->disconnect(this);
}

void TransactionalServerConnection::start()
{
    m_manager = std::make_unique<TransactionManager>(weak_from_this(), TransactionManager::KeepPending);
    setTransactionManager(m_manager.get());
    const auto closedByServer
        = [this] { onSocketError(QAbstractSocket::RemoteHostClosedError, tr("The server closed the connection.")); };
    if (m_connection) {
        if (!m_socket) {
            onSocketError(QAbstractSocket::OperationError, tr("The connection has been closed."));
            return;
        }
        ServerConnection* connection = m_connection.get();
        connect(connection, &ServerConnection::ready, this, &TransactionalServerConnection::onConnected);
        connect(connection, &ServerConnection::replyIncoming, this, &TransactionalServerConnection::onReplyIncoming);
        connect(connection, &ServerConnection::socketError, this, &TransactionalServerConnection::onSocketError);
        connect(connection, &ServerConnection::closed, this, closedByServer);
        m_connection->connectToHost();
        return;
    }
    connect(m_socket.get(), &BaseSocket::connected, this, &TransactionalServerConnection::onConnected);
    connect(m_socket.get(), &BaseSocket::replyIncoming, this, &TransactionalServerConnection::onReplyIncoming);
    connect(m_socket.get(), &BaseSocket::error, this, &TransactionalServerConnection::onSocketError);
    connect(m_socket.get(), &BaseSocket::disconnected, this, closedByServer);
    m_socket->connectToHost();
}

void TransactionalServerConnection::onConnected()
{
    if (m_state != State::Unconnected)
        return;
    m_state = State::Checking;
    m_sendingCheck = true;
    CapabilityQuery::Receiver* receiver = this;
    m_manager->submitQuery(std::make_unique<CapabilityQuery>(receiver));
    m_sendingCheck = false;
}

void TransactionalServerConnection::receive(CapabilityData&& data)
{
    if (m_state != State::Checking)
        return;
    m_capabilities = std::move(data);
    if (m_capabilities.success) {
        m_state = State::Ready;
        const std::vector<transaction_t> held = std::exchange(m_held, {});
        for (const transaction_t transaction : held)
            dispatch(transaction);
        emit ready();
        return;
    }
    m_state = State::Failed;
    failEverything(m_capabilities.m_checkMessage);
    emit capabilityCheckFailed(m_capabilities.m_checkMessage);
}

transaction_t TransactionalServerConnection::send(Transaction&& transaction)
{
    if (transaction.queries.empty())
        return noTransaction;
    const transaction_t id = newTransactionId();
    m_lastTransaction = id;
    m_transactions[id] = std::move(transaction.queries);
    switch (m_state) {
    case State::Ready:
        dispatch(id);
        break;
    case State::Failed:
    case State::Broken:
        failTransaction(id, tr("The connection to the server is not usable."));
        break;
    case State::Unconnected:
    case State::Checking:
        if (m_sendingCheck)
            dispatch(id);
        else
            m_held.push_back(id);
        break;
    }
    return id;
}

transaction_t TransactionalServerConnection::newTransactionId() const
{
    transaction_t id = m_lastTransaction;
    do {
        ++id;
    } while (id == 0 || id == noTransaction || m_transactions.contains(id));
    return id;
}

int TransactionalServerConnection::newQueryRef()
{
    const QList<int>& open = m_socket->openQueryRefs();
    do {
        m_lastQueryRef = m_lastQueryRef == std::numeric_limits<int>::max() ? 1 : m_lastQueryRef + 1;
    } while (m_refs.contains(m_lastQueryRef) || open.contains(m_lastQueryRef));
    return m_lastQueryRef;
}

void TransactionalServerConnection::dispatch(transaction_t transaction)
{
    const auto found = m_transactions.find(transaction);
    if (found == m_transactions.end())
        return;
    std::vector<query_t> ids;
    for (const auto& [id, query] : found->second)
        ids.push_back(id);
    for (const query_t id : ids)
        dispatchQuery(transaction, id);
}

void TransactionalServerConnection::dispatchQuery(transaction_t transaction, query_t queryId)
{
    BaseQuery* query = queryOf(transaction, queryId);
    if (!query || query->isCancelled())
        return;
    UniParListC list;
    try {
        list = query->writeRequest(false);
        list.erase(Ctp::RequestKey::QueryReference);
        list.insert(Ctp::RequestKey::QueryReference, std::int32_t { 0 });
    } catch (const std::exception& e) {
        answerUnsuccessfully(transaction, queryId, tr("The request could not be written: %1").arg(e.what()));
        return;
    }
    const int ref = newQueryRef();
    QueryRef& entry = m_refs[ref];
    entry.transaction = transaction;
    entry.query = queryId;
    entry.command = list.find<std::uint32_t>(Ctp::RequestKey::Command).value_or(0);
    emit numberOfRequestsChanged(m_refs.size());
    if (m_cache && query->isCacheable()) {
        entry.key = QueryCache::makeKey(list, m_socket->socketId());
        if (m_cache->contains(entry.key)) {
            QCoreApplication::postEvent(this, new QueryCacheEvent(entry.key, ref));
            return;
        }
        const auto flying = m_inFlight.find(entry.key);
        if (flying != m_inFlight.end()) {
            flying->waiters.append(ref);
            return;
        }
        m_inFlight.insert(entry.key, InFlight { ref, {} });
    }
    writeRequest(list, ref);
}

void TransactionalServerConnection::writeRequest(UniParListC& list, int queryRef)
{
    list.erase(Ctp::RequestKey::QueryReference);
    list.insert(Ctp::RequestKey::QueryReference, std::int32_t { queryRef });
    m_socket->openQueryRefs().append(queryRef);
    ++m_sentRequests;
    *m_socket << list;
}

void TransactionalServerConnection::sendCancel(int queryRef)
{
    if (m_state != State::Ready)
        return;
    UniParListC list;
    list.insert(Ctp::RequestKey::Command, static_cast<std::uint32_t>(Ctp::CANCEL));
    list.insert(Ctp::RequestKey::Payload, std::int32_t { queryRef });
    // The cancel's own reply is not awaited; it arrives as an unknown
    // reference and is dropped.
    list.insert(Ctp::RequestKey::QueryReference, std::int32_t { -1 });
    ++m_sentRequests;
    *m_socket << list;
}

BaseQuery* TransactionalServerConnection::queryOf(transaction_t transaction, query_t query) const
{
    const auto found = m_transactions.find(transaction);
    if (found == m_transactions.end())
        return nullptr;
    const auto q = found->second.find(query);
    return q == found->second.end() ? nullptr : q->second.get();
}

std::unique_ptr<BaseQuery> TransactionalServerConnection::takeQuery(transaction_t transaction, query_t query)
{
    const auto found = m_transactions.find(transaction);
    if (found == m_transactions.end())
        return nullptr;
    std::unique_ptr<BaseQuery> taken;
    const auto q = found->second.find(query);
    if (q != found->second.end()) {
        taken = std::move(q->second);
        found->second.erase(q);
    }
    if (found->second.empty())
        m_transactions.erase(found);
    return taken;
}

void TransactionalServerConnection::onReplyIncoming(QSharedPointer<UniParListC> reply)
{
    if (!reply)
        return;
    // A receiver may let go of the last owner of this connection.
    const std::shared_ptr<TransactionalServerConnection> keepAlive = weak_from_this().lock();
    const std::optional<std::int32_t> ref = reply->find<std::int32_t>(Ctp::ReplyKey::QueryReference);
    if (!ref) {
        qWarning() << "Dropped a reply without a readable query reference.";
        return;
    }
    m_socket->openQueryRefs().removeAll(*ref);
    const auto found = m_refs.find(*ref);
    if (found == m_refs.end()) {
        qDebug() << "Dropped a reply for the unknown query reference" << *ref;
        return;
    }
    const std::optional<double> duration = reply->find<double>(Ctp::ReplyKey::ServerTime);
    const std::optional<std::uint32_t> command = reply->find<std::uint32_t>(Ctp::ReplyKey::Command);
    if (duration && command && *duration > slowReplySeconds)
        qDebug().noquote() << "Received server reply for command ID" << QString::asprintf("0x%04x", *command)
                           << "which took suspiciously long:" << *duration << "s";
    QList<int> waiters;
    const QByteArray key = found->second.key;
    if (!key.isEmpty()) {
        const auto flying = m_inFlight.find(key);
        if (flying != m_inFlight.end() && flying->leader == *ref) {
            waiters = flying->waiters;
            m_inFlight.erase(flying);
        }
    }
    // Waiters get the very reply the leader got: it may not be stored (an
    // error, too large) or may be evicted before they would be served.
    bool read = false;
    bool unreadable = false;
    for (const int queryRef : QList<int> { *ref } + waiters) {
        const std::optional<bool> readable = deliver(reply, queryRef);
        read = read || readable.has_value();
        unreadable = unreadable || (readable && !*readable);
    }
    // Only a reply that its queries could read is kept.
    if (m_cache && !key.isEmpty() && read && !unreadable)
        m_cache->insert(key, { reply });
}

void TransactionalServerConnection::processReply(QSharedPointer<UniParListC> reply, int queryRef)
{
    deliver(reply, queryRef);
}

std::optional<bool> TransactionalServerConnection::deliver(const QSharedPointer<UniParListC>& reply, int queryRef)
{
    const auto found = m_refs.find(queryRef);
    if (found == m_refs.end() || !reply)
        return std::nullopt;
    const QueryRef entry = found->second;
    m_refs.erase(found);
    emit numberOfRequestsChanged(m_refs.size());
    std::unique_ptr<BaseQuery> query = takeQuery(entry.transaction, entry.query);
    if (!query || query->isCancelled())
        return std::nullopt;
    BaseQueryData header = headerOf(*reply, entry.transaction, entry.query);
    const std::optional<std::uint32_t> answered = reply->find<std::uint32_t>(Ctp::ReplyKey::Command);
    if (answered && *answered != entry.command) {
        // Not the answer to this request: its payload is not read.
        header.success = false;
        header.message = tr("The server answered command %1 to a request of command %2.")
                             .arg(*answered)
                             .arg(entry.command)
                             .toStdString();
        deliverTo(*query, UniParListC(), header);
        return false;
    }
    if (!deliverTo(*query, *reply, header))
        return false;
    return header.success && query->replyReadable();
}

void TransactionalServerConnection::customEvent(QEvent* event)
{
    if (event->type() != QueryCacheEvent::eventType) {
        QObject::customEvent(event);
        return;
    }
    event->accept();
    const auto& hit = static_cast<const QueryCacheEvent&>(*event);
    const auto found = m_refs.find(hit.queryRef());
    if (found == m_refs.end())
        return; // cancelled meanwhile
    if (m_cache && m_cache->contains(hit.key())) {
        m_cache->deliver(hit.key(), hit.queryRef());
        return;
    }
    // Evicted since the hit was seen: ask the server after all.
    const QueryRef entry = found->second;
    m_refs.erase(found);
    if (m_state == State::Ready)
        dispatchQuery(entry.transaction, entry.query);
    else
        answerUnsuccessfully(entry.transaction, entry.query, tr("The connection to the server is not usable."));
}

void TransactionalServerConnection::cancelTransaction(transaction_t transaction)
{
    const auto found = m_transactions.find(transaction);
    if (found == m_transactions.end()) {
        qDebug() << "Trying to cancel non-existing transaction with ID:" << transaction;
        return;
    }
    for (auto& [id, query] : found->second)
        query->setCancelled(true);
    std::erase(m_held, transaction);

    std::vector<int> refs;
    for (const auto& [ref, entry] : m_refs) {
        if (entry.transaction == transaction)
            refs.push_back(ref);
    }
    for (const int ref : refs) {
        const QByteArray key = m_refs[ref].key;
        const auto flying = key.isEmpty() ? m_inFlight.end() : m_inFlight.find(key);
        if (flying != m_inFlight.end() && flying->waiters.removeAll(ref) > 0) {
            m_refs.erase(ref); // a waiter: its leader still serves the others
            continue;
        }
        if (flying != m_inFlight.end() && flying->leader == ref) {
            if (!flying->waiters.isEmpty())
                continue; // the reply is still wanted by the waiters
            m_inFlight.erase(flying);
        }
        const bool sent = m_socket->openQueryRefs().removeAll(ref) > 0;
        m_refs.erase(ref);
        if (sent)
            sendCancel(ref);
    }
    // Queries no reference points to any more are gone for good.
    bool referenced = false;
    for (const auto& [ref, entry] : m_refs)
        referenced = referenced || entry.transaction == transaction;
    if (!referenced)
        m_transactions.erase(transaction);
    emit numberOfRequestsChanged(m_refs.size());
}

void TransactionalServerConnection::answerUnsuccessfully(
    transaction_t transaction, query_t query, const QString& message)
{
    // Queued: the manager records the transaction only after send returned.
    QMetaObject::invokeMethod(
        this,
        [this, transaction, query, message] {
            std::unique_ptr<BaseQuery> taken = takeQuery(transaction, query);
            if (!taken || taken->isCancelled())
                return;
            BaseQueryData header;
            header.transactionId = transaction;
            header.queryId = query;
            header.message = message.toStdString();
            deliverTo(*taken, UniParListC(), header);
        },
        Qt::QueuedConnection);
}

void TransactionalServerConnection::failTransaction(transaction_t transaction, const QString& message)
{
    const auto found = m_transactions.find(transaction);
    if (found == m_transactions.end())
        return;
    for (const auto& [id, query] : found->second)
        answerUnsuccessfully(transaction, id, message);
}

void TransactionalServerConnection::failEverything(const QString& message)
{
    m_held.clear();
    m_refs.clear();
    emit numberOfRequestsChanged(0);
    m_inFlight.clear();
    m_socket->openQueryRefs().clear();
    std::vector<transaction_t> all;
    for (const auto& [id, queries] : m_transactions)
        all.push_back(id);
    for (const transaction_t id : all)
        failTransaction(id, message);
}

void TransactionalServerConnection::onSocketError(QAbstractSocket::SocketError, const QString& message)
{
    if (m_state == State::Broken)
        return;
    const bool wasFailed = m_state == State::Failed;
    m_state = State::Broken;
    failEverything(message.isEmpty() ? tr("The connection to the server failed.") : message);
    if (!wasFailed)
        emit connectionFailed(message);
}
