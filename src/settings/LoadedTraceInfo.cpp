#include "settings/LoadedTraceInfo.h"

#include "shared/ClientConstants.h"

#include <QIcon>
#include <QMetaType>
#include <QVariantHash>

#include <array>
#include <mutex>

namespace {

const QString serverKey = QStringLiteral("server");
const QString pathKey = QStringLiteral("path");
const QString loadPartiallyKey = QStringLiteral("loadPartially");

QString hostPortPath(const ServerConfiguration& configuration, const QString& path)
{
    return QStringLiteral("%1:%2:%3").arg(configuration.server, QString::number(configuration.effectivePort()), path);
}

enum class IconKind { SessionFile, RemoteSubset, Remote, LocalSubset, Local, Count };

// Each icon is loaded once, on first use, and shared afterwards.
const QIcon& iconOf(IconKind kind)
{
    constexpr auto count = static_cast<std::size_t>(IconKind::Count);
    static const std::array<QString, count> files {
        QStringLiteral(":/icons/dialogs/sessionfile.png"),
        QStringLiteral(":/icons/misc-gui/server-subset_small.png"),
        QStringLiteral(":/icons/misc-gui/server_small.png"),
        QStringLiteral(":/icons/dialogs/tracefile-subset.svg"),
        QStringLiteral(":/icons/dialogs/tracefile.svg"),
    };
    static std::array<std::once_flag, count> loaded;
    static std::array<QIcon, count> icons;
    const auto index = static_cast<std::size_t>(kind);
    std::call_once(loaded[index], [index] { icons[index] = QIcon(files[index]); });
    return icons[index];
}

} // namespace

bool LoadedTraceInfo::operator==(const LoadedTraceInfo& other) const
{
    if (isRemote() != other.isRemote())
        return false;
    if (isRemote() && !(*server == *other.server))
        return false;
    return path == other.path && loadPartially == other.loadPartially;
}

QVariant LoadedTraceInfo::toVariant() const
{
    return QVariantHash {
        { serverKey, isRemote() ? server->toVariant() : QVariant() },
        { pathKey, path },
        { loadPartiallyKey, loadPartially },
    };
}

LoadedTraceInfo LoadedTraceInfo::fromVariant(const QVariant& value)
{
    const QVariantHash hash = value.toHash();
    LoadedTraceInfo info;
    if (const QVariant stored = hash.value(serverKey); stored.isValid())
        info.server = ServerConfiguration::fromVariant(stored);
    info.path = hash.value(pathKey).toString();
    info.loadPartially = hash.value(loadPartiallyKey).toBool();
    return info;
}

QIcon LoadedTraceInfo::icon() const
{
    if (path.endsWith(comparisonSessionExtension, Qt::CaseInsensitive))
        return iconOf(IconKind::SessionFile);
    if (isRemote())
        return iconOf(loadPartially ? IconKind::RemoteSubset : IconKind::Remote);
    return iconOf(loadPartially ? IconKind::LocalSubset : IconKind::Local);
}

QString LoadedTraceInfo::locationText() const
{
    if (!isRemote())
        return path;
    if (!server->description.isEmpty())
        return QStringLiteral("%1:%2").arg(server->description, path);
    return hostPortPath(*server, path);
}

QString LoadedTraceInfo::displayText() const
{
    QString text = path;
    if (loadPartially)
        text += QStringLiteral(" (Open Subset)");
    if (server) {
        text = hostPortPath(*server, text);
        if (!server->user.isEmpty())
            text = server->user + QLatin1Char('@') + text;
    }
    return text;
}

void registerLoadedTraceInfoMetaTypes()
{
    qRegisterMetaType<LoadedTraceInfo>("LoadedTraceInfo");
    qRegisterMetaType<std::optional<LoadedTraceInfo>>("std::optional<LoadedTraceInfo>");
}
