#include "settings/DisplaySettings.h"

#include <QDebug>

#include <stdexcept>

DisplaySettings::DisplaySettings() = default;

DisplaySettings::~DisplaySettings()
{
    emit destroyed2();
}

QString DisplaySettings::storageName() const
{
    return QStringLiteral("%1::%2").arg(QStringLiteral("display"), displayId());
}

int DisplaySettings::category() const
{
    return Display;
}

QVariantHash DisplaySettings::defaultState() const
{
    return defaultDisplayState();
}

void DisplaySettings::restoreState(const QVariantHash& state)
{
    const QDateTime now = QDateTime::currentDateTime();
    for (auto it = state.cbegin(); it != state.cend(); ++it) {
        const auto entry = m_entries.find(it.key());
        if (entry == m_entries.end()) {
            qDebug() << "Trying to restore unknown (or deprecated) display preference key" << it.key() << "in display"
                     << displayId();
            continue;
        }
        entry->value = it.value();
        entry->changed = now;
    }
    emit restored();
}

QVariantHash DisplaySettings::saveState() const
{
    QVariantHash state;
    for (auto it = m_entries.cbegin(); it != m_entries.cend(); ++it)
        state.insert(it.key(), it->value);
    return state;
}

void DisplaySettings::clear() { }

QVariant DisplaySettings::variantValue(std::string_view key) const
{
    return m_entries.value(toKey(key)).value;
}

void DisplaySettings::setVariantValue(std::string_view key, const QVariant& value)
{
    const QString name = toKey(key);
    auto it = m_entries.find(name);
    if (it != m_entries.end() && it->value == value)
        return;
    // A key added here has no default: a value of it that does not convert
    // reads as a value-initialised one.
    if (it == m_entries.end())
        it = m_entries.insert(name, Entry {});
    it->value = value;
    it->changed = QDateTime::currentDateTime();
    setModified(true);
}

QString DisplaySettings::toKey(std::string_view key)
{
    return QString::fromUtf8(key.data(), qsizetype(key.size()));
}

void DisplaySettings::insertKey(
    const std::string& key, const QVariant& defaultValue, std::function<bool(const QVariant&)> accepts)
{
    const QString name = toKey(key);
    if (m_entries.contains(name))
        throw std::invalid_argument("Key " + key + " already exists!");
    m_entries.insert(name, Entry { defaultValue, defaultValue, QDateTime::currentDateTime(), std::move(accepts) });
}

void DisplaySettings::reportRefused(std::string_view key, const QVariant& value) const
{
    qInfo() << "Ignoring the value" << value << "of display preference key" << toKey(key) << "in display"
            << displayId();
}
