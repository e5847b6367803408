#include "settings/TraceSettings.h"

#include "settings/ApplicationSettings.h"
#include "settings/CollectiveFilterSettings.h"
#include "settings/ColorBlindnessPresets.h"
#include "settings/DisplaySettings.h"
#include "settings/DisplaySettingsProvider.h"
#include "settings/FileBasedSettings.h"
#include "settings/FunctionFilterSettings.h"
#include "settings/IOFilterSettings.h"
#include "settings/LocalSettingsStore.h"
#include "settings/MessageFilterSettings.h"
#include "settings/ProcessFilterSettings.h"
#include "settings/SettingsFile.h"

#include "query/context/ContextData.h"

#include "utils/QtVariantConversion.h"

#include <QDataStream>
#include <QDebug>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMessageBox>
#include <QRandomGenerator>
#include <QSignalBlocker>

#include <algorithm>

namespace {

const QString settingsKey = QStringLiteral("settings");
const QString displaySettingsKey = QStringLiteral("displaysettings");
const QString defaultDisplayStatesKey = QStringLiteral("defaultDisplayStates");
const QString creationDateKey = QStringLiteral("creationDate");
const QString modificationDateKey = QStringLiteral("modificationDate");
const QString traceFileNameKey = QStringLiteral("traceFileName");
const QString colorBlindnessKey = QStringLiteral("colorBlindness");
const QString storageNameKey = QStringLiteral("storageName");
const QString dataKey = QStringLiteral("data");
const QString layoutStorageName = QStringLiteral("TraceView");
const QString metainformationKey = QStringLiteral("metainformation");

// The categories whose colours a colour-blindness preset replaces.
const QStringList appearanceNames { QStringLiteral("CollectiveAppearance"), QStringLiteral("ColorScaleAppearance"),
    QStringLiteral("FileIOAppearance"), QStringLiteral("FunctionAppearance"), QStringLiteral("MarkerAppearance"),
    QStringLiteral("MessageAppearance") };

QVariantHash hashOf(const QVariant& value)
{
    return utils::fromVariant<QVariantHash>(value);
}

// Keys in a fixed order, so that nothing depends on a run's hash order.
template <typename Hash> QStringList sortedKeys(const Hash& hash)
{
    QStringList keys = hash.keys();
    keys.sort();
    return keys;
}

void showCritical(const QString& text)
{
    QMessageBox::critical(nullptr, QString(), text, QMessageBox::Ok, QMessageBox::Ok);
}

} // namespace

TraceSettings::TraceSettings(ApplicationSettings& applicationSettings, std::vector<DisplaySettingsProvider*> plugins)
    : m_applicationSettings(applicationSettings)
    , m_globalStorage(QSettings::IniFormat, QSettings::UserScope, QStringLiteral("Kalvo"),
          QStringLiteral("Orvane_TraceSettings_GlobalStorage"))
    , m_plugins(std::move(plugins))
    , m_presentMessage(showCritical)
{
    for (DisplaySettingsProvider* plugin : m_plugins) {
        if (plugin->layoutKind() == DisplaySettingsProvider::zoomLayoutKind)
            m_zoomDisplays.push_back(plugin);
        m_prototypeSettings.push_back(plugin->settings());
    }
}

TraceSettings::~TraceSettings()
{
    if (!m_displays.empty()) {
        qDebug() << "  not unregistered displays [";
        for (const RegisteredDisplay& entry : m_displays)
            qDebug() << "    " << entry.settings->title();
        qDebug() << "  ]";
        for (const RegisteredDisplay& entry : m_displays) {
            disconnect(entry.destroyed);
            disconnect(entry.changed);
        }
    }
    m_collectiveFilters.reset();
    m_ioFilters.reset();
    m_functionFilters.reset();
    m_messageFilters.reset();
    m_processFilters.reset();
}

void TraceSettings::addSettings(BaseSettings* settings)
{
    if (std::find(m_categories.cbegin(), m_categories.cend(), settings) != m_categories.cend())
        return;
    m_categories.push_back(settings);
    connect(settings, &BaseSettings::change, this, &TraceSettings::settingChanged);
    if (!m_behaviorByName.contains(settings->storageName()))
        m_behaviorByName.insert(settings->storageName(), Save);
}

void TraceSettings::registerDisplay(DisplaySettingsProvider* display)
{
    if (display == nullptr)
        return;
    const auto registered = std::find_if(m_displays.cbegin(), m_displays.cend(),
        [display](const RegisteredDisplay& entry) { return entry.display == display; });
    if (registered != m_displays.cend())
        return;

    // The set of open displays belongs to the layout.
    markLayoutModified();
    emit settingChanged();

    DisplaySettings* settings = display->settings();
    if (settings->instanceId().isEmpty())
        settings->setInstanceId(newInstanceId(display));
    RegisteredDisplay entry { display, settings, {}, {} };
    entry.destroyed = connect(settings, &DisplaySettings::destroyed2, this, &TraceSettings::unregisterDisplaySlot);
    entry.changed = connect(settings, &BaseSettings::change, this, &TraceSettings::settingChanged);
    m_displays.push_back(std::move(entry));
    if (!m_behaviorByName.contains(settings->storageName()))
        m_behaviorByName.insert(settings->storageName(), Save);
}

QString TraceSettings::newInstanceId(const DisplaySettingsProvider* display) const
{
    const QString base = QString::number(reinterpret_cast<quintptr>(display));
    QString candidate;
    do {
        const quint32 r = QRandomGenerator::global()->generate();
        candidate = base + QString::number(r % 9000 + 1000);
    } while (m_storedDisplays.contains(candidate));
    return candidate;
}

void TraceSettings::unregisterDisplay(QObject* settings)
{
    const auto it = std::find_if(m_displays.begin(), m_displays.end(),
        [settings](const RegisteredDisplay& entry) { return entry.settings == settings; });
    if (it != m_displays.end()) {
        disconnect(it->destroyed);
        disconnect(it->changed);
        m_displays.erase(it);
    }
    markLayoutModified();
}

void TraceSettings::unregisterDisplaySlot()
{
    unregisterDisplay(sender());
}

void TraceSettings::restoreDisplay(DisplaySettingsProvider* display)
{
    DisplaySettings* settings = display->settings();
    const auto it = m_defaultDisplayStates.constFind(settings->storageName());
    if (it != m_defaultDisplayStates.cend())
        settings->restoreState(utils::fromVariant<QVariantHash>(it.value()));
}

bool TraceSettings::adoptStoredDisplay(DisplaySettingsProvider* display, const QString& id)
{
    const auto it = m_storedDisplays.constFind(id);
    if (!display || it == m_storedDisplays.cend())
        return false;
    const DisplayEntry entry = it.value();
    DisplaySettings* settings = display->settings();
    settings->setStoredId(id);
    settings->restoreState(entry.state);
    m_storedDisplays.remove(id);
    // Two displays rebuilt from one entry must not share an identifier.
    const QString fresh = newInstanceId(display);
    settings->setInstanceId(fresh);
    m_storedDisplays.insert(fresh, entry);
    return true;
}

QMap<int, TraceSettings::SaveBehaviorEntry> TraceSettings::defaultSaveBehaviors()
{
    return {
        { BaseSettings::Display, { tr("Displays"), Save } },
        { BaseSettings::Appearance, { tr("Appearance"), Save } },
        { BaseSettings::Filters, { tr("Filter"), Save } },
    };
}

int TraceSettings::saveBehavior(const BaseSettings* settings) const
{
    return m_behaviorByName.value(settings->storageName(), Keep);
}

void TraceSettings::setSaveBehavior(const QString& storageName, int behavior)
{
    m_behaviorByName.insert(storageName, behavior);
}

QList<BaseSettings*> TraceSettings::saveBehaviors() const
{
    QList<BaseSettings*> result(m_categories.cbegin(), m_categories.cend());
    for (const RegisteredDisplay& entry : m_displays) {
        if (!result.contains(entry.settings))
            result.append(entry.settings);
    }
    return result;
}

QList<BaseSettings*> TraceSettings::availableSettings() const
{
    QList<BaseSettings*> result(m_categories.cbegin(), m_categories.cend());
    for (DisplaySettings* settings : m_prototypeSettings) {
        if (!result.contains(settings))
            result.append(settings);
    }
    return result;
}

bool TraceSettings::hasUnsavedChanges() const
{
    const QList<BaseSettings*> tracked = saveBehaviors();
    return std::any_of(tracked.cbegin(), tracked.cend(),
        [this](const BaseSettings* settings) { return settings->isModified() && saveBehavior(settings) == Save; });
}

void TraceSettings::clearModified()
{
    // The categories' own change() would each re-emit settingChanged; the
    // one at the end is the one that counts.
    {
        const QSignalBlocker blocker(this);
        for (BaseSettings* settings : saveBehaviors())
            settings->setModified(false);
    }
    emit settingChanged();
}

QList<DisplaySettingsProvider*> TraceSettings::displays() const
{
    QList<DisplaySettingsProvider*> result;
    for (const RegisteredDisplay& entry : m_displays)
        result.append(entry.display);
    return result;
}

void TraceSettings::markLayoutModified()
{
    m_layout.setModified(true);
}

// Initialisation

void TraceSettings::initialize(const TraceBinding& trace, bool noLoad)
{
    if (m_initialized)
        return;
    const LocalSettingsStore store(LocalSettingsStore::defaultDirectory());
    m_localDefaultBase = store.fileNamed(QLatin1String(LocalSettingsStore::defaultSettingsName));
    if (trace.isBound()) {
        m_trace = trace;
        if (FileBasedSettings* server = m_trace.fileBasedSettings) {
            connect(server, &FileBasedSettings::savingFinished, this, &TraceSettings::fileBasedSettingSavedSlot);
            connect(server, &FileBasedSettings::testStorageLocationFinished, this,
                &TraceSettings::chooseLocationAfterStorageTest);
        }
        m_localTraceFile = store.traceFile(m_trace.context->traceId);
        if (!store.ensureDirectory())
            m_traceSettingsError.setError(TraceSettingsError::UnableToInitializeLocalStorageDirectory, QString());
    }
    if (!noLoad)
        loadUserDefaults();
    if (m_traceSettingsError.isActive())
        qDebug() << "true";
    if (m_trace.isBound())
        readSaveBehaviors();
    addCategories();
    m_initialized = true;
}

void TraceSettings::loadUserDefaults()
{
    // No category is added yet: this restores the display kinds and keeps
    // the categories' defaults for the categories a trace's file lacks.
    m_saveLocation = LocalDefaultFile;
    for (DisplaySettingsProvider* plugin : m_plugins)
        registerDisplay(plugin);
    load();
    m_initialSettings = m_storedSettings;
    for (const QString& id : sortedKeys(m_storedDisplays)) {
        const DisplayEntry& entry = m_storedDisplays[id];
        if (!m_defaultDisplayStates.contains(entry.storageName))
            m_defaultDisplayStates.insert(entry.storageName, entry.state);
    }
    while (!m_displays.empty())
        unregisterDisplay(m_displays.back().settings);
    m_saveLocation = NoLocation;
    m_storedSettings.clear();
    m_storedDisplays.clear();
}

void TraceSettings::readSaveBehaviors()
{
    const auto read = [this](QSettings& store) {
        const int count = store.beginReadArray(metainformationKey);
        for (int i = 0; i < count; ++i) {
            store.setArrayIndex(i);
            const QString name = store.value(QStringLiteral("name")).toString();
            const QByteArray data = store.value(dataKey).toByteArray();
            if (name.isEmpty() || data.isEmpty())
                continue;
            QDataStream stream(data);
            stream.setVersion(SettingsFile::streamVersion);
            qint32 behavior = 0;
            stream >> behavior;
            if (stream.status() == QDataStream::Ok)
                m_behaviorByName.insert(name, behavior);
        }
        store.endArray();
        return count;
    };
    QSettings& application = m_applicationSettings.settings();
    application.beginReadArray(metainformationKey);
    const bool hasOwn = application.value(QStringLiteral("size")).toInt() > 0;
    application.endArray();
    read(hasOwn ? application : m_globalStorage);
}

void TraceSettings::addCategories()
{
    m_layout.setGeneralSettings(&m_general);
    if (m_trace.isBound()) {
        m_stateNames.setContext(m_trace.context);
        m_collectiveFilters = std::make_unique<CollectiveFilterSettings>();
        m_ioFilters = std::make_unique<IOFilterSettings>();
        m_functionFilters = std::make_unique<FunctionFilterSettings>();
        m_messageFilters = std::make_unique<MessageFilterSettings>();
        m_processFilters = std::make_unique<ProcessFilterSettings>();
        for (BaseSettings* filters : std::initializer_list<BaseSettings*> { m_collectiveFilters.get(),
                 m_ioFilters.get(), m_functionFilters.get(), m_messageFilters.get(), m_processFilters.get() })
            addSettings(filters);
    }
    for (BaseSettings* category : std::initializer_list<BaseSettings*> { &m_customMetrics, &m_collectiveAppearance,
             &m_colorScaleAppearance, &m_counters, &m_markerAppearance, &m_fileIOAppearance, &m_messageAppearance,
             &m_general, &m_stateAppearance, &m_stateNames, &m_layout })
        addSettings(category);
}

// The settings map

QByteArray TraceSettings::toVariantMap(bool includeAll, bool withoutStored) const
{
    QVariantHash map;
    map.insert(settingsKey, settingsEntries(includeAll, withoutStored));
    map.insert(displaySettingsKey, displayEntries(includeAll, withoutStored));
    map.insert(defaultDisplayStatesKey, m_defaultDisplayStates);
    map.insert(creationDateKey, m_creationDate);
    map.insert(modificationDateKey, hasUnsavedChanges() ? QDateTime::currentDateTime() : m_modificationDate);
    map.insert(traceFileNameKey, m_trace.isBound() ? m_trace.fileName : QString());
    map.insert(colorBlindnessKey, m_trace.isBound() ? applicationColorBlindness() : 0);
    return encodeSettingsFile(map);
}

QVariantHash TraceSettings::settingsEntries(bool includeAll, bool withoutStored) const
{
    QVariantHash entries;
    for (const BaseSettings* category : m_categories) {
        const QString name = category->storageName();
        const int behavior = saveBehavior(category);
        if (behavior == Save || includeAll || category->category() == BaseSettings::None)
            entries.insert(name, category->saveState());
        else if (behavior == Keep && !withoutStored && m_storedSettings.contains(name))
            entries.insert(name, m_storedSettings.value(name));
    }
    return entries;
}

QVariantHash TraceSettings::displayEntries(bool includeAll, bool withoutStored) const
{
    std::vector<DisplaySettings*> considered;
    for (const RegisteredDisplay& entry : m_displays)
        considered.push_back(entry.settings);
    for (const DisplaySettingsProvider* zoom : m_zoomDisplays) {
        if (std::find(considered.cbegin(), considered.cend(), zoom->settings()) == considered.cend())
            considered.push_back(zoom->settings());
    }
    const auto entryOf = [](const QString& storageName, const QVariantHash& state) {
        return QVariantHash { { storageNameKey, storageName }, { dataKey, state } };
    };

    QVariantHash entries;
    if (m_behaviorByName.value(layoutStorageName, Keep) != Keep || includeAll || withoutStored) {
        for (const DisplaySettings* settings : considered) {
            const int behavior = saveBehavior(settings);
            if (behavior == Save || includeAll) {
                entries.insert(settings->instanceId(), entryOf(settings->storageName(), settings->saveState()));
            } else if (behavior == Keep && !withoutStored) {
                const auto stored = m_storedDisplays.constFind(settings->instanceId());
                if (stored != m_storedDisplays.cend())
                    entries.insert(stored.key(), entryOf(stored->storageName, stored->state));
            }
        }
        return entries;
    }
    // The layout is kept as it was read: so are the displays it names.
    for (auto it = m_initialDisplays.cbegin(); it != m_initialDisplays.cend(); ++it) {
        const auto reopened = std::find_if(considered.cbegin(), considered.cend(),
            [&](const DisplaySettings* settings) { return settings->storedId() == it.key(); });
        if (reopened != considered.cend() && saveBehavior(*reopened) == Save)
            entries.insert(it.key(), entryOf((*reopened)->storageName(), (*reopened)->saveState()));
        else
            entries.insert(it.key(), entryOf(it->storageName, it->state));
    }
    return entries;
}

void TraceSettings::applyVariantMap(const QByteArray& bytes)
{
    fromVariantMap(bytes, {}, false);
}

void TraceSettings::fromVariantMap(const QByteArray& bytes, const QStringList& selection, bool merge)
{
    const DecodeResult decoded = decodeSettingsFile(bytes);
    if (decoded.failed) {
        qDebug() << "Settings file refused:" << decoded.message;
        m_traceSettingsError.setError(decoded.code, QString());
        return;
    }
    const QVariantHash& map = decoded.values;
    if (!merge)
        m_storedDisplays.clear();
    if (map.contains(displaySettingsKey))
        readDisplayEntries(hashOf(map.value(displaySettingsKey)), selection);
    if (map.contains(defaultDisplayStatesKey))
        m_defaultDisplayStates = hashOf(map.value(defaultDisplayStatesKey));

    const QVariantHash settings = hashOf(map.value(settingsKey));
    if (merge) {
        for (auto it = settings.cbegin(); it != settings.cend(); ++it) {
            if (selection.contains(it.key()))
                m_storedSettings.insert(it.key(), it.value());
        }
        m_modificationDate = QDateTime::currentDateTime();
    } else {
        m_storedSettings = settings;
        if (map.contains(creationDateKey))
            m_creationDate = utils::fromVariant<QDateTime>(map.value(creationDateKey));
        if (map.contains(modificationDateKey))
            m_modificationDate = utils::fromVariant<QDateTime>(map.value(modificationDateKey));
    }
    if (selection.isEmpty() || selection.contains(colorBlindnessKey)) {
        m_appliedColorBlindness = ColorBlindnessPresets::normalVision;
        if (map.contains(colorBlindnessKey))
            m_appliedColorBlindness = utils::fromVariant<int>(map.value(colorBlindnessKey));
    }
    restoreDisplays(selection);
    restoreCategories(selection);
    const int mode = applicationColorBlindness();
    if (m_trace.isBound() && m_appliedColorBlindness != mode && mode != ColorBlindnessPresets::normalVision)
        applyColorBlindness();
}

void TraceSettings::readDisplayEntries(const QVariantHash& entries, const QStringList& selection)
{
    for (auto it = entries.cbegin(); it != entries.cend(); ++it) {
        const QVariantHash entry = hashOf(it.value());
        if (!entry.contains(storageNameKey) || !entry.contains(dataKey))
            continue;
        const QString storageName = utils::fromVariant<QString>(entry.value(storageNameKey));
        if (!selection.isEmpty() && !selection.contains(storageName))
            continue;
        m_storedDisplays.insert(it.key(), { storageName, hashOf(entry.value(dataKey)) });
    }
    m_initialDisplays = m_storedDisplays;
}

const TraceSettings::DisplayEntry* TraceSettings::storedDisplayOfKind(const QString& storageName) const
{
    for (const QString& id : sortedKeys(m_storedDisplays)) {
        const auto it = m_storedDisplays.constFind(id);
        if (it->storageName == storageName)
            return &it.value();
    }
    return nullptr;
}

void TraceSettings::restoreDisplays(const QStringList& selection)
{
    for (const RegisteredDisplay& registered : m_displays) {
        DisplaySettings* settings = registered.settings;
        const QString name = settings->storageName();
        if (!selection.isEmpty() && !selection.contains(name))
            continue;
        if (const DisplayEntry* stored = storedDisplayOfKind(name))
            settings->restoreState(stored->state);
        else if (m_defaultDisplayStates.contains(name))
            settings->restoreState(hashOf(m_defaultDisplayStates.value(name)));
        else
            settings->restoreState(settings->defaultDisplayState());
    }
}

void TraceSettings::restoreCategories(const QStringList& selection)
{
    for (BaseSettings* category : m_categories) {
        const QString key = category->storageName();
        if (selection.isEmpty()) {
            if (m_storedSettings.contains(key))
                category->restoreState(hashOf(m_storedSettings.value(key)));
            else if (m_initialSettings.contains(key))
                category->restoreState(hashOf(m_initialSettings.value(key)));
            else
                category->restoreState(category->defaultState());
            continue;
        }
        if (!selection.contains(key))
            continue;
        if (m_storedSettings.contains(key)) {
            if (qobject_cast<FilterSettings*>(category) != nullptr)
                mergeFilters(category, hashOf(m_storedSettings.value(key)));
            else
                category->restoreState(hashOf(m_storedSettings.value(key)));
        } else if (category->category() == BaseSettings::None) {
            category->restoreState({});
        }
    }
}

void TraceSettings::mergeFilters(BaseSettings* category, const QVariantHash& imported)
{
    auto* filters = static_cast<FilterSettings*>(category);
    if (imported.isEmpty() || !m_trace.isBound())
        return;
    const QStringList traceIds = sortedKeys(imported);
    if (imported.value(traceIds.front()).metaType().id() != QMetaType::QVariantHash)
        return;
    // Imported filters join the current trace's list, whichever trace they
    // were made for.
    for (const QString& traceId : traceIds) {
        const QVariantList list
            = utils::fromVariant<QVariantList>(hashOf(imported.value(traceId)).value(QStringLiteral("filters")));
        for (const QVariant& filter : list)
            filters->loadFilter(*m_trace.context, filter);
    }
}

int TraceSettings::applicationColorBlindness() const
{
    return m_applicationSettings.colorBlindness.value();
}

void TraceSettings::applyColorBlindness()
{
    const int mode = applicationColorBlindness();
    if (mode == m_appliedColorBlindness)
        return;
    m_appliedColorBlindness = mode;
    const DecodeResult preset = decodeSettingsFile(defaultSettingsFile());
    if (preset.failed) {
        m_traceSettingsError.setError(preset.code, QString());
        return;
    }
    const QVariantHash settings = hashOf(preset.values.value(settingsKey));
    for (BaseSettings* category : m_categories) {
        const QString name = category->storageName();
        if (!appearanceNames.contains(name))
            continue;
        if (settings.contains(name))
            category->restoreState(hashOf(settings.value(name)));
        else if (category->category() == BaseSettings::None)
            category->restoreState({});
    }
}

QByteArray TraceSettings::defaultSettingsFile() const
{
    const QByteArray preset = ColorBlindnessPresets::settingsFile(applicationColorBlindness());
    if (!preset.isEmpty())
        return preset;
    // A fresh container for the same trace, every category at its default;
    // noLoad keeps it from reading the user's default file.
    TraceSettings defaults(m_applicationSettings, m_plugins);
    defaults.initialize(m_trace, true);
    defaults.m_creationDate = QDateTime::currentDateTime();
    defaults.m_modificationDate = defaults.m_creationDate;
    for (BaseSettings* category : defaults.m_categories)
        category->restoreState(category->defaultState());
    for (DisplaySettingsProvider* plugin : m_plugins)
        defaults.registerDisplay(plugin);
    while (!defaults.m_displays.empty())
        defaults.unregisterDisplay(defaults.m_displays.back().settings);
    return defaults.toVariantMap(true, false);
}

// Loading and saving

void TraceSettings::chooseLocationAfterStorageTest()
{
    // A local file from an earlier failed upload wins over the server copy.
    m_saveLocation = LocalDefaultFile;
    for (const SaveLocation location : { LocalTraceFile, ServerFile, LocalDefaultFile }) {
        if (storageAccess(location).readable) {
            m_saveLocation = location;
            return;
        }
    }
}

TraceSettings::StorageAccess TraceSettings::storageAccess(SaveLocation location) const
{
    switch (location) {
    case NoLocation:
        return {};
    case ServerFile: {
        const FileBasedSettings* server = m_trace.fileBasedSettings;
        if (server == nullptr)
            return {};
        return { server->downloadSucceeded(), server->tested() };
    }
    case LocalTraceFile:
    case LocalDefaultFile:
        break;
    }
    const bool isDefault = location == LocalDefaultFile;
    const QString path = isDefault ? m_localDefaultBase : m_localTraceFile;
    if (path.isEmpty())
        return { isDefault, false };
    const QFileInfo info(path);
    if (info.exists())
        return { isDefault || info.isReadable(), info.isWritable() };
    QFile probe(path);
    const bool creatable = probe.open(QIODevice::WriteOnly);
    if (creatable) {
        probe.close();
        probe.remove();
    }
    return { isDefault, creatable };
}

void TraceSettings::applyDefaultSettingsFile()
{
    fromVariantMap(defaultSettingsFile(), {}, false);
}

void TraceSettings::loadLocalFile(const QString& path)
{
    const QFileInfo info(path);
    if (path.isEmpty() || !info.isFile() || !info.isReadable()) {
        applyDefaultSettingsFile();
        return;
    }
    const LocalSettingsStore::ReadResult read = LocalSettingsStore::read(path);
    if (!read.ok) {
        qDebug() << read.message;
        m_traceSettingsError.setError(read.code, QStringLiteral("void TraceSettings::load()"));
        return;
    }
    fromVariantMap(read.bytes, {}, false);
}

void TraceSettings::load()
{
    if (!storageAccess(m_saveLocation).readable) {
        m_traceSettingsError.setError(
            TraceSettingsError::SourceNotReadable, QStringLiteral("void TraceSettings::load()"));
        return;
    }
    m_busy = true;
    if (m_saveLocation == ServerFile) {
        fromVariantMap(m_trace.fileBasedSettings->contents(), {}, false);
    } else {
        const QString path = m_saveLocation == LocalTraceFile
            ? m_localTraceFile
            : m_localDefaultBase + QLatin1Char('.') + QLatin1String(SettingsFile::extension);
        loadLocalFile(path);
    }
    m_busy = false;
    if (m_traceSettingsError.isActive())
        applyDefaultSettingsFile();
    clearModified();
}

void TraceSettings::loadDefault()
{
    const QString path = m_localDefaultBase + QLatin1Char('.') + QLatin1String(SettingsFile::extension);
    QByteArray bytes;
    const QFileInfo info(path);
    if (info.isFile() && info.isReadable()) {
        const LocalSettingsStore::ReadResult read = LocalSettingsStore::read(path);
        if (!read.ok) {
            qDebug() << read.message;
            m_traceSettingsError.setError(
                TraceSettingsError::ImportSettings, QStringLiteral("void TraceSettings::loadDefault()"));
            return;
        }
        bytes = read.bytes;
    } else {
        bytes = defaultSettingsFile();
    }
    m_busy = true;
    fromVariantMap(bytes, {}, false);
    m_busy = false;
    emit importFinished();
}

void TraceSettings::save()
{
    if (m_busy) {
        qDebug() << "A save or load of the trace settings is under way; not saving now.";
        return;
    }
    // The user's default settings are not the trace's: the trace's own
    // settings go next to it.
    if (m_saveLocation == LocalDefaultFile)
        m_saveLocation = ServerFile;
    switch (m_saveLocation) {
    case NoLocation:
        return;
    case ServerFile:
        m_busy = true;
        if (m_serverWritable && m_trace.fileBasedSettings != nullptr) {
            m_trace.fileBasedSettings->setContents(toVariantMap(false, false));
            m_trace.fileBasedSettings->save();
        } else {
            fileBasedSettingSavedSlot(false);
        }
        return;
    case LocalTraceFile:
    case LocalDefaultFile:
        saveLocally();
        return;
    }
}

void TraceSettings::saveLocally()
{
    m_busy = true;
    QString reason;
    const bool written = !m_localTraceFile.isEmpty()
        && LocalSettingsStore::write(m_localTraceFile, toVariantMap(false, false), &reason);
    if (!written) {
        qDebug() << "Cannot save the trace settings locally:" << reason;
        m_traceSettingsError.setError(
            TraceSettingsError::WritingSettingsLocally, QStringLiteral("void TraceSettings::save()"));
    }
    m_busy = false;
    emit saved(written ? Success : Failure);
}

void TraceSettings::fileBasedSettingSavedSlot(bool success)
{
    // Only a save of this object ends here; the server copy may be shared
    // with a temporary container.
    if (!m_busy || m_saveLocation != ServerFile)
        return;
    m_busy = false;
    if (success) {
        emit saved(Success);
        return;
    }
    const QString text = tr("Your preferences could not be saved along with\n"
                            "\"%1\" due to missing write permissions. \n"
                            "Instead, the preferences have been stored internally.\n"
                            "See \"Preferences->Saving->Locally stored preferences\".")
                             .arg(m_trace.fileName);
    if (m_presentMessage)
        m_presentMessage(text);
    m_saveLocation = LocalTraceFile;
    save();
}

QString TraceSettings::localPreferenceDirectory()
{
    // The same folder that loading and saving use, so that the failure
    // message of an upload sends the user to the files it wrote.
    QString directory = LocalSettingsStore::defaultDirectory();
    directory.replace(QStringLiteral("//"), QStringLiteral("/"));
    return directory;
}

QFileInfoList TraceSettings::localPreferenceFiles()
{
    const QDir directory(localPreferenceDirectory());
    if (!directory.exists())
        return {};
    QFileInfoList files;
    for (const QFileInfo& entry : directory.entryInfoList(QDir::Files, QDir::Name)) {
        if (entry.fileName().endsWith(QLatin1String(SettingsFile::extension)))
            files.append(entry);
    }
    return files;
}

std::optional<QVariantHash> TraceSettings::storedDisplayState(const QString& storageName) const
{
    if (const DisplayEntry* stored = storedDisplayOfKind(storageName))
        return stored->state;
    return std::nullopt;
}

QHash<QString, QVariantHash> TraceSettings::storedDisplayStates() const
{
    QHash<QString, QVariantHash> states;
    for (auto it = m_storedDisplays.cbegin(); it != m_storedDisplays.cend(); ++it)
        states.insert(it.key(), it.value().state);
    return states;
}
