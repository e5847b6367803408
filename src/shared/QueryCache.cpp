#include "shared/QueryCache.h"

#include "serialization/Envelope.h"

#include <msgpack.hpp>

#include <QSettings>

namespace {

std::uint64_t maxSizeFrom(const QSettings& settings)
{
    bool ok = false;
    const qulonglong value
        = settings.value(QStringLiteral("queryCacheSize"), qulonglong { 104857600 }).toULongLong(&ok);
    return ok ? value : 0;
}

} // namespace

QueryCache::QueryCache(const QSettings& settings)
    : QueryCache(maxSizeFrom(settings))
{
}

QueryCache::QueryCache(std::uint64_t maxSize)
    : m_maxSize(maxSize)
{
    m_replies.reserve(1000);
}

QueryCache::~QueryCache()
{
    m_replies.clear();
    m_order.clear();
}

QByteArray QueryCache::makeKey(const UniParListC& request, int socketId)
{
    const std::vector<char> bytes = request.serialize();
    QByteArray key = QByteArray::number(socketId);
    key.append(bytes.data(), static_cast<qsizetype>(bytes.size()));
    return key;
}

bool QueryCache::isStorable(const UniParListC& reply)
{
    const auto status = reply.find<std::uint32_t>(Ctp::ReplyKey::Status);
    if (!status || *status != static_cast<std::uint32_t>(Ctp::ReplyStatus::Ok))
        return false;
    const auto errorType = reply.find<std::int64_t>(Ctp::ReplyKey::ErrorCode);
    return !errorType || *errorType == 0;
}

void QueryCache::deliver(const QByteArray& key, int queryRef)
{
    const auto found = m_replies.constFind(key);
    if (found == m_replies.cend())
        return;
    // A copy: a receiver may insert while the replies are replayed.
    const QList<QSharedPointer<UniParListC>> replies = *found;
    for (const QSharedPointer<UniParListC>& reply : replies)
        emit processReply(reply, queryRef);
}

void QueryCache::insert(const QByteArray& key, const QList<QSharedPointer<UniParListC>>& replies)
{
    if (m_replies.contains(key))
        return;
    for (const QSharedPointer<UniParListC>& reply : replies) {
        if (!reply || !isStorable(*reply))
            return;
    }
    const std::uint64_t size = sizeOf(replies);
    if (size == 0 || size > m_maxSize)
        return;
    if (m_size + size > m_maxSize)
        trim(m_maxSize - size);
    m_replies.insert(key, replies);
    m_order.prepend(key);
    m_size += size;
}

void QueryCache::trim(std::uint64_t targetSize)
{
    while (m_size > targetSize && !m_order.isEmpty()) {
        const QByteArray oldest = m_order.takeLast();
        m_size -= sizeOf(m_replies.value(oldest));
        m_replies.remove(oldest);
    }
}

std::uint64_t QueryCache::sizeOf(const QList<QSharedPointer<UniParListC>>& replies)
{
    std::uint64_t size = 0;
    for (const QSharedPointer<UniParListC>& reply : replies)
        size += reply ? reply->serialize().size() : 0;
    return size;
}
