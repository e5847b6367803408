#include "settings/CollectiveAppearanceSettings.h"

#include "utils/QtVariantConversion.h"

namespace {

const QString useCommunicatorKey = QStringLiteral("useCommunicatorSetting");
const QString defaultBrushKey = QStringLiteral("defaultBrush");
const QString defaultIncludedPenKey = QStringLiteral("defaultIncludedPen");
const QString defaultExcludedPenKey = QStringLiteral("defaultExcludedPen");
const QString defaultCirclePenKey = QStringLiteral("defaultCirclePen");
const QString collectivesKey = QStringLiteral("collectives");
const QString communicatorsKey = QStringLiteral("communicators");

QVariantHash tableToVariant(const QHash<QString, CollectiveAppearance>& table)
{
    QVariantHash hash;
    for (auto it = table.cbegin(); it != table.cend(); ++it)
        hash.insert(it.key(), it->toVariantHash());
    return hash;
}

const CollectiveAppearance& entryOrDefault(
    const QHash<QString, CollectiveAppearance>& table, const QString& name, const CollectiveAppearance& fallback)
{
    const auto it = table.constFind(name);
    return it != table.cend() ? it.value() : fallback;
}

} // namespace

CollectiveAppearanceSettings::CollectiveAppearanceSettings() = default;

QString CollectiveAppearanceSettings::title() const
{
    return tr("Collectives");
}

QString CollectiveAppearanceSettings::storageName() const
{
    return QStringLiteral("CollectiveAppearance");
}

int CollectiveAppearanceSettings::category() const
{
    return Appearance;
}

QVariantHash CollectiveAppearanceSettings::defaultState() const
{
    return CollectiveAppearanceSettings().saveState();
}

void CollectiveAppearanceSettings::restoreState(const QVariantHash& state)
{
    m_useCommunicatorSetting = utils::fromVariantOr(state.value(useCommunicatorKey), m_useCommunicatorSetting);
    CollectiveAppearance& defaults = m_defaultAppearance;
    defaults.brush = utils::fromVariantOr(state.value(defaultBrushKey), defaults.brush);
    defaults.includedPen = utils::fromVariantOr(state.value(defaultIncludedPenKey), defaults.includedPen);
    defaults.excludedPen = utils::fromVariantOr(state.value(defaultExcludedPenKey), defaults.excludedPen);
    defaults.circlePen = utils::fromVariantOr(state.value(defaultCirclePenKey), defaults.circlePen);
    restoreTable(state.value(collectivesKey), m_collectives);
    restoreTable(state.value(communicatorsKey), m_communicators);
}

// Every entry is inserted, also one that is not a hash: it gets the default
// appearance.
void CollectiveAppearanceSettings::restoreTable(const QVariant& table, QHash<QString, CollectiveAppearance>& into) const
{
    const QVariantHash entries = utils::fromVariant<QVariantHash>(table);
    for (auto it = entries.cbegin(); it != entries.cend(); ++it) {
        const QVariantHash record = utils::fromVariant<QVariantHash>(it.value());
        into.insert(it.key(), CollectiveAppearance::fromVariantHash(record, m_defaultAppearance));
    }
}

QVariantHash CollectiveAppearanceSettings::saveState() const
{
    return {
        { useCommunicatorKey, m_useCommunicatorSetting },
        { defaultBrushKey, m_defaultAppearance.brush },
        { defaultIncludedPenKey, m_defaultAppearance.includedPen },
        { defaultExcludedPenKey, m_defaultAppearance.excludedPen },
        { defaultCirclePenKey, m_defaultAppearance.circlePen },
        { collectivesKey, tableToVariant(m_collectives) },
        { communicatorsKey, tableToVariant(m_communicators) },
    };
}

void CollectiveAppearanceSettings::clear()
{
    m_collectives.clear();
    m_communicators.clear();
}

const CollectiveAppearance& CollectiveAppearanceSettings::collectiveAppearance(const QString& collective) const
{
    return entryOrDefault(m_collectives, collective, m_defaultAppearance);
}

const CollectiveAppearance& CollectiveAppearanceSettings::communicatorAppearance(const QString& communicator) const
{
    return entryOrDefault(m_communicators, communicator, m_defaultAppearance);
}

const CollectiveAppearance& CollectiveAppearanceSettings::appearance(
    const QString& collective, const QString& communicator) const
{
    return m_useCommunicatorSetting ? communicatorAppearance(communicator) : collectiveAppearance(collective);
}

void CollectiveAppearanceSettings::setCollectiveAppearance(
    const QString& collective, const CollectiveAppearance& appearance)
{
    m_collectives.insert(collective, appearance);
}

void CollectiveAppearanceSettings::setCommunicatorAppearance(
    const QString& communicator, const CollectiveAppearance& appearance)
{
    m_communicators.insert(communicator, appearance);
}

void CollectiveAppearanceSettings::emitCollectiveSettingChanged()
{
    emit collectiveSettingChanged();
}
