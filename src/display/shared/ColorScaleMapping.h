#pragma once

#include "settings/ColorGradient.h"

#include <QColor>

class ColorScaleSettings;

// The colour of a value on a colour scale, from a snapshot of the scale's
// options taken once per repaint: the gradient spans [lower, upper], the
// gradient range clamped into the value range (or the whole value range when
// the clamped ends meet); values outside it take the scale's special colours.
class ColorScaleMapping {
public:
    ColorScaleMapping(const ColorScaleSettings& settings, bool darkTheme);

    QColor colorAt(double value) const;

    double lower() const { return m_lower; }
    double upper() const { return m_upper; }

private:
    double m_lower;
    double m_upper;
    ColorGradient m_gradient;
    QColor m_lessThanMin;
    QColor m_greaterThanMax;
    QColor m_invalid;
};
