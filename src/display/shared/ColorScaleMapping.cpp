#include "display/shared/ColorScaleMapping.h"

#include "settings/ColorScaleSettings.h"

#include <algorithm>
#include <cmath>

const QColor& ColorScaleMapping::SpecialColors::at(Place place) const
{
    switch (place) {
    case Place::Below:
        return lessThanMin;
    case Place::Above:
        return greaterThanMax;
    default:
        return invalid;
    }
}

ColorScaleMapping::ColorScaleMapping(const ColorScaleSettings& settings, bool darkTheme)
    : m_gradient(settings.colorGradient())
    , m_special(specialColors(&settings, darkTheme))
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

ColorScaleMapping::ColorScaleMapping(ColorGradient gradient, double lower, double upper, SpecialColors special)
    : m_lower(lower)
    , m_upper(upper)
    , m_gradient(std::move(gradient))
    , m_special(std::move(special))
{
}

QColor ColorScaleMapping::colorAt(double value) const
{
    const Place place = placeOf(value, m_lower, m_upper);
    if (place != Place::Gradient)
        return m_special.at(place);
    return gradientColorAt(m_gradient, value, m_lower, m_upper);
}

ColorScaleMapping::Place ColorScaleMapping::placeOf(double value, double lower, double upper)
{
    if (std::isnan(value) || std::isnan(lower) || std::isnan(upper))
        return Place::Invalid;
    if (value < lower)
        return Place::Below;
    if (value > upper)
        return Place::Above;
    return Place::Gradient;
}

QColor ColorScaleMapping::gradientColorAt(const ColorGradient& gradient, double value, double lower, double upper)
{
    double relative = (value - lower) / (upper - lower);
    // A zero span (0 / 0) or infinite ends (inf / inf): the nearer end.
    if (std::isnan(relative))
        relative = value >= upper && value > lower ? 1.0 : 0.0;
    return ColorScaleSettings::colorAt(gradient, relative);
}

ColorScaleMapping::SpecialColors ColorScaleMapping::specialColors(const ColorScaleSettings* settings, bool darkTheme)
{
    if (!settings) {
        return { ColorScaleSettings::fixedSpecialColor(ColorScaleSettings::LessThanMinColor, darkTheme),
            ColorScaleSettings::fixedSpecialColor(ColorScaleSettings::GreaterThanMaxColor, darkTheme),
            ColorScaleSettings::fixedSpecialColor(ColorScaleSettings::InvalidValueColor, darkTheme) };
    }
    return { settings->lessThanMinColor(), settings->greaterThanMaxColor(), settings->invalidValueColor(darkTheme) };
}
