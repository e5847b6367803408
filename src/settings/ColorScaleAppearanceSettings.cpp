#include "settings/ColorScaleAppearanceSettings.h"

#include "settings/ColorGradientPresets.h"
#include "settings/ColorScaleSettings.h"
#include "utils/QtVariantConversion.h"

namespace {

const QString plotAgentKey = QStringLiteral("plotAgent");
const QString messageStatisticsKey = QStringLiteral("messageStatistics");
const QString lessThanMinKey = QStringLiteral("lessThanMinColor");
const QString greaterThanMaxKey = QStringLiteral("greaterThanMaxColor");
const QString invalidValueKey = QStringLiteral("invalidValueColor");

void insertWhenSet(QVariantHash& state, const QString& key, const QColor& color)
{
    if (color.isValid())
        state.insert(key, color);
}

void restoreColor(const QVariantHash& state, const QString& key, QColor& color)
{
    const auto it = state.constFind(key);
    if (it != state.cend())
        color = utils::fromVariantOr(it.value(), color);
}

} // namespace

ColorScaleAppearanceSettings::ColorScaleAppearanceSettings()
    : m_defaultColorGradient(rainbowGradient())
    , m_messageStatisticsGradient(m_defaultColorGradient)
{
}

QString ColorScaleAppearanceSettings::title() const
{
    return tr("Color Scales");
}

QString ColorScaleAppearanceSettings::storageName() const
{
    return QStringLiteral("ColorScaleAppearance");
}

int ColorScaleAppearanceSettings::category() const
{
    return None;
}

QVariantHash ColorScaleAppearanceSettings::defaultState() const
{
    QVariantHash state = ColorScaleAppearanceSettings().saveState();
    for (const QString& key : { lessThanMinKey, greaterThanMaxKey, invalidValueKey })
        state.insert(key, QColor());
    return state;
}

void ColorScaleAppearanceSettings::restoreState(const QVariantHash& state)
{
    // The default gradient was once stored as "messageStatistics"; the
    // current key wins when both are there.
    for (const QString& key : { messageStatisticsKey, plotAgentKey }) {
        const auto it = state.constFind(key);
        if (it != state.cend())
            m_defaultColorGradient = ColorScaleSettings::variantToGradient(it.value());
    }
    restoreColor(state, lessThanMinKey, m_lessThanMinColor);
    restoreColor(state, greaterThanMaxKey, m_greaterThanMaxColor);
    restoreColor(state, invalidValueKey, m_invalidValueColor);
    emit defaultColorGradientChanged();
}

QVariantHash ColorScaleAppearanceSettings::saveState() const
{
    QVariantHash state {
        { plotAgentKey, ColorScaleSettings::gradientToVariant(m_defaultColorGradient) },
        { messageStatisticsKey, ColorScaleSettings::gradientToVariant(m_messageStatisticsGradient) },
    };
    insertWhenSet(state, lessThanMinKey, m_lessThanMinColor);
    insertWhenSet(state, greaterThanMaxKey, m_greaterThanMaxColor);
    insertWhenSet(state, invalidValueKey, m_invalidValueColor);
    return state;
}

void ColorScaleAppearanceSettings::clear() { }

ColorGradient ColorScaleAppearanceSettings::rainbowGradient()
{
    return gradientpresets::colorGradientPresets().at(gradientpresets::defaultPreset);
}

ColorGradient ColorScaleAppearanceSettings::greyGradient()
{
    return { { 0, QColor(Qt::white) }, { 100, QColor(Qt::black) } };
}
