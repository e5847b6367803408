#pragma once

#include "settings/BaseSettings.h"
#include "settings/ColorGradient.h"

#include <QColor>

// The trace-wide defaults of every colour scale: the gradient and the
// colours of values below, above and outside the range. A scale falls back
// to them for every option it does not set itself.
class ColorScaleAppearanceSettings : public BaseSettings {
    Q_OBJECT

public:
    ColorScaleAppearanceSettings();

    QString title() const override;
    QString storageName() const override;
    int category() const override;
    // Names the three colours as not set, so that restoring it resets them.
    QVariantHash defaultState() const override;
    void restoreState(const QVariantHash& state) override;
    QVariantHash saveState() const override;
    void clear() override;

    const ColorGradient& defaultColorGradient() const { return m_defaultColorGradient; }
    const ColorGradient& messageStatisticsGradient() const { return m_messageStatisticsGradient; }
    // Invalid when not set.
    const QColor& lessThanMinColor() const { return m_lessThanMinColor; }
    const QColor& greaterThanMaxColor() const { return m_greaterThanMaxColor; }
    const QColor& invalidValueColor() const { return m_invalidValueColor; }

    static ColorGradient rainbowGradient();
    static ColorGradient greyGradient();

signals:
    // After every restore, changed or not.
    void defaultColorGradientChanged();

private:
    ColorGradient m_defaultColorGradient;
    ColorGradient m_messageStatisticsGradient;
    QColor m_lessThanMinColor;
    QColor m_greaterThanMaxColor;
    QColor m_invalidValueColor;
};
