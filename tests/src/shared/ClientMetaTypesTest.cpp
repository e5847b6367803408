// The meta-types of the client's signals: reply lists queued across
// threads arrive intact and stay alive while a receiver holds them, and the
// registered names resolve to the types they alias, from any thread.

#include "ConnectionTestSupport.h"

#include "shared/ClientMetaTypes.h"

#include "socket/BaseSocket.h"

#include <QAbstractItemModel>
#include <QAssociativeIterable>
#include <QModelIndex>
#include <QPersistentModelIndex>
#include <QSequentialIterable>
#include <QUrl>
#include <QVariant>

#include <gtest/gtest.h>

#include <set>
#include <string>
#include <thread>
#include <vector>

namespace {

using namespace connectiontest;

// A transport that only emits what the test gives it.
class EmittingSocket : public BaseSocket {
public:
    EmittingSocket& operator<<(const UniParListC&) override { return *this; }
    QString locationText(const QString& path) const override { return path; }
    void connectToHost() override { }
    void deliver(QSharedPointer<UniParListC> reply) { emit replyIncoming(std::move(reply)); }
};

TEST(ClientMetaTypesTest, ReplyQueuedFromAnotherThreadArrivesIntact)
{
    coreApplication();
    registerClientMetaTypes();
    EmittingSocket socket;
    QObject receiver; // lives on this (the GUI) thread
    std::vector<QSharedPointer<UniParListC>> kept;
    QObject::connect(&socket, &BaseSocket::replyIncoming, &receiver,
        [&](QSharedPointer<UniParListC> reply) { kept.push_back(reply); });
    UniParListC sent;
    sent.insert(3, std::int32_t { 42 });
    sent.insert(0x20001, std::string("payload"));
    QWeakPointer<UniParListC> watch;
    std::thread reader([&] {
        auto reply = QSharedPointer<UniParListC>::create(sent);
        watch = reply;
        socket.deliver(std::move(reply));
    });
    reader.join();
    // Queued: nothing arrives before the event loop runs, yet the list lives.
    EXPECT_TRUE(kept.empty());
    EXPECT_FALSE(watch.isNull());
    ASSERT_TRUE(spinUntil([&] { return !kept.empty(); }, std::chrono::seconds(5)));
    EXPECT_EQ(*kept.front(), sent);
    kept.clear();
    EXPECT_TRUE(watch.isNull());
}

TEST(ClientMetaTypesTest, NamesResolveToTheirTypes)
{
    registerClientMetaTypes();
    EXPECT_EQ(QMetaType::fromName("QSharedPointer<UniParListC>"), QMetaType::fromType<QSharedPointer<UniParListC>>());
    EXPECT_EQ(QMetaType::fromName("QAbstractSocket::SocketError"), QMetaType::fromType<QAbstractSocket::SocketError>());
    EXPECT_EQ(QMetaType::fromName("QModelIndexList").id(), qMetaTypeId<QList<QModelIndex>>());
    EXPECT_EQ(QMetaType::fromName("QMap<int,QVariant>"), (QMetaType::fromType<QMap<int, QVariant>>()));
    EXPECT_EQ(QMetaType::fromName("QAbstractItemModel::LayoutChangeHint"),
        QMetaType::fromType<QAbstractItemModel::LayoutChangeHint>());

    // Containers in variants can be walked and changed in place.
    QVariant urls
        = QVariant::fromValue(QList<QUrl> { QUrl(QStringLiteral("file:///a")), QUrl(QStringLiteral("file:///b")) });
    ASSERT_TRUE(urls.canConvert<QSequentialIterable>());
    EXPECT_EQ(urls.value<QSequentialIterable>().size(), 2);
    QVariant roles = QVariant::fromValue(QMap<int, QVariant> { { 1, QStringLiteral("one") } });
    ASSERT_TRUE(roles.canConvert<QAssociativeIterable>());
    EXPECT_EQ(roles.value<QAssociativeIterable>().value(1).toString(), QStringLiteral("one"));
    QVariant numbers = QVariant::fromValue(QList<int> { 1, 2 });
    QSequentialIterable sequence = numbers.view<QSequentialIterable>();
    sequence.addValue(3);
    EXPECT_EQ(numbers.value<QList<int>>(), (QList<int> { 1, 2, 3 }));
}

TEST(ClientMetaTypesTest, ThreadsRegisteringAtOnceGetOneId)
{
    std::vector<int> ids(8);
    std::vector<std::thread> threads;
    for (std::size_t t = 0; t < ids.size(); ++t) {
        threads.emplace_back([&ids, t] {
            registerClientMetaTypes();
            ids[t] = QMetaType::fromName("QSharedPointer<UniParListC>").id();
        });
    }
    for (std::thread& thread : threads)
        thread.join();
    EXPECT_EQ(std::set<int>(ids.begin(), ids.end()).size(), 1u);
    EXPECT_EQ(ids.front(), qMetaTypeId<QSharedPointer<UniParListC>>());
}

} // namespace
