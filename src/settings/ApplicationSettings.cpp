#include "settings/ApplicationSettings.h"

#include "widgets/base/DarkLightStyle.h"

#include "utils/FileAccess.h"

#include <QApplication>

#include <QDebug>
#include <QRegularExpression>
#include <QThread>
#include <QUuid>
#include <QVariantMap>

#include <algorithm>

namespace {

const QString serverParallelismKey = QStringLiteral("serverParallelism");
const QString recentServerListKey = QStringLiteral("recentServerList");
const QString defaultServerSettingsKey = QStringLiteral("defaultServerSettings");
const QString favoriteDirectoriesKey = QStringLiteral("favoriteDirectories");
const QString lastFileOpenDirectoryKey = QStringLiteral("lastFileOpenDirectory");
const QString lastFileOpenDirectoriesKey = QStringLiteral("lastFileOpenDirectories");
const QString chartAppearanceFontKey = QStringLiteral("chartAppearanceFont");
const QString currentThemeKey = QStringLiteral("currentTheme");
const QString plinkKey = QStringLiteral("PLink");
const QString processSelectionHistoryKey = QStringLiteral("processSelectionHistory");
// Written by older releases; read, never written or removed.
const QString legacyRecentServersKey = QStringLiteral("recentServers");
const QString legacyRecentTraceFilesKey = QStringLiteral("recentTracefiles");
const QString legacyPartiallyLoadedKey = QStringLiteral("partiallyLoadedTraces");

int coreCount()
{
    return QThread::idealThreadCount();
}

// Moves the first occurrence of value to the front (or inserts it there)
// and keeps at most limit entries.
void pushFront(QStringList& list, const QString& value, int limit)
{
    const qsizetype found = list.indexOf(value);
    if (found >= 0)
        list.move(found, 0);
    else
        list.prepend(value);
    while (list.size() > limit)
        list.removeLast();
}

} // namespace

ApplicationSettings::ApplicationSettings(QObject* parent)
    : QObject(parent)
    , m_settings(QSettings::IniFormat, QSettings::UserScope, QStringLiteral("Kalvo"), QStringLiteral("Orvane"))
    , m_recentTraceFiles(*this, QStringLiteral("recentTraceFiles"), {}, [this] { emit updateRecentFileList(); })
    , applicationIdentifier(
          *this, QStringLiteral("applicationIdentifier"), QUuid::createUuid().toString(QUuid::WithoutBraces))
    , mainWindowGeometry(*this, QStringLiteral("mainWindowGeometry"), QRect(100, 100, 500, 500))
    , openTraceDialogGeometry(*this, QStringLiteral("openTraceDialogGeometry"), QRect(100, 100, 600, 500))
    , customMetricsDialogGeometry(*this, QStringLiteral("customMetricsDialogGeometry"), QRect())
    , mainWindowMaximized(*this, QStringLiteral("mainWindowMaximized"), false)
    , whatsNewDialogSize(*this, QStringLiteral("whatsNewDialogSize"), QSize(800, 600))
    , automaticallyCheckVersion(*this, QStringLiteral("automaticallyCheckVersion"), true)
    , presentationMode(*this, QStringLiteral("presentationMode"), false)
    , stripTemplateFromStates(*this, QStringLiteral("stripTemplateFromStates"), false)
    , showOpenDialogOnLastClose(*this, QStringLiteral("showOpenDialogOnLastClose"), true)
    , lastExportImageFileType(*this, QStringLiteral("lastExportImageFileType"), QString())
    , saveBehavior(*this, QStringLiteral("saveBehavior"), 1)
    , colorBlindness(*this, QStringLiteral("colorBlindness"), 1, [this] { emit colorBlindnessChanged(); })
    , remoteFileWidgetListViewMode(*this, QStringLiteral("remoteFileWidgetListViewMode"), 1)
    , remoteFileWidgetHiddenFiles(*this, QStringLiteral("remoteFileWidgetHiddenFiles"), 0)
    , selectionFilter(*this, QStringLiteral("selectionFilter"), 0)
    , automaticallyServerParallelism(*this, QStringLiteral("automaticallyServerParallelism"), true)
    , queryCacheSize(*this, QStringLiteral("queryCacheSize"), quint64(100) * 1024 * 1024)
    , fileSize(*this, QStringLiteral("fileSize"), 102400u)
    , workflowWindowGeometry(*this, QStringLiteral("workflowWindowGeometry"), QRect(100, 100, 1200, 1000))
    , workflowSplitterState(*this, QStringLiteral("workflowSplitterState"), QByteArray())
    , collapseSimilarWorkflowTasks(*this, QStringLiteral("collapseSimilarWorkflowTasks"), true)
    , latestVersion(*this, QStringLiteral("latestVersion"), QStringLiteral("9.11.0"))
    , updateCheckAddress(*this, QStringLiteral("updateCheckAddress"), QString())
{
    applyChartStyles();
    readSettings();
}

ApplicationSettings::~ApplicationSettings() = default;

void ApplicationSettings::readSettings()
{
    if (automaticallyServerParallelism)
        m_serverParallelism = coreCount();
    else
        m_serverParallelism = utils::fromVariantOr<int>(m_settings.value(serverParallelismKey), coreCount());
    m_favoriteDirectories = m_settings.value(favoriteDirectoriesKey).toStringList();
    m_lastFileOpenDirectory = m_settings.value(lastFileOpenDirectoryKey).toString();
    if (const QVariant stored = m_settings.value(chartAppearanceFontKey); stored.isValid()) {
        QFont font;
        if (font.fromString(stored.toString()))
            m_chartAppearance.font = font;
    }
    m_plinkPath = m_settings.value(plinkKey).toString();
    if (m_settings.contains(defaultServerSettingsKey))
        m_defaultServer = ServerConfiguration::fromVariant(m_settings.value(defaultServerSettingsKey));
    readRecentServers();
    readRecentTraceFiles();
    if (m_settings.contains(processSelectionHistoryKey))
        m_processSelectionHistory = m_settings.value(processSelectionHistoryKey).toStringList();
    if (m_settings.contains(lastFileOpenDirectoriesKey)) {
        m_lastFileOpenDirectories.clear();
        for (const QString& directory : m_settings.value(lastFileOpenDirectoriesKey).toStringList()) {
            if (directory.size() <= maxDirectoryLength)
                m_lastFileOpenDirectories.append(directory);
        }
    }
    if (m_settings.contains(currentThemeKey))
        setCurrentTheme(m_settings.value(currentThemeKey).toInt());
}

void ApplicationSettings::readRecentServers()
{
    if (m_settings.contains(recentServerListKey)) {
        m_recentServers = utils::fromVariant<QList<ServerConfiguration>>(m_settings.value(recentServerListKey));
        return;
    }
    if (!m_settings.contains(legacyRecentServersKey))
        return;
    // "description:host:port"; an empty description takes the host.
    for (const QString& entry : m_settings.value(legacyRecentServersKey).toStringList()) {
        const QStringList parts = entry.split(QLatin1Char(':'));
        if (parts.size() != 3 || parts[1].isEmpty() || parts[2].isEmpty())
            continue;
        ServerConfiguration configuration;
        configuration.description = parts[0].isEmpty() ? parts[1] : parts[0];
        configuration.server = parts[1];
        configuration.socketPort = parts[2].toInt();
        m_recentServers.append(configuration);
    }
    writeRecentServers();
}

void ApplicationSettings::readRecentTraceFiles()
{
    if (!storedRecentTraceFiles().empty())
        return;
    m_recentTraceFiles = convertLegacyRecentTraceFiles();
}

std::list<LoadedTraceInfo> ApplicationSettings::convertLegacyRecentTraceFiles() const
{
    // "host:port:path", "server:path" (a remote shell's host) or a local path.
    static const QRegularExpression hostPortPath(QStringLiteral("^([a-zA-Z0-9\\.-]+):([0-9]+):(.+)$"));
    const QVariantMap partially = m_settings.value(legacyPartiallyLoadedKey).toMap();
    std::list<LoadedTraceInfo> traces;
    for (const QString& entry : m_settings.value(legacyRecentTraceFilesKey).toStringList()) {
        LoadedTraceInfo trace;
        trace.loadPartially = partially.value(entry).toBool();
        std::function<bool(const ServerConfiguration&)> matches;
        const QRegularExpressionMatch match = hostPortPath.match(entry);
        const QStringList parts = entry.split(QLatin1Char(':'));
        if (match.hasMatch()) {
            const QString host = match.captured(1);
            const int port = match.captured(2).toInt();
            trace.path = match.captured(3);
            matches = [host, port](const ServerConfiguration& server) {
                return server.server == host && !server.description.isEmpty() && server.effectivePort() == port;
            };
        } else if (parts.size() == 2) {
            const QString host = parts[0];
            trace.path = parts[1];
            matches = [host](const ServerConfiguration& server) {
                return server.server == host && server.type != ServerConfiguration::Socket;
            };
        } else {
            trace.path = entry;
        }
        if (matches) {
            for (const ServerConfiguration& server : m_recentServers) {
                if (!matches(server))
                    continue;
                if (trace.server) {
                    qInfo() << "Server configuration to restored legacy recent trace file is ambiguous!"
                            << "Trace file ID:" << entry;
                }
                trace.server = server;
            }
        }
        traces.push_back(std::move(trace));
    }
    return traces;
}

void ApplicationSettings::setServerParallelism(int threads)
{
    m_serverParallelism = threads;
    m_settings.setValue(serverParallelismKey, threads);
}

void ApplicationSettings::writeRecentServers()
{
    m_settings.setValue(recentServerListKey, utils::toVariant(m_recentServers));
}

void ApplicationSettings::appendRecentServer(const ServerConfiguration& configuration)
{
    m_recentServers.append(configuration);
    writeRecentServers();
}

void ApplicationSettings::setRecentServer(int index, const ServerConfiguration& configuration)
{
    m_recentServers[index] = configuration;
    writeRecentServers();
}

void ApplicationSettings::removeRecentServer(int index)
{
    m_recentServers.removeAt(index);
    writeRecentServers();
}

ServerConfiguration ApplicationSettings::defaultServerConfiguration() const
{
    ServerConfiguration configuration = m_defaultServer;
    if (configuration.type == ServerConfiguration::Ssh) {
        configuration.type = ServerConfiguration::Socket;
        configuration.socketPort = ServerConfiguration().socketPort;
    }
    return configuration;
}

void ApplicationSettings::setDefaultServerConfiguration(const ServerConfiguration& configuration)
{
    m_defaultServer = configuration;
    m_settings.setValue(defaultServerSettingsKey, configuration.toVariant());
}

std::list<LoadedTraceInfo> ApplicationSettings::storedRecentTraceFiles() const
{
    return m_recentTraceFiles;
}

std::list<LoadedTraceInfo> ApplicationSettings::recentTraceFiles() const
{
    std::list<LoadedTraceInfo> traces = storedRecentTraceFiles();
    traces.remove_if(
        [](const LoadedTraceInfo& trace) { return !trace.server && !utils::fileExists(trace.path.toStdString()); });
    return traces;
}

void ApplicationSettings::addRecentTraceFile(const LoadedTraceInfo& trace)
{
    std::list<LoadedTraceInfo> traces = storedRecentTraceFiles();
    traces.remove(trace);
    traces.push_front(trace);
    if (traces.size() > std::size_t(maxRecentTraceFiles))
        traces.resize(maxRecentTraceFiles);
    m_recentTraceFiles = traces;
}

void ApplicationSettings::removeRecentTraceFile(const LoadedTraceInfo& trace)
{
    std::list<LoadedTraceInfo> traces = storedRecentTraceFiles();
    traces.remove(trace);
    m_recentTraceFiles = traces;
}

void ApplicationSettings::clearRecentTraceFiles()
{
    m_recentTraceFiles.reset();
}

void ApplicationSettings::addFavoriteDirectory(const QString& directory)
{
    if (!m_favoriteDirectories.contains(directory) && m_favoriteDirectories.size() < maxFavoriteDirectories)
        m_favoriteDirectories.append(directory);
    m_settings.setValue(favoriteDirectoriesKey, m_favoriteDirectories);
}

void ApplicationSettings::removeFavoriteDirectory(const QString& directory)
{
    m_favoriteDirectories.removeAll(directory);
    m_settings.setValue(favoriteDirectoriesKey, m_favoriteDirectories);
}

void ApplicationSettings::addLastFileOpenDirectory(const QString& directory)
{
    m_lastFileOpenDirectories.removeAll(directory);
    pushFront(m_lastFileOpenDirectories, directory, maxLastFileOpenDirectories);
    m_settings.setValue(lastFileOpenDirectoriesKey, m_lastFileOpenDirectories);
    m_lastFileOpenDirectory = directory;
    m_settings.setValue(lastFileOpenDirectoryKey, directory);
}

void ApplicationSettings::removeLastFileOpenDirectory(const QString& directory)
{
    m_lastFileOpenDirectories.removeAll(directory);
    m_settings.setValue(lastFileOpenDirectoriesKey, m_lastFileOpenDirectories);
}

void ApplicationSettings::addProcessSelectionHistory(const QString& expression)
{
    if (expression.isEmpty())
        return;
    pushFront(m_processSelectionHistory, expression, maxProcessSelectionHistory);
    m_settings.setValue(processSelectionHistoryKey, m_processSelectionHistory);
}

void ApplicationSettings::applyChartStyles()
{
    QLinearGradient translucent(0, 0, 0, 1);
    translucent.setCoordinateMode(QGradient::ObjectBoundingMode);
    translucent.setColorAt(0, QColor(243, 233, 0, 210));
    translucent.setColorAt(1, QColor(238, 207, 0, 210));
    const QPen highlight(QColor(240, 216, 0), 1, Qt::SolidLine);
    m_chartStyle.outlinePen = QPen(QColor(0, 0, 0, 160), 3, Qt::SolidLine);
    m_chartStyle.fillBrush = QBrush(QColor(255, 255, 255, 96), Qt::SolidPattern);
    m_chartStyle.minimumWidth = 10;
    m_chartStyle.pen = QPen();
    m_chartStyle.gradient = translucent;
    m_chartStyle.highlightPen = highlight;

    QLinearGradient opaque(0, 0, 0, 1);
    opaque.setCoordinateMode(QGradient::ObjectBoundingMode);
    opaque.setColorAt(0, QColor(243, 233, 0));
    opaque.setColorAt(1, QColor(238, 207, 0));
    m_chartGradient.gradient = opaque;
    m_chartGradient.pen = highlight;
    m_chartGradient.font = QFont();
    m_chartGradient.shadowColor = QColor(0, 0, 0, 178);
    m_chartGradient.color = QColor(243, 233, 0);
}

void ApplicationSettings::setChartAppearanceFont(const QFont& font)
{
    if (font == m_chartAppearance.font)
        return;
    m_chartAppearance.font = font;
    if (font == QFont())
        m_settings.remove(chartAppearanceFontKey);
    else
        m_settings.setValue(chartAppearanceFontKey, font.toString());
    emit fontChanged();
}

QPalette ApplicationSettings::palette() const
{
    if (m_currentTheme == DarkLightStyle::SystemTheme)
        return qobject_cast<QApplication*>(QCoreApplication::instance()) ? QApplication::style()->standardPalette()
                                                                         : QPalette();
    return DarkLightStyle(m_currentTheme).standardPalette();
}

QPen ApplicationSettings::themed(QPen pen) const
{
    pen.setColor(palette().color(QPalette::Text));
    return pen;
}

QPen ApplicationSettings::axisPen() const
{
    return themed(m_chartAppearance.axisPen);
}

QPen ApplicationSettings::gridPen() const
{
    return themed(m_chartAppearance.gridPen);
}

QPen ApplicationSettings::minorGridPen() const
{
    QPen pen = gridPen();
    QColor color = pen.color();
    color.setAlpha(47);
    pen.setColor(color);
    return pen;
}

void ApplicationSettings::setCurrentTheme(int theme)
{
    if (theme == m_currentTheme)
        return;
    m_currentTheme = theme;
    if (theme != DarkLightStyle::SystemTheme)
        m_settings.setValue(currentThemeKey, theme);
    else
        m_settings.remove(currentThemeKey);
    if (!qobject_cast<QApplication*>(QCoreApplication::instance()))
        return;
    QApplication::setPalette(palette());
    m_chartStyle.outlinePen.setColor(QApplication::palette().color(QPalette::Text));
}
