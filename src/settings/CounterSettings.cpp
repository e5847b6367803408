#include "settings/CounterSettings.h"

#include "utils/QtVariantConversion.h"

#include <QDebug>

const QString CounterSettings::defaultsKey = QStringLiteral("default_counter_colors");

namespace {

const QString fillTypeKey = QStringLiteral("fillType");

} // namespace

CounterSettings::CounterSettings() = default;

QString CounterSettings::title() const
{
    return tr("Counters");
}

QString CounterSettings::storageName() const
{
    return QStringLiteral("CounterAppearance");
}

int CounterSettings::category() const
{
    return Appearance;
}

QVariantHash CounterSettings::defaultState() const
{
    return CounterSettings().saveState();
}

void CounterSettings::restoreState(const QVariantHash& state)
{
    const auto defaults = state.constFind(defaultsKey);
    if (defaults != state.cend()) {
        const QVariantHash record = utils::fromVariant<QVariantHash>(defaults.value());
        const auto fillType = record.constFind(fillTypeKey);
        if (fillType != record.cend()) {
            const int value = utils::fromVariantOr(fillType.value(), m_fillType);
            if (value == DeriveFromLine || value == OwnFill)
                m_fillType = value;
            else
                qInfo() << "Ignoring unknown counter fill type" << value;
        }
        m_defaultAppearance = CounterAppearance::fromVariantHash(record, m_defaultAppearance);
    }
    for (auto it = state.cbegin(); it != state.cend(); ++it) {
        if (it.key() == defaultsKey)
            continue;
        const QVariantHash record = utils::fromVariant<QVariantHash>(it.value());
        m_counterAppearances.insert(it.key(), CounterAppearance::fromVariantHash(record, m_defaultAppearance));
    }
}

// The defaults record is always written, so that a save and restore gives
// back the fill type and the default state resets a changed default.
QVariantHash CounterSettings::saveState() const
{
    QVariantHash state;
    for (auto it = m_counterAppearances.cbegin(); it != m_counterAppearances.cend(); ++it)
        state.insert(it.key(), it->toVariantHash());
    QVariantHash defaults = m_defaultAppearance.toVariantHash();
    defaults.insert(fillTypeKey, m_fillType);
    state.insert(defaultsKey, defaults);
    return state;
}

void CounterSettings::clear()
{
    m_counterAppearances.clear();
}

const CounterAppearance* CounterSettings::counterAppearance(const QString& counter) const
{
    const auto it = m_counterAppearances.constFind(counter);
    return it == m_counterAppearances.cend() ? &m_defaultAppearance : &it.value();
}

void CounterSettings::setCounterAppearance(const QString& counter, const CounterAppearance& appearance)
{
    m_counterAppearances.insert(counter, appearance);
    emit counterColorChanged(counter);
}

void CounterSettings::renameCounter(const QString& oldName, const QString& newName)
{
    const auto it = m_counterAppearances.constFind(oldName);
    if (it == m_counterAppearances.cend())
        return;
    const CounterAppearance appearance = it.value();
    m_counterAppearances.remove(oldName);
    m_counterAppearances.insert(newName, appearance);
    setModified(true);
}

void CounterSettings::removeCounter(const QString& counter)
{
    if (m_counterAppearances.remove(counter) == 0)
        return;
    setModified(true);
}

void CounterSettings::setFillType(int fillType)
{
    if (fillType == m_fillType)
        return;
    m_fillType = fillType;
    setModified(true);
}

void CounterSettings::defaultCounterColors(CounterAppearance& appearance)
{
    appearance = CounterAppearance();
}
