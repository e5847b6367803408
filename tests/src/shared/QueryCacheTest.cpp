// The reply cache: what is stored, what is evicted, and what a key tells
// apart.

#include "shared/QueryCache.h"

#include "serialization/Command.h"
#include "serialization/Envelope.h"

#include <gtest/gtest.h>

#include <string>

namespace {

QSharedPointer<UniParListC> replyOf(const std::string& body, bool error = false)
{
    auto reply = QSharedPointer<UniParListC>::create();
    reply->insert(Ctp::ReplyKey::Status, static_cast<std::uint32_t>(error ? 1 : 0));
    if (error)
        reply->insert(Ctp::ReplyKey::ErrorCode, std::uint32_t { 7 });
    reply->insert(Ctp::ReplyKey::Payload, body);
    return reply;
}

std::uint64_t sizeOf(const QSharedPointer<UniParListC>& reply)
{
    return reply->serialize().size();
}

TEST(QueryCacheTest, StoresOnlyWholeSuccessfulRepliesWithinTheBound)
{
    const auto small = replyOf("small");
    QueryCache cache(3 * sizeOf(small));
    cache.insert("error", { replyOf("small", true) });
    cache.insert("empty", {});
    cache.insert("large", { replyOf(std::string(4 * sizeOf(small), 'x')) });
    cache.insert("mixed", { small, replyOf("small", true) });
    EXPECT_EQ(cache.count(), 0);
    EXPECT_EQ(cache.size(), 0u);

    cache.insert("a", { small });
    cache.insert("a", { replyOf("other") }); // the first stored reply stays
    int delivered = 0;
    QObject::connect(&cache, &QueryCache::processReply, [&](QSharedPointer<UniParListC> reply, int ref) {
        EXPECT_EQ(reply, small);
        EXPECT_EQ(ref, 42);
        ++delivered;
    });
    cache.deliver("a", 42);
    cache.deliver("absent", 42);
    EXPECT_EQ(delivered, 1);
}

TEST(QueryCacheTest, EvictsOldestInsertionsFirst)
{
    const auto reply = replyOf("r");
    QueryCache cache(3 * sizeOf(reply));
    for (const char* key : { "1", "2", "3" })
        cache.insert(key, { replyOf("r") });
    cache.deliver("1", 1); // a hit does not refresh
    cache.insert("4", { replyOf("r") });
    EXPECT_FALSE(cache.contains("1"));
    EXPECT_TRUE(cache.contains("2"));
    EXPECT_TRUE(cache.contains("4"));
    EXPECT_EQ(cache.size(), 3 * sizeOf(reply));

    cache.trim(0);
    EXPECT_EQ(cache.count(), 0);
    EXPECT_EQ(cache.size(), 0u);
}

TEST(QueryCacheTest, KeyIsSocketIdThenRequestBytes)
{
    UniParListC request;
    request.insert(Ctp::RequestKey::Command, static_cast<std::uint32_t>(Ctp::GET_STATE_SUMMARY));
    request.insert(Ctp::RequestKey::QueryReference, std::int32_t { 0 });
    const std::vector<char> bytes = request.serialize();
    EXPECT_EQ(QueryCache::makeKey(request, -12), QByteArray("-12") + QByteArray(bytes.data(), qsizetype(bytes.size())));
    EXPECT_NE(QueryCache::makeKey(request, 1), QueryCache::makeKey(request, 11));
}

} // namespace
