#pragma once

#include "settings/ChartAppearance.h"
#include "settings/LoadedTraceInfo.h"
#include "shared/ServerConfiguration.h"

#include "utils/QtVariantConversion.h"

#include <QByteArray>
#include <QObject>
#include <QPalette>
#include <QRect>
#include <QSettings>
#include <QSize>
#include <QStringList>

#include <functional>
#include <list>

// The user's application-wide settings, kept in the platform settings store
// (INI format, user scope). Built once before the main window and read by
// reference everywhere; every change is written to the store at once.
class ApplicationSettings : public QObject {
    Q_OBJECT
public:
    // One key of the store, typed. Reading goes to the store each time; a
    // value that does not convert reads as T's default with an info message.
    // Writing stores the value and then calls the change callback, whether
    // or not the value changed.
    template <typename T> class Setting {
    public:
        Setting(
            ApplicationSettings& owner, const QString& key, const T& defaultValue, std::function<void()> onChange = {})
            : m_store(&owner.m_settings)
            , m_key(key)
            , m_onChange(std::move(onChange))
        {
            if (!m_store->contains(m_key))
                m_store->setValue(m_key, utils::toVariant(defaultValue));
        }
        Setting(const Setting&) = delete;
        Setting& operator=(const Setting&) = delete;

        T value() const { return utils::fromVariant<T>(m_store->value(m_key)); }
        operator T() const { return value(); }
        Setting& operator=(const T& value)
        {
            write(utils::toVariant(value));
            return *this;
        }
        // Stores no value: it reads back as T's default, silently.
        void reset() { write(QVariant()); }
        const QString& key() const { return m_key; }

    private:
        void write(const QVariant& value)
        {
            m_store->setValue(m_key, value);
            if (m_onChange)
                m_onChange();
        }

        QSettings* m_store;
        QString m_key;
        std::function<void()> m_onChange;
    };

    // How many entries the remembered lists keep at most.
    static constexpr int maxRecentTraceFiles = 500;
    static constexpr int maxFavoriteDirectories = 20;
    static constexpr int maxLastFileOpenDirectories = 30;
    static constexpr int maxProcessSelectionHistory = 49;
    // Longer stored directories are dropped at start.
    static constexpr int maxDirectoryLength = 4095;

    explicit ApplicationSettings(QObject* parent = nullptr);
    ~ApplicationSettings() override;
    ApplicationSettings(const ApplicationSettings&) = delete;
    ApplicationSettings& operator=(const ApplicationSettings&) = delete;

    // For code that keeps its own keys in the store.
    QSettings& settings() { return m_settings; }

    void setServerParallelism(int threads);
    // Writes pending changes to the store now, for an exit that skips the
    // destructors.
    void sync() { m_settings.sync(); }
    // The thread count of the in-process analysis server.
    int effectiveServerParallelism() const { return m_serverParallelism; }

    const QList<ServerConfiguration>& recentServers() const { return m_recentServers; }
    void appendRecentServer(const ServerConfiguration& configuration);
    // The index must be a position of the list.
    void setRecentServer(int index, const ServerConfiguration& configuration);
    void removeRecentServer(int index);
    // An SSH default comes back as a socket configuration on the usual port.
    ServerConfiguration defaultServerConfiguration() const;
    void setDefaultServerConfiguration(const ServerConfiguration& configuration);

    // The stored list without the local traces that no longer exist.
    std::list<LoadedTraceInfo> recentTraceFiles() const;
    void addRecentTraceFile(const LoadedTraceInfo& trace);
    void removeRecentTraceFile(const LoadedTraceInfo& trace);
    void clearRecentTraceFiles();

    const QStringList& favoriteDirectories() const { return m_favoriteDirectories; }
    void addFavoriteDirectory(const QString& directory);
    void removeFavoriteDirectory(const QString& directory);
    // Where the file dialogs start.
    const QString& lastFileOpenDirectory() const { return m_lastFileOpenDirectory; }
    const QStringList& lastFileOpenDirectories() const { return m_lastFileOpenDirectories; }
    void addLastFileOpenDirectory(const QString& directory);
    void removeLastFileOpenDirectory(const QString& directory);
    const QStringList& processSelectionHistory() const { return m_processSelectionHistory; }
    void addProcessSelectionHistory(const QString& expression);

    // The external plink program for SSH connections; empty when none.
    const QString& plinkPath() const { return m_plinkPath; }

    // The chart font and the fixed pens, brushes and colours of the charts.
    const ChartAppearance& chartAppearanceFont() const { return m_chartAppearance; }
    // Stored unless it is the default font; emits fontChanged on a change.
    void setChartAppearanceFont(const QFont& font);
    const ChartStyle& chartAppearancePen() const { return m_chartStyle; }
    const ChartGradientStyle& chartGradient() const { return m_chartGradient; }
    // Fresh copies coloured for the current theme.
    QPen axisPen() const;
    QPen gridPen() const;
    QPen minorGridPen() const;

    // 0 the platform's own theme, 1 light, 2 dark.
    int currentTheme() const { return m_currentTheme; }
    // Stores the theme and, with a QApplication, applies its palette.
    void setCurrentTheme(int theme);
    // The palette of the current theme.
    QPalette palette() const;

signals:
    void updateRecentFileList();
    void fontChanged();
    void colorBlindnessChanged();

private:
    void readSettings();
    void readRecentServers();
    void readRecentTraceFiles();
    std::list<LoadedTraceInfo> storedRecentTraceFiles() const;
    std::list<LoadedTraceInfo> convertLegacyRecentTraceFiles() const;
    void writeRecentServers();
    void applyChartStyles();
    // The pen in the current theme's text colour.
    QPen themed(QPen pen) const;

    // Declared first: every member below reads or writes it.
    QSettings m_settings;

    int m_serverParallelism = 0;
    QList<ServerConfiguration> m_recentServers;
    ServerConfiguration m_defaultServer;
    QStringList m_favoriteDirectories;
    int m_currentTheme = 0;
    ChartAppearance m_chartAppearance;
    ChartStyle m_chartStyle;
    ChartGradientStyle m_chartGradient;
    QString m_lastFileOpenDirectory;
    QStringList m_lastFileOpenDirectories;
    QString m_plinkPath;
    QStringList m_processSelectionHistory;

public:
    // The typed settings, each named after its key.
    Setting<std::list<LoadedTraceInfo>> m_recentTraceFiles;
    // Identifies this installation; made once, when the key is missing.
    Setting<QString> applicationIdentifier;
    Setting<QRect> mainWindowGeometry;
    Setting<QRect> openTraceDialogGeometry;
    Setting<QRect> customMetricsDialogGeometry;
    Setting<bool> mainWindowMaximized;
    Setting<QSize> whatsNewDialogSize;
    Setting<bool> automaticallyCheckVersion;
    Setting<bool> presentationMode;
    Setting<bool> stripTemplateFromStates;
    Setting<bool> showOpenDialogOnLastClose;
    Setting<QString> lastExportImageFileType;
    // Saving behaviour of the per-trace settings.
    Setting<int> saveBehavior;
    // 1 normal vision, 2 red-green, 3 blue-yellow.
    Setting<int> colorBlindness;
    Setting<int> remoteFileWidgetListViewMode;
    Setting<int> remoteFileWidgetHiddenFiles;
    Setting<int> selectionFilter;
    // The in-process server's thread count follows the core count.
    Setting<bool> automaticallyServerParallelism;
    // Bytes.
    Setting<quint64> queryCacheSize;
    // Bytes of a source file the source view opens without asking.
    Setting<uint> fileSize;
    Setting<QRect> workflowWindowGeometry;
    Setting<QByteArray> workflowSplitterState;
    Setting<bool> collapseSimilarWorkflowTasks;
    Setting<QString> latestVersion;

    // Where the update check asks for the latest release: addresses separated
    // by white space, tried in turn. Empty by default, which keeps the check
    // off until the user names a service.
    Setting<QString> updateCheckAddress;
};
