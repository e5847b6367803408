#include "shared/ServerConfiguration.h"
#include "shared/ClientConstants.h"

#include <QCoreApplication>
#include <QTranslator>
#include <QVariantHash>

#include <gtest/gtest.h>

namespace {

const QStringList storedKeys { "description", "server", "socketPort", "sshPort", "login", "analysisThreads",
    "configSection", "preamble", "type", "authenticationType" };

ServerConfiguration sshCluster()
{
    ServerConfiguration configuration;
    configuration.description = QStringLiteral("Cluster");
    configuration.server = QStringLiteral("login1");
    configuration.sshPort = 2222;
    configuration.login = QStringLiteral("ann");
    configuration.analysisThreads = 16;
    configuration.configSection = QStringLiteral("batch");
    configuration.preamble = QStringLiteral("module load orvane");
    configuration.type = ServerConfiguration::Ssh;
    configuration.authenticationType = ServerConfiguration::EncryptedPassword;
    return configuration;
}

// Translates the one word the configuration's default needs.
class GermanDefault : public QTranslator {
public:
    QString translate(const char* context, const char* sourceText, const char*, int) const override
    {
        if (QByteArray(context) == "QObject" && QByteArray(sourceText) == "Default")
            return QStringLiteral("Standard");
        return {};
    }
    bool isEmpty() const override { return false; }
};

} // namespace

TEST(ServerConfigurationTest, TheDefaultDescriptionIsTranslatedWhenMade)
{
    int argc = 1;
    char name[] = "ServerConfigurationTest";
    char* argv[] = { name, nullptr };
    QCoreApplication application(argc, argv);
    const ServerConfiguration before;
    GermanDefault translator;
    ASSERT_TRUE(QCoreApplication::installTranslator(&translator));
    const ServerConfiguration after;
    QCoreApplication::removeTranslator(&translator);
    EXPECT_EQ(before.description, "Default");
    EXPECT_EQ(after.description, "Standard");
    // Built under different translations, they differ.
    EXPECT_FALSE(before == after);
}

TEST(ServerConfigurationTest, DefaultsAndInternalServer)
{
    const ServerConfiguration defaults;
    EXPECT_EQ(defaults.description, "Default");
    EXPECT_EQ(defaults.server, "localhost");
    EXPECT_EQ(defaults.socketPort, 30000);
    EXPECT_EQ(defaults.sshPort, 22);
    EXPECT_EQ(defaults.analysisThreads, 4);
    EXPECT_EQ(defaults.type, ServerConfiguration::Socket);
    EXPECT_EQ(defaults.authenticationType, ServerConfiguration::NoAuthentication);

    // Null texts, not merely empty ones.
    EXPECT_TRUE(internalServerConfiguration.description.isNull());
    EXPECT_TRUE(internalServerConfiguration.server.isNull());
    EXPECT_FALSE(defaults == internalServerConfiguration);
    EXPECT_EQ(defaults, ServerConfiguration());
    EXPECT_EQ(internalServerConfiguration.socketPort, 0);
    EXPECT_EQ(internalServerConfiguration.sshPort, 22);
    EXPECT_EQ(internalServerConfiguration.analysisThreads, 4);
    EXPECT_EQ(comparisonSessionExtension, ".ocompare");
}

TEST(ServerConfigurationTest, StoredFormRoundTripsWithoutTheInMemoryFields)
{
    ServerConfiguration configuration = sshCluster();
    configuration.user = QStringLiteral("ann");
    configuration.password = QStringLiteral("secret");

    const QVariantHash stored = configuration.toVariant().toHash();
    QStringList keys = stored.keys();
    keys.sort();
    QStringList expected = storedKeys;
    expected.sort();
    EXPECT_EQ(keys, expected);
    EXPECT_EQ(stored.value("sshPort").typeId(), QMetaType::Int);
    EXPECT_EQ(stored.value("preamble").typeId(), QMetaType::QString);

    const ServerConfiguration restored = ServerConfiguration::fromVariant(stored);
    EXPECT_EQ(restored, configuration);
    EXPECT_TRUE(restored.user.isEmpty());
    EXPECT_TRUE(restored.password.isEmpty());

    // The in-memory fields survive copies but take no part in comparisons.
    const ServerConfiguration copy = configuration;
    EXPECT_EQ(copy.user, "ann");
    EXPECT_EQ(copy.password, "secret");
    ServerConfiguration other = configuration;
    other.user = QStringLiteral("bob");
    EXPECT_EQ(other, configuration);
    other.preamble = QStringLiteral("Module load orvane");
    EXPECT_FALSE(other == configuration);
}

TEST(ServerConfigurationTest, ReadsOlderAndForeignHashes)
{
    // Only the older "port": every other field keeps its default.
    const ServerConfiguration onlyPort = ServerConfiguration::fromVariant(QVariantHash { { "port", 4711 } });
    ServerConfiguration expected;
    expected.socketPort = 4711;
    EXPECT_EQ(onlyPort, expected);

    // Unknown and differently cased keys are ignored; a non-number reads 0.
    const ServerConfiguration foreign = ServerConfiguration::fromVariant(QVariantHash {
        { "server", "host9" }, { "Server", "ignored" }, { "colour", "blue" }, { "analysisThreads", "many" } });
    EXPECT_EQ(foreign.server, "host9");
    EXPECT_EQ(foreign.analysisThreads, 0);
    EXPECT_EQ(foreign.toVariant().toHash().size(), storedKeys.size());
    EXPECT_FALSE(foreign.toVariant().toHash().contains("port"));

    // Not a hash at all: the defaults.
    EXPECT_EQ(ServerConfiguration::fromVariant(QVariant(42)), ServerConfiguration());
}

TEST(ServerConfigurationTest, ToolTips)
{
    struct Row {
        QString description;
        QString server;
        int type;
        QString toolTip;
    };
    const Row rows[] = {
        { "Default", "localhost", ServerConfiguration::Socket, "Server: Default (localhost)\nPort: 30000" },
        { "", "localhost", ServerConfiguration::Socket, "Server: localhost\nPort: 30000" },
        { "Cluster", "login1", ServerConfiguration::Ssh, "Server: Cluster (login1)" },
        { "LOCALHOST", "localhost", ServerConfiguration::Socket, "Server: LOCALHOST\nPort: 30000" },
    };
    for (const Row& row : rows) {
        ServerConfiguration configuration;
        configuration.description = row.description;
        configuration.server = row.server;
        configuration.type = row.type;
        EXPECT_EQ(configuration.toolTip(), row.toolTip);
    }
}
