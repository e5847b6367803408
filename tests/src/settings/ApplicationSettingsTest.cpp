#include "settings/ApplicationSettings.h"

#include "support/MessageLog.h"
#include "support/SettingsSandbox.h"

#include <QDir>
#include <QFile>
#include <QSignalSpy>
#include <QThread>

#include <gtest/gtest.h>

#include <vector>

namespace {

using testsupport::MessageLog;
using testsupport::SettingsSandbox;

const QString unconvertible = QStringLiteral("Can't convert QVariant to the requested type!");

ServerConfiguration server(
    const QString& description, const QString& host, int port, int type = ServerConfiguration::Socket)
{
    ServerConfiguration configuration;
    configuration.description = description;
    configuration.server = host;
    configuration.socketPort = port;
    configuration.type = type;
    return configuration;
}

LoadedTraceInfo localTrace(const QString& path)
{
    return LoadedTraceInfo { std::nullopt, path, false };
}

LoadedTraceInfo remoteTrace(const QString& path)
{
    return LoadedTraceInfo { server("A", "host1", 4000), path, false };
}

std::vector<QString> pathsOf(const std::list<LoadedTraceInfo>& traces)
{
    std::vector<QString> paths;
    for (const LoadedTraceInfo& trace : traces)
        paths.push_back(trace.path);
    return paths;
}

class ApplicationSettingsTest : public testing::Test {
protected:
    SettingsSandbox m_sandbox;
};

} // namespace

TEST_F(ApplicationSettingsTest, FreshStoreHoldsEveryKeyWithItsDefault)
{
    const QList<std::pair<QString, QVariant>> defaults {
        { "mainWindowGeometry", QRect(100, 100, 500, 500) },
        { "openTraceDialogGeometry", QRect(100, 100, 600, 500) },
        { "customMetricsDialogGeometry", QRect() },
        { "mainWindowMaximized", false },
        { "whatsNewDialogSize", QSize(800, 600) },
        { "automaticallyCheckVersion", true },
        { "presentationMode", false },
        { "stripTemplateFromStates", false },
        { "showOpenDialogOnLastClose", true },
        { "lastExportImageFileType", QString() },
        { "saveBehavior", 1 },
        { "colorBlindness", 1 },
        { "remoteFileWidgetListViewMode", 1 },
        { "remoteFileWidgetHiddenFiles", 0 },
        { "selectionFilter", 0 },
        { "automaticallyServerParallelism", true },
        { "queryCacheSize", quint64(104857600) },
        { "fileSize", 102400u },
        { "workflowWindowGeometry", QRect(100, 100, 1200, 1000) },
        { "workflowSplitterState", QByteArray() },
        { "collapseSimilarWorkflowTasks", true },
        { "latestVersion", QStringLiteral("9.11.0") },
    };
    QString identifier;
    {
        ApplicationSettings settings;
        identifier = settings.applicationIdentifier;
        EXPECT_TRUE(settings.m_recentTraceFiles.value().empty());
        EXPECT_EQ(settings.queryCacheSize.value(), 104857600u);
        EXPECT_EQ(settings.workflowWindowGeometry.value(), QRect(100, 100, 1200, 1000));
    }
    QSettings store = SettingsSandbox::store();
    EXPECT_TRUE(QFile::exists(store.fileName()));
    EXPECT_TRUE(store.fileName().startsWith(QString::fromStdString(m_sandbox.path().string())));
    for (const auto& [key, value] : defaults) {
        SCOPED_TRACE(key.toStdString());
        ASSERT_TRUE(store.contains(key));
        QVariant stored = store.value(key);
        ASSERT_TRUE(stored.convert(value.metaType()));
        EXPECT_EQ(stored, value);
    }
    EXPECT_TRUE(store.contains("recentTraceFiles"));
    EXPECT_EQ(identifier.size(), 36);
    EXPECT_FALSE(identifier.contains('{'));
    EXPECT_EQ(ApplicationSettings().applicationIdentifier.value(), identifier);
}

TEST_F(ApplicationSettingsTest, TypedSettingsWriteAtOnceAndReadBadValuesAsDefaults)
{
    ApplicationSettings settings;
    QSignalSpy blindness(&settings, &ApplicationSettings::colorBlindnessChanged);
    settings.colorBlindness = 1;
    settings.colorBlindness = 3;
    EXPECT_EQ(blindness.count(), 2);
    EXPECT_EQ(SettingsSandbox::store().value("colorBlindness").toInt(), 3);

    settings.settings().setValue("saveBehavior", "often");
    MessageLog log({ QtInfoMsg });
    EXPECT_EQ(settings.saveBehavior.value(), 0);
    EXPECT_EQ(log.lines().filter(unconvertible).size(), 1);
}

TEST_F(ApplicationSettingsTest, ServerParallelismFollowsTheCoresUnlessFixed)
{
    SettingsSandbox::store().setValue("serverParallelism", 2);
    EXPECT_EQ(ApplicationSettings().effectiveServerParallelism(), QThread::idealThreadCount());
    SettingsSandbox::store().setValue("automaticallyServerParallelism", false);
    ApplicationSettings settings;
    EXPECT_EQ(settings.effectiveServerParallelism(), 2);
    settings.setServerParallelism(5);
    EXPECT_EQ(ApplicationSettings().effectiveServerParallelism(), 5);
}

TEST_F(ApplicationSettingsTest, ServerListsPersist)
{
    {
        ApplicationSettings settings;
        settings.appendRecentServer(server("A", "host1", 4000));
        settings.appendRecentServer(server("A", "host1", 4000));
        settings.appendRecentServer(server("B", "host2", 5000));
        settings.setRecentServer(0, server("C", "host3", 6000));
        settings.removeRecentServer(1);
        ServerConfiguration ssh = server("Cluster", "login1", 4711, ServerConfiguration::Ssh);
        settings.setDefaultServerConfiguration(ssh);
    }
    ApplicationSettings settings;
    EXPECT_EQ(settings.recentServers(), (QList { server("C", "host3", 6000), server("B", "host2", 5000) }));
    const ServerConfiguration fallback = settings.defaultServerConfiguration();
    EXPECT_EQ(fallback.type, ServerConfiguration::Socket);
    EXPECT_EQ(fallback.socketPort, 30000);
    EXPECT_EQ(fallback.server, "login1");

    settings.setDefaultServerConfiguration(server("D", "host4", 7000));
    EXPECT_EQ(ApplicationSettings().defaultServerConfiguration(), server("D", "host4", 7000));
}

TEST_F(ApplicationSettingsTest, LegacyRecentServersConvertOnce)
{
    SettingsSandbox::store().setValue("recentServers", QStringList { "A:host1:4000", ":host2:5000", "bad", "x::1" });
    {
        ApplicationSettings settings;
        EXPECT_EQ(settings.recentServers(), (QList { server("A", "host1", 4000), server("host2", "host2", 5000) }));
    }
    QSettings store = SettingsSandbox::store();
    EXPECT_TRUE(store.contains("recentServerList"));
    EXPECT_TRUE(store.contains("recentServers"));
    // The new list wins from now on.
    store.setValue("recentServers", QStringList { "Z:host9:9000" });
    EXPECT_EQ(ApplicationSettings().recentServers().size(), 2);
}

TEST_F(ApplicationSettingsTest, LegacyRecentTracesFindTheirServers)
{
    struct Row {
        const char* what;
        QList<ServerConfiguration> servers;
        QString entry;
        std::optional<ServerConfiguration> expected;
        QString path;
        int ambiguityMessages;
    };
    const ServerConfiguration a = server("A", "host1", 4000);
    const ServerConfiguration b = server("B", "host1", 4000);
    const ServerConfiguration undescribed = server("", "host1", 4000);
    ServerConfiguration sshOnPort = server("S", "host1", 30000, ServerConfiguration::Ssh);
    sshOnPort.sshPort = 4000;
    const ServerConfiguration cluster = server("Cluster", "cluster", 30000, ServerConfiguration::Ssh);
    const ServerConfiguration clusterSocket = server("Socket", "cluster", 30000);
    const std::vector<Row> rows {
        { "host and port", { a }, "host1:4000:/data/t.otf2", a, "/data/t.otf2", 0 },
        { "two matches, the later wins", { a, b }, "host1:4000:/data/t.otf2", b, "/data/t.otf2", 1 },
        { "no description, no match", { undescribed }, "host1:4000:/data/t.otf2", std::nullopt, "/data/t.otf2", 0 },
        { "an SSH server matches by its SSH port", { sshOnPort }, "host1:4000:/t", sshOnPort, "/t", 0 },
        { "server and path: SSH only", { clusterSocket, cluster }, "cluster:/data/t.otf2", cluster, "/data/t.otf2", 0 },
        { "drive letter, no SSH server", { clusterSocket }, "C:/traces/a.otf2", std::nullopt, "/traces/a.otf2", 0 },
        { "plain local path", { a }, "/home/u/t.otf2", std::nullopt, "/home/u/t.otf2", 0 },
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        SettingsSandbox sandbox;
        QSettings store = SettingsSandbox::store();
        store.setValue("recentServerList", utils::toVariant(row.servers));
        store.setValue("recentTracefiles", QStringList { row.entry, "/second" });
        store.setValue("partiallyLoadedTraces", QVariantMap { { row.entry, true } });

        MessageLog log({ QtInfoMsg });
        ApplicationSettings settings;
        const std::list<LoadedTraceInfo> traces = settings.m_recentTraceFiles;
        ASSERT_EQ(traces.size(), 2u);
        const LoadedTraceInfo& first = traces.front();
        EXPECT_EQ(first.server, row.expected);
        EXPECT_EQ(first.path, row.path);
        EXPECT_TRUE(first.loadPartially);
        EXPECT_FALSE(traces.back().loadPartially);
        EXPECT_EQ(log.lines().filter("ambiguous").size(), row.ambiguityMessages);
    }
}

TEST_F(ApplicationSettingsTest, ClearedRecentTracesRebuildFromTheLegacyKeys)
{
    SettingsSandbox::store().setValue("recentTracefiles", QStringList { "/old/a.otf2" });
    {
        ApplicationSettings settings;
        EXPECT_EQ(pathsOf(settings.m_recentTraceFiles), std::vector<QString> { "/old/a.otf2" });
        settings.addRecentTraceFile(localTrace("/new/b.otf2"));
    }
    {
        ApplicationSettings settings;
        EXPECT_EQ(pathsOf(settings.m_recentTraceFiles), (std::vector<QString> { "/new/b.otf2", "/old/a.otf2" }));
        QSignalSpy changed(&settings, &ApplicationSettings::updateRecentFileList);
        MessageLog log({ QtInfoMsg });
        settings.clearRecentTraceFiles();
        EXPECT_EQ(changed.count(), 1);
        EXPECT_TRUE(settings.m_recentTraceFiles.value().empty());
        EXPECT_TRUE(log.lines().isEmpty());
    }
    EXPECT_EQ(pathsOf(ApplicationSettings().m_recentTraceFiles), std::vector<QString> { "/old/a.otf2" });
}

TEST_F(ApplicationSettingsTest, RecentTraceListLimits)
{
    ApplicationSettings settings;
    QSignalSpy changed(&settings, &ApplicationSettings::updateRecentFileList);
    settings.addRecentTraceFile(remoteTrace("/t0"));
    settings.addRecentTraceFile(remoteTrace("/t1"));
    settings.addRecentTraceFile(remoteTrace("/t0"));
    EXPECT_EQ(pathsOf(settings.recentTraceFiles()), (std::vector<QString> { "/t0", "/t1" }));
    EXPECT_EQ(changed.count(), 3);

    for (int i = 2; i <= ApplicationSettings::maxRecentTraceFiles; ++i)
        settings.addRecentTraceFile(remoteTrace(QStringLiteral("/t%1").arg(i)));
    const std::list<LoadedTraceInfo> traces = settings.recentTraceFiles();
    EXPECT_EQ(traces.size(), std::size_t(ApplicationSettings::maxRecentTraceFiles));
    // The oldest entry goes: /t1, since /t0 was added again after it.
    EXPECT_EQ(traces.front().path, "/t500");
    EXPECT_EQ(traces.back().path, "/t0");
    EXPECT_EQ(std::count(traces.begin(), traces.end(), remoteTrace("/t1")), 0);

    settings.removeRecentTraceFile(remoteTrace("/t7"));
    settings.removeRecentTraceFile(remoteTrace("/absent"));
    EXPECT_EQ(settings.recentTraceFiles().size(), std::size_t(ApplicationSettings::maxRecentTraceFiles - 1));
}

TEST_F(ApplicationSettingsTest, MissingLocalTracesAreHiddenNotForgotten)
{
    const QString existing = QString::fromStdString((m_sandbox.path() / "here.otf2").string());
    QFile(existing).open(QIODevice::WriteOnly);
    ApplicationSettings settings;
    settings.addRecentTraceFile(localTrace(existing));
    settings.addRecentTraceFile(localTrace("/nowhere/gone.otf2"));
    settings.addRecentTraceFile(remoteTrace("/nowhere/remote.otf2"));
    EXPECT_EQ(pathsOf(settings.recentTraceFiles()), (std::vector<QString> { "/nowhere/remote.otf2", existing }));
    EXPECT_EQ(settings.m_recentTraceFiles.value().size(), 3u);
}

TEST_F(ApplicationSettingsTest, DirectoryAndHistoryLimits)
{
    {
        ApplicationSettings settings;
        for (int i = 0; i < 21; ++i)
            settings.addFavoriteDirectory(QStringLiteral("/fav%1").arg(i));
        settings.addFavoriteDirectory("/fav3");
        EXPECT_EQ(settings.favoriteDirectories().size(), ApplicationSettings::maxFavoriteDirectories);
        EXPECT_FALSE(settings.favoriteDirectories().contains("/fav20"));
        settings.removeFavoriteDirectory("/fav0");

        for (int i = 0; i < 31; ++i)
            settings.addLastFileOpenDirectory(QStringLiteral("/dir%1").arg(i));
        EXPECT_EQ(settings.lastFileOpenDirectories().size(), ApplicationSettings::maxLastFileOpenDirectories);
        EXPECT_EQ(settings.lastFileOpenDirectories().last(), "/dir1");
        settings.addLastFileOpenDirectory("/dir5");
        EXPECT_EQ(settings.lastFileOpenDirectories().first(), "/dir5");
        EXPECT_EQ(settings.lastFileOpenDirectories().size(), ApplicationSettings::maxLastFileOpenDirectories);
        settings.addLastFileOpenDirectory("/dir7");
        settings.removeLastFileOpenDirectory("/dir7");
        EXPECT_EQ(settings.lastFileOpenDirectory(), "/dir7");

        for (int i = 0; i < 50; ++i)
            settings.addProcessSelectionHistory(QStringLiteral("rank %1").arg(i));
        EXPECT_EQ(settings.processSelectionHistory().size(), ApplicationSettings::maxProcessSelectionHistory);
        EXPECT_EQ(settings.processSelectionHistory().last(), "rank 1");
        settings.addProcessSelectionHistory("rank 10");
        settings.addProcessSelectionHistory(QString());
        EXPECT_EQ(settings.processSelectionHistory().first(), "rank 10");
        EXPECT_EQ(settings.processSelectionHistory().size(), ApplicationSettings::maxProcessSelectionHistory);
    }
    ApplicationSettings settings;
    EXPECT_EQ(settings.favoriteDirectories().size(), ApplicationSettings::maxFavoriteDirectories - 1);
    EXPECT_EQ(settings.lastFileOpenDirectories().first(), "/dir5");
    EXPECT_EQ(settings.lastFileOpenDirectory(), "/dir7");
    EXPECT_EQ(settings.processSelectionHistory().first(), "rank 10");
}

TEST_F(ApplicationSettingsTest, OverlongStoredDirectoriesAreDropped)
{
    const QString longest = "/" + QString(ApplicationSettings::maxDirectoryLength - 1, 'd');
    SettingsSandbox::store().setValue("lastFileOpenDirectories", QStringList { "/a", longest + "x", longest });
    EXPECT_EQ(ApplicationSettings().lastFileOpenDirectories(), (QStringList { "/a", longest }));
}

TEST_F(ApplicationSettingsTest, SingleEntryListsSurviveTheStore)
{
    {
        ApplicationSettings settings;
        settings.addFavoriteDirectory("/only");
        settings.addProcessSelectionHistory("rank 0");
        settings.addRecentTraceFile(remoteTrace("/one"));
        settings.appendRecentServer(server("A", "host1", 4000));
    }
    ApplicationSettings settings;
    EXPECT_EQ(settings.favoriteDirectories(), QStringList { "/only" });
    EXPECT_EQ(settings.processSelectionHistory(), QStringList { "rank 0" });
    EXPECT_EQ(pathsOf(settings.recentTraceFiles()), std::vector<QString> { "/one" });
    EXPECT_EQ(settings.recentServers().size(), 1);
}
