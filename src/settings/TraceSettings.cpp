#include "settings/TraceSettings.h"

#include "settings/ApplicationSettings.h"
#include "settings/CollectiveFilterSettings.h"
#include "settings/DisplayPluginInterface.h"
#include "settings/DisplaySettings.h"
#include "settings/FunctionFilterSettings.h"
#include "settings/IOFilterSettings.h"
#include "settings/MessageFilterSettings.h"
#include "settings/ProcessFilterSettings.h"

#include "utils/QtVariantConversion.h"

#include <QDebug>
#include <QRandomGenerator>
#include <QSignalBlocker>

#include <algorithm>

TraceSettings::TraceSettings(ApplicationSettings& applicationSettings, std::vector<DisplayPluginInterface*> plugins)
    : m_applicationSettings(applicationSettings)
    , m_globalStorage(QSettings::IniFormat, QSettings::UserScope, QStringLiteral("Kalvo"),
          QStringLiteral("Orvane_TraceSettings_GlobalStorage"))
    , m_plugins(std::move(plugins))
{
    for (DisplayPluginInterface* plugin : m_plugins) {
        if (plugin->layoutKind() == DisplayPluginInterface::zoomLayoutKind)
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

void TraceSettings::registerDisplay(DisplayPluginInterface* display)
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

QString TraceSettings::newInstanceId(const DisplayPluginInterface* display) const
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

void TraceSettings::restoreDisplay(DisplayPluginInterface* display)
{
    DisplaySettings* settings = display->settings();
    const auto it = m_defaultDisplayStates.constFind(settings->storageName());
    if (it != m_defaultDisplayStates.cend())
        settings->restoreState(utils::fromVariant<QVariantHash>(it.value()));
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

QList<DisplayPluginInterface*> TraceSettings::displays() const
{
    QList<DisplayPluginInterface*> result;
    for (const RegisteredDisplay& entry : m_displays)
        result.append(entry.display);
    return result;
}

void TraceSettings::markLayoutModified()
{
    m_layout.setModified(true);
}
