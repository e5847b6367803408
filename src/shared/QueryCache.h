#pragma once

#include "serialization/UniParListC.h"

#include <QByteArray>
#include <QEvent>
#include <QHash>
#include <QList>
#include <QObject>
#include <QSharedPointer>

#include <cstdint>

class QSettings;

// The replies of earlier analysis requests, by request, bounded in bytes.
// Only successful replies are stored; the oldest insertions are evicted
// first. A hit is replayed through processReply.
class QueryCache : public QObject {
    Q_OBJECT

public:
    // Size bound read from "queryCacheSize" (100 MiB when missing, 0 when
    // it does not convert).
    explicit QueryCache(const QSettings& settings);
    explicit QueryCache(std::uint64_t maxSize);
    ~QueryCache() override;

    // The socket id in decimal followed by the serialized request, whose
    // query reference must be 0.
    static QByteArray makeKey(const UniParListC& request, int socketId);
    // Whether a reply list is complete without an error, and so may be kept.
    static bool isStorable(const UniParListC& reply);

    bool contains(const QByteArray& key) const { return m_replies.contains(key); }
    // Emits processReply for every reply stored under key, in order.
    void deliver(const QByteArray& key, int queryRef);
    // Stores the replies unless the key is present, they are empty, one of
    // them is an error, or they exceed the bound.
    void insert(const QByteArray& key, const QList<QSharedPointer<UniParListC>>& replies);
    // Evicts the oldest insertions until the total is at most targetSize.
    void trim(std::uint64_t targetSize);

    std::uint64_t size() const { return m_size; }
    std::uint64_t maxSize() const { return m_maxSize; }
    qsizetype count() const { return m_replies.size(); }

signals:
    void processReply(QSharedPointer<UniParListC> reply, int queryRef);

private:
    static std::uint64_t sizeOf(const QList<QSharedPointer<UniParListC>>& replies);

    QHash<QByteArray, QList<QSharedPointer<UniParListC>>> m_replies;
    QList<QByteArray> m_order; // newest insertion first
    std::uint64_t m_size = 0;
    std::uint64_t m_maxSize = 0;
};

// Posted by the connection to itself: replays the cached replies of key for
// the query with queryRef, outside the call that sent it.
class QueryCacheEvent : public QEvent {
public:
    static constexpr QEvent::Type eventType = static_cast<QEvent::Type>(QEvent::User + 1);

    QueryCacheEvent(const QByteArray& key, int queryRef)
        : QEvent(eventType)
        , m_key(key)
        , m_queryRef(queryRef)
    {
    }
    ~QueryCacheEvent() override = default;

    const QByteArray& key() const { return m_key; }
    int queryRef() const { return m_queryRef; }

private:
    QByteArray m_key;
    int m_queryRef;
};
