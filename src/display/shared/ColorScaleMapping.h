#pragma once

#include "settings/ColorGradient.h"

#include <QColor>

class ColorScaleSettings;

// The colour of a value on a colour scale: the gradient spans [lower, upper];
// values outside it take the scale's special colours, NaN values (or a NaN
// bound) the invalid colour. Built from a snapshot of the scale's options
// taken once per repaint, or from the parts a colour scale widget holds.
class ColorScaleMapping {
public:
    // Where a value falls against the gradient's bounds.
    enum class Place { Gradient, Below, Above, Invalid };

    struct SpecialColors {
        QColor lessThanMin;
        QColor greaterThanMax;
        QColor invalid;

        const QColor& at(Place place) const;
    };

    // The gradient range clamped into the value range (or the whole value
    // range when the clamped ends meet).
    ColorScaleMapping(const ColorScaleSettings& settings, bool darkTheme);
    ColorScaleMapping(ColorGradient gradient, double lower, double upper, SpecialColors special);

    QColor colorAt(double value) const;
    static Place placeOf(double value, double lower, double upper);
    // The gradient's colour of a value inside the bounds; a zero or infinite
    // span gives a defined end colour.
    static QColor gradientColorAt(const ColorGradient& gradient, double value, double lower, double upper);
    // The settings' special colours; fixed ones without settings.
    static SpecialColors specialColors(const ColorScaleSettings* settings, bool darkTheme);

    double lower() const { return m_lower; }
    double upper() const { return m_upper; }
    const ColorGradient& gradient() const { return m_gradient; }

private:
    double m_lower;
    double m_upper;
    ColorGradient m_gradient;
    SpecialColors m_special;
};
