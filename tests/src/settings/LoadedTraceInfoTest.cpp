#include "settings/LoadedTraceInfo.h"

#include <QIcon>
#include <QSet>
#include <QVariantHash>

#include <gtest/gtest.h>

namespace {

ServerConfiguration socketServer(const QString& description)
{
    ServerConfiguration configuration;
    configuration.description = description;
    configuration.server = QStringLiteral("host1");
    configuration.socketPort = 4000;
    return configuration;
}

ServerConfiguration sshServer()
{
    ServerConfiguration configuration;
    configuration.description = QStringLiteral("Cluster");
    configuration.server = QStringLiteral("cluster");
    configuration.type = ServerConfiguration::Ssh;
    return configuration;
}

LoadedTraceInfo entry(std::optional<ServerConfiguration> server, const QString& path, bool partially = false)
{
    return LoadedTraceInfo { std::move(server), path, partially };
}

} // namespace

TEST(LoadedTraceInfoTest, StoredFormRoundTrips)
{
    const LoadedTraceInfo remote = entry(socketServer("A"), "/data/t.otf2", true);
    const QVariantHash stored = remote.toVariant().toHash();
    EXPECT_EQ(stored.value("path").toString(), "/data/t.otf2");
    EXPECT_TRUE(stored.value("loadPartially").toBool());
    EXPECT_EQ(ServerConfiguration::fromVariant(stored.value("server")), socketServer("A"));
    EXPECT_EQ(LoadedTraceInfo::fromVariant(stored), remote);

    // A configuration with an empty host is the in-process server: stored
    // without it and read back as a local entry.
    ServerConfiguration internal;
    internal.server.clear();
    const LoadedTraceInfo local = entry(internal, "/traces/a.otf2");
    EXPECT_FALSE(local.isRemote());
    EXPECT_FALSE(local.toVariant().toHash().value("server").isValid());
    const LoadedTraceInfo restored = LoadedTraceInfo::fromVariant(local.toVariant());
    EXPECT_FALSE(restored.server.has_value());
    EXPECT_EQ(restored.locationText(), "/traces/a.otf2");

    // A missing flag reads as false.
    EXPECT_FALSE(LoadedTraceInfo::fromVariant(QVariantHash { { "path", "/x" } }).loadPartially);
}

TEST(LoadedTraceInfoTest, Equality)
{
    struct Row {
        const char* what;
        LoadedTraceInfo left;
        LoadedTraceInfo right;
        bool equal;
    };
    ServerConfiguration internal;
    internal.server.clear();
    const Row rows[] = {
        { "same remote entry", entry(socketServer("A"), "/t"), entry(socketServer("A"), "/t"), true },
        { "other server", entry(socketServer("A"), "/t"), entry(socketServer("B"), "/t"), false },
        { "remote and local", entry(socketServer("A"), "/t"), entry(std::nullopt, "/t"), false },
        { "local, any configuration", entry(internal, "/t"), entry(std::nullopt, "/t"), true },
        { "path case", entry(std::nullopt, "/t"), entry(std::nullopt, "/T"), false },
        { "only loadPartially", entry(std::nullopt, "/t", true), entry(std::nullopt, "/t", false), false },
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        EXPECT_EQ(row.left == row.right, row.equal);
    }
}

TEST(LoadedTraceInfoTest, Texts)
{
    ServerConfiguration anonymous = socketServer("");
    ServerConfiguration withUser = socketServer("A");
    withUser.user = QStringLiteral("ann");
    ServerConfiguration internal;
    internal.server.clear();
    internal.socketPort = 0;
    struct Row {
        LoadedTraceInfo info;
        QString location;
        QString display;
    };
    const Row rows[] = {
        { entry(std::nullopt, "/t.otf2", true), "/t.otf2", "/t.otf2 (Open Subset)" },
        { entry(socketServer("A"), "/t.otf2"), "A:/t.otf2", "host1:4000:/t.otf2" },
        { entry(anonymous, "/t.otf2"), "host1:4000:/t.otf2", "host1:4000:/t.otf2" },
        { entry(sshServer(), "/t.otf2", true), "Cluster:/t.otf2", "cluster:22:/t.otf2 (Open Subset)" },
        { entry(withUser, "/t.otf2"), "A:/t.otf2", "ann@host1:4000:/t.otf2" },
        // A present configuration is enough for the menu text.
        { entry(internal, "/t.otf2"), "/t.otf2", ":0:/t.otf2" },
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.display.toStdString());
        EXPECT_EQ(row.info.locationText(), row.location);
        EXPECT_EQ(row.info.displayText(), row.display);
    }
}

TEST(LoadedTraceInfoTest, IconsAreBundledAndShared)
{
    struct Row {
        LoadedTraceInfo info;
        LoadedTraceInfo sameIcon;
    };
    const Row rows[] = {
        { entry(std::nullopt, "/s.OCOMPARE"), entry(socketServer("A"), "/t.ocompare", true) },
        { entry(socketServer("A"), "/t", true), entry(sshServer(), "/u", true) },
        { entry(socketServer("A"), "/t"), entry(sshServer(), "/u") },
        { entry(std::nullopt, "/t", true), entry(std::nullopt, "/u", true) },
        { entry(std::nullopt, "/t"), entry(std::nullopt, "/u") },
    };
    QSet<qint64> keys;
    for (const Row& row : rows) {
        const QIcon icon = row.info.icon();
        EXPECT_FALSE(icon.pixmap(16, 16).isNull());
        EXPECT_EQ(icon.cacheKey(), row.sameIcon.icon().cacheKey());
        keys.insert(icon.cacheKey());
    }
    EXPECT_EQ(keys.size(), std::size(rows));
}

// Recent entries travel by name in variants and queued signals.
TEST(LoadedTraceInfoTest, MetaTypesAreFoundByTheirNames)
{
    registerLoadedTraceInfoMetaTypes();
    registerLoadedTraceInfoMetaTypes();
    const QMetaType single = QMetaType::fromName("LoadedTraceInfo");
    const QMetaType optional = QMetaType::fromName("std::optional<LoadedTraceInfo>");
    ASSERT_TRUE(single.isValid());
    ASSERT_TRUE(optional.isValid());
    EXPECT_EQ(single, QMetaType::fromType<LoadedTraceInfo>());
    EXPECT_EQ(optional, QMetaType::fromType<std::optional<LoadedTraceInfo>>());

    const LoadedTraceInfo original = entry(socketServer("A"), "/t.otf2", true);
    const QVariant carried(optional, nullptr);
    EXPECT_FALSE(carried.value<std::optional<LoadedTraceInfo>>().has_value());
    const QVariant value = QVariant::fromValue(std::optional<LoadedTraceInfo>(original));
    const auto back = value.value<std::optional<LoadedTraceInfo>>();
    ASSERT_TRUE(back.has_value());
    EXPECT_EQ(back->path, original.path);
    EXPECT_EQ(back->server->server, original.server->server);
    EXPECT_TRUE(back->loadPartially);
}
