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
#include "settings/StateAppearanceSettings.h"
#include "settings/StateNameSettings.h"
#include "settings/TraceBinding.h"
#include "settings/TraceSettingsError.h"

#include <QDateTime>
#include <QHash>
#include <QList>
#include <QMap>
#include <QMetaObject>
#include <QObject>
#include <QSet>
#include <QSettings>
#include <QString>
#include <QVariantHash>

#include <memory>
#include <vector>

class ApplicationSettings;
class BaseError;
class CollectiveFilterSettings;
class DisplayPluginInterface;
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

    // A display as a settings file stores it.
    struct DisplayEntry {
        QString storageName;
        QVariantHash state;
    };

    // The plug-ins stand for the display kinds; they must outlive this
    // object, as must the application settings.
    TraceSettings(ApplicationSettings& applicationSettings, std::vector<DisplayPluginInterface*> plugins);
    ~TraceSettings() override;
    TraceSettings(const TraceSettings&) = delete;
    TraceSettings& operator=(const TraceSettings&) = delete;

    // Adds a category: its changes reach settingChanged, and it is saved
    // unless a behaviour was recorded for it before.
    void addSettings(BaseSettings* settings);
    // An open display; null and registered displays are ignored. Gives its
    // settings an instance id unless they have one.
    void registerDisplay(DisplayPluginInterface* display);
    // settings are a registered display's; destroyed display settings
    // unregister themselves.
    void unregisterDisplay(QObject* settings);
    // Gives a newly opened display the default state of its kind, if any.
    void restoreDisplay(DisplayPluginInterface* display);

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

    BaseError* error() { return &m_traceSettingsError; }

    const TraceBinding& trace() const { return m_trace; }
    QList<DisplayPluginInterface*> displays() const;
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
    void unregisterDisplaySlot();

private:
    struct RegisteredDisplay {
        DisplayPluginInterface* display = nullptr;
        DisplaySettings* settings = nullptr;
        QMetaObject::Connection destroyed;
        QMetaObject::Connection changed;
    };

    QString newInstanceId(const DisplayPluginInterface* display) const;
    void markLayoutModified();

    ApplicationSettings& m_applicationSettings;
    TraceSettingsError m_traceSettingsError;
    QSettings m_globalStorage;
    TraceBinding m_trace;
    std::vector<RegisteredDisplay> m_displays;
    std::vector<DisplayPluginInterface*> m_zoomDisplays;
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
    std::vector<DisplayPluginInterface*> m_plugins;
    // The colour-blindness mode whose colours the appearance categories hold.
    int m_appliedColorBlindness = 1;
};
