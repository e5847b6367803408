#include "display/shared/ColorScaleMapping.h"

#include "settings/ColorScaleSettings.h"

#include <algorithm>
#include <cmath>

ColorScaleMapping::ColorScaleMapping(const ColorScaleSettings& settings, bool darkTheme)
    : m_gradient(settings.colorGradient())
    , m_lessThanMin(settings.lessThanMinColor())
    , m_greaterThanMax(settings.greaterThanMaxColor())
    , m_invalid(settings.invalidValueColor(darkTheme))
{
    const auto [rangeLower, rangeUpper] = settings.range();
    const auto [gradientLower, gradientUpper] = settings.gradientRange();
    const auto clamp = [&](double value) { return std::min(std::max(value, rangeLower), rangeUpper); };
    m_lower = clamp(gradientLower);
    m_upper = clamp(gradientUpper);
    if (m_lower == m_upper) {
        m_lower = rangeLower;
        m_upper = rangeUpper;
    }
}

QColor ColorScaleMapping::colorAt(double value) const
{
    if (std::isnan(value) || std::isnan(m_lower) || std::isnan(m_upper))
        return m_invalid;
    if (value < m_lower)
        return m_lessThanMin;
    if (value > m_upper)
        return m_greaterThanMax;
    return ColorScaleSettings::colorAt(m_gradient, (value - m_lower) / (m_upper - m_lower));
}
