#pragma once

#include "settings/CollectiveAppearanceSettings.h"
#include "settings/ColorScaleAppearanceSettings.h"
#include "settings/CounterSettings.h"
#include "settings/CustomMetricsSettings.h"
#include "settings/FileIOAppearanceSettings.h"
#include "settings/GeneralSettings.h"
#include "settings/LayoutSettings.h"
#include "settings/MarkerAppearanceSettings.h"
#include "settings/MessageAppearanceSettings.h"
#include "settings/PreferenceDialogs.h"
#include "settings/StateAppearanceSettings.h"
#include "settings/StateNameSettings.h"
#include "settings/TraceBinding.h"
#include "settings/TraceSettingsError.h"

#include <QDateTime>
#include <QFileInfoList>
#include <QHash>
#include <QList>
#include <QMap>
#include <QMetaObject>
#include <QObject>
#include <QSet>
#include <QSettings>
#include <QString>
#include <QStringList>
#include <QVariantHash>

#include <functional>
#include <memory>
#include <optional>
#include <vector>

class ApplicationSettings;
class BaseError;
class CollectiveFilterSettings;
class DisplaySettingsProvider;
class DisplaySettings;
class FunctionFilterSettings;
class IOFilterSettings;
class MessageFilterSettings;
class ProcessFilterSettings;

// Every settings category of one opened trace ("preferences"): the general
// and appearance categories, the layout, the custom metrics and, once the
// trace is known, the five filter kinds, plus the settings of the displays
// that are open. It records per category how it is saved, answers whether
// anything unsaved changed, and is what the settings are loaded into, saved
// from, exported, imported and replaced by presets through. GUI thread only.
class TraceSettings : public QObject {
    Q_OBJECT

public:
    enum SaveState {
        Success = 1,
        Failure = 2,
    };
    Q_ENUM(SaveState)

    // Per storage name; a name without an entry is kept.
    enum SaveBehavior {
        Save = 1, // the current state is written
        Keep = 2, // the state last read from the settings file is written again
    };
    Q_ENUM(SaveBehavior)

    struct SaveBehaviorEntry {
        QString title;
        int behavior = Save;
    };

    // Where load and save go.
    enum SaveLocation {
        NoLocation = 0,
        LocalTraceFile = 1, // the trace's own file in the local store
        ServerFile = 2, // next to the trace on the analysis server
        LocalDefaultFile = 3, // the local default settings
    };
    Q_ENUM(SaveLocation)

    struct StorageAccess {
        bool readable = false;
        bool writable = false;
    };

    // Shows a failure message to the user; a message box unless replaced.
    using MessagePresenter = std::function<void(const QString& text)>;

    // A display as a settings file stores it.
    struct DisplayEntry {
        QString storageName;
        QVariantHash state;
    };

    // The plug-ins stand for the display kinds; they must outlive this
    // object, as must the application settings.
    TraceSettings(ApplicationSettings& applicationSettings, std::vector<DisplaySettingsProvider*> plugins);
    ~TraceSettings() override;
    TraceSettings(const TraceSettings&) = delete;
    TraceSettings& operator=(const TraceSettings&) = delete;

    // Adds a category: its changes reach settingChanged, and it is saved
    // unless a behaviour was recorded for it before.
    void addSettings(BaseSettings* settings);
    // An open display; null and registered displays are ignored. Gives its
    // settings an instance id unless they have one.
    void registerDisplay(DisplaySettingsProvider* display);
    // settings are a registered display's; destroyed display settings
    // unregister themselves.
    void unregisterDisplay(QObject* settings);
    // Gives a newly opened display the default state of its kind, if any.
    void restoreDisplay(DisplaySettingsProvider* display);
    // A display rebuilt from a saved arrangement takes the stored settings
    // filed under id: its settings remember id as the stored one, take the
    // stored state and a fresh identifier, under which the stored entry is
    // filed again. False, and nothing changes, when nothing is stored
    // under id.
    bool adoptStoredDisplay(DisplaySettingsProvider* display, const QString& id);
    // The stored states of the displays a settings file named, by
    // identifier: what a saved arrangement's displays are restored from.
    QHash<QString, QVariantHash> storedDisplayStates() const;
    // The stored state of the first display of the kind with this storage
    // name (by identifier order); none when the file named none. Displays
    // outside the arrangement, such as the zoom overview, restore from it.
    std::optional<QVariantHash> storedDisplayState(const QString& storageName) const;

    // The behaviours the preference pages offer by category kind.
    static QMap<int, SaveBehaviorEntry> defaultSaveBehaviors();
    int saveBehavior(const BaseSettings* settings) const;
    void setSaveBehavior(const QString& storageName, int behavior);
    // The categories and the open displays' settings, in the order they
    // were added and registered.
    QList<BaseSettings*> saveBehaviors() const;
    // The categories and the settings of every display kind.
    QList<BaseSettings*> availableSettings() const;
    bool hasUnsavedChanges() const;
    // Every category and display settings unmodified, then settingChanged.
    void clearModified();

    // Once: binds the settings to their trace (unbound for the built-in
    // defaults), reads the user's default settings unless noLoad is set,
    // reads the saving behaviours and adds every category.
    void initialize(const TraceBinding& trace, bool noLoad);
    bool isInitialized() const { return m_initialized; }

    // The settings as settings-file bytes. includeAll writes every category
    // and open display as it is; withoutStored leaves out what would only be
    // written again from the last file read.
    QByteArray toVariantMap(bool includeAll, bool withoutStored) const;
    // Applies settings-file bytes: replaces everything, or (merge) adds the
    // selected categories and displays, by storage name. A file that does
    // not decode changes nothing and activates the error.
    void fromVariantMap(const QByteArray& bytes, const QStringList& selection, bool merge);
    void applyVariantMap(const QByteArray& bytes);
    // The built-in settings of a trace without a settings file: the preset
    // of the application's colour-blindness mode, else every default state.
    QByteArray defaultSettingsFile() const;

    StorageAccess storageAccess(SaveLocation location) const;
    SaveLocation saveLocation() const { return m_saveLocation; }
    void setSaveLocation(SaveLocation location) { m_saveLocation = location; }
    bool isBusy() const { return m_busy; }
    bool serverWritable() const { return m_serverWritable; }
    void setServerWritable(bool writable) { m_serverWritable = writable; }
    // Loads from the save location; ends with every member unmodified.
    void load();
    // Saves to the save location and reports the result by saved(); does
    // nothing while a load or save is under way. An upload that fails is
    // saved locally instead, and the user is told.
    void save();
    // Replaces the settings by the user's default settings, or the built-in
    // ones; ends with importFinished.
    void loadDefault();
    const QString& localTraceFile() const { return m_localTraceFile; }
    // Without the extension.
    const QString& localDefaultBase() const { return m_localDefaultBase; }
    // The folder of the local settings files, and those files.
    static QString localPreferenceDirectory();
    static QFileInfoList localPreferenceFiles();
    void setMessagePresenter(MessagePresenter presenter) { m_presentMessage = std::move(presenter); }
    // The questions of export and import; an empty member asks with the
    // standard dialogs.
    void setPreferenceDialogs(PreferenceDialogs dialogs) { m_preferenceDialogs = std::move(dialogs); }

    int appliedColorBlindness() const { return m_appliedColorBlindness; }

    BaseError* error() { return &m_traceSettingsError; }

    const TraceBinding& trace() const { return m_trace; }
    QList<DisplaySettingsProvider*> displays() const;
    const QDateTime& creationDate() const { return m_creationDate; }
    const QDateTime& modificationDate() const { return m_modificationDate; }

    CollectiveAppearanceSettings& collectiveAppearance() { return m_collectiveAppearance; }
    ColorScaleAppearanceSettings& colorScaleAppearance() { return m_colorScaleAppearance; }
    FileIOAppearanceSettings& fileIOAppearance() { return m_fileIOAppearance; }
    MarkerAppearanceSettings& markerAppearance() { return m_markerAppearance; }
    MessageAppearanceSettings& messageAppearance() { return m_messageAppearance; }
    GeneralSettings& general() { return m_general; }
    StateAppearanceSettings& stateAppearance() { return m_stateAppearance; }
    StateNameSettings& stateNames() { return m_stateNames; }
    LayoutSettings& layout() { return m_layout; }
    CounterSettings& counters() { return m_counters; }
    CustomMetricsSettings& customMetrics() { return m_customMetrics; }
    // Null until initialised for a trace.
    FunctionFilterSettings* functionFilters() const { return m_functionFilters.get(); }
    ProcessFilterSettings* processFilters() const { return m_processFilters.get(); }
    MessageFilterSettings* messageFilters() const { return m_messageFilters.get(); }
    IOFilterSettings* ioFilters() const { return m_ioFilters.get(); }
    CollectiveFilterSettings* collectiveFilters() const { return m_collectiveFilters.get(); }

signals:
    void saved(TraceSettings::SaveState success);
    void importFinished();
    void settingChanged();

public slots:
    // Asks for a preference file and writes every category and open display
    // to it as they are now. A failure is recorded, reported by saved() and
    // a message, and leaves no partly written file.
    void exportPreferences(QWidget* parent);
    // Writes only the categories and displays with these storage names; an
    // empty list does nothing. The saving behaviours are kept.
    void exportPreferences(QWidget* parent, const QStringList& settingsToExport);
    // Asks for a preference file and merges the categories and displays
    // with these storage names into the settings, or, with an empty list,
    // those the user picks among the file's; ends with importFinished. A
    // missing, oversized or foreign file is refused with a message and
    // changes nothing.
    void importPreferences(QWidget* parent, const QStringList& settingsToImport);
    void unregisterDisplaySlot();
    // Gives the appearance categories the colours of the application's
    // colour-blindness mode, or back the defaults; the trace database calls
    // it when the mode changes.
    void applyColorBlindness();
    void fileBasedSettingSavedSlot(bool success);

private:
    struct RegisteredDisplay {
        DisplaySettingsProvider* display = nullptr;
        DisplaySettings* settings = nullptr;
        QMetaObject::Connection destroyed;
        QMetaObject::Connection changed;
    };

    QString newInstanceId(const DisplaySettingsProvider* display) const;
    void markLayoutModified();
    void loadUserDefaults();
    void readSaveBehaviors();
    void addCategories();
    void chooseLocationAfterStorageTest();
    QVariantHash settingsEntries(bool includeAll, bool withoutStored) const;
    QVariantHash displayEntries(bool includeAll, bool withoutStored) const;
    void readDisplayEntries(const QVariantHash& entries, const QStringList& selection);
    void restoreDisplays(const QStringList& selection);
    void restoreCategories(const QStringList& selection);
    void mergeFilters(BaseSettings* category, const QVariantHash& imported);
    // The first stored entry of a display kind, by instance id.
    const DisplayEntry* storedDisplayOfKind(const QString& storageName) const;
    int applicationColorBlindness() const;
    void applyDefaultSettingsFile();
    // Reads a local settings file; a missing file gives the built-in defaults.
    void loadLocalFile(const QString& path);
    void saveLocally();
    // The preference file chosen for an export, with the extension; empty
    // when cancelled or a file was not to be replaced.
    QString askExportFile(QWidget* parent);
    // Writes bytes atomically; false, with the error recorded under
    // detail and reason filled, on failure.
    bool writePreferenceFile(const QString& path, const QByteArray& bytes, const QString& detail, QString* reason);
    // The categories and display kinds a decoded file holds, in this
    // object's order.
    QList<BaseSettings*> offeredSettings(const QVariantHash& file) const;
    void reportImportFailure(const QString& detail, const QString& reason);

    ApplicationSettings& m_applicationSettings;
    TraceSettingsError m_traceSettingsError;
    QSettings m_globalStorage;
    QString m_localTraceFile;
    QString m_localDefaultBase;
    TraceBinding m_trace;
    bool m_serverWritable = true;
    SaveLocation m_saveLocation = NoLocation;
    bool m_busy = false;
    bool m_initialized = false;
    std::vector<RegisteredDisplay> m_displays;
    std::vector<DisplaySettingsProvider*> m_zoomDisplays;
    std::vector<BaseSettings*> m_categories;
    std::vector<DisplaySettings*> m_prototypeSettings;
    QMap<QString, int> m_behaviorByName;
    QVariantHash m_storedSettings;
    QHash<QString, DisplayEntry> m_storedDisplays;
    QHash<QString, DisplayEntry> m_initialDisplays;
    QVariantHash m_initialSettings;
    QVariantHash m_defaultDisplayStates;

    CollectiveAppearanceSettings m_collectiveAppearance;
    ColorScaleAppearanceSettings m_colorScaleAppearance;
    FileIOAppearanceSettings m_fileIOAppearance;
    MarkerAppearanceSettings m_markerAppearance;
    MessageAppearanceSettings m_messageAppearance;
    GeneralSettings m_general;
    StateAppearanceSettings m_stateAppearance;
    StateNameSettings m_stateNames;
    LayoutSettings m_layout;
    CounterSettings m_counters;
    CustomMetricsSettings m_customMetrics;

    std::unique_ptr<FunctionFilterSettings> m_functionFilters;
    std::unique_ptr<ProcessFilterSettings> m_processFilters;
    std::unique_ptr<MessageFilterSettings> m_messageFilters;
    std::unique_ptr<IOFilterSettings> m_ioFilters;
    std::unique_ptr<CollectiveFilterSettings> m_collectiveFilters;

    QDateTime m_creationDate;
    QDateTime m_modificationDate;
    std::vector<DisplaySettingsProvider*> m_plugins;
    // The colour-blindness mode whose colours the appearance categories hold.
    int m_appliedColorBlindness = 1;
    MessagePresenter m_presentMessage;
    PreferenceDialogs m_preferenceDialogs;
};
