#include "shared/ServerConfiguration.h"

#include <QVariantHash>

namespace {

const QString descriptionKey = QStringLiteral("description");
const QString serverKey = QStringLiteral("server");
const QString socketPortKey = QStringLiteral("socketPort");
const QString legacyPortKey = QStringLiteral("port");
const QString sshPortKey = QStringLiteral("sshPort");
const QString loginKey = QStringLiteral("login");
const QString analysisThreadsKey = QStringLiteral("analysisThreads");
const QString configSectionKey = QStringLiteral("configSection");
const QString preambleKey = QStringLiteral("preamble");
const QString typeKey = QStringLiteral("type");
const QString authenticationTypeKey = QStringLiteral("authenticationType");

} // namespace

bool ServerConfiguration::operator==(const ServerConfiguration& other) const
{
    return description == other.description && server == other.server && socketPort == other.socketPort
        && sshPort == other.sshPort && login == other.login && analysisThreads == other.analysisThreads
        && configSection == other.configSection && preamble == other.preamble && type == other.type
        && authenticationType == other.authenticationType;
}

QVariant ServerConfiguration::toVariant() const
{
    return QVariantHash {
        { descriptionKey, description },
        { serverKey, server },
        { socketPortKey, socketPort },
        { sshPortKey, sshPort },
        { loginKey, login },
        { analysisThreadsKey, analysisThreads },
        { configSectionKey, configSection },
        { preambleKey, preamble },
        { typeKey, type },
        { authenticationTypeKey, authenticationType },
    };
}

ServerConfiguration ServerConfiguration::fromVariant(const QVariant& value)
{
    ServerConfiguration configuration;
    const QVariantHash hash = value.toHash();
    // Texts and numbers by key; "port" is the older name of the socket port.
    const std::pair<const QString*, QString ServerConfiguration::*> texts[] = {
        { &descriptionKey, &ServerConfiguration::description },
        { &serverKey, &ServerConfiguration::server },
        { &loginKey, &ServerConfiguration::login },
        { &configSectionKey, &ServerConfiguration::configSection },
        { &preambleKey, &ServerConfiguration::preamble },
    };
    const std::pair<const QString*, int ServerConfiguration::*> numbers[] = {
        { &legacyPortKey, &ServerConfiguration::socketPort },
        { &socketPortKey, &ServerConfiguration::socketPort },
        { &sshPortKey, &ServerConfiguration::sshPort },
        { &analysisThreadsKey, &ServerConfiguration::analysisThreads },
        { &typeKey, &ServerConfiguration::type },
        { &authenticationTypeKey, &ServerConfiguration::authenticationType },
    };
    for (auto it = hash.cbegin(); it != hash.cend(); ++it) {
        for (const auto& [key, field] : texts) {
            if (it.key() == *key)
                configuration.*field = it.value().toString();
        }
        for (const auto& [key, field] : numbers) {
            if (it.key() == *key)
                configuration.*field = it.value().toInt();
        }
    }
    return configuration;
}

QString ServerConfiguration::toolTip() const
{
    const QString name = description.isEmpty() ? server : description;
    QString text = QStringLiteral("Server: ");
    if (name.compare(server, Qt::CaseInsensitive) == 0)
        text += name;
    else
        text += QStringLiteral("%1 (%2)").arg(name, server);
    if (type == Socket)
        text += QStringLiteral("\nPort: ") + QString::number(socketPort);
    return text;
}
