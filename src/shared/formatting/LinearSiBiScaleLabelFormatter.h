#pragma once

#include "shared/formatting/BaseLinearScaleLabelFormatter.h"

// Numbers with decimal ("k", "M") or binary ("Ki", "Mi") unit prefixes,
// limited to the given range of exponents.
class LinearSiBiScaleLabelFormatter : public BaseLinearScaleLabelFormatter {
public:
    LinearSiBiScaleLabelFormatter(const QString& unit, bool binary, int smallestExponent, int largestExponent);

    void setTickRange(double first, double last, double step, bool relative) override;
    QString tickLabel(double value) const override;
    QString valueLabel(double value) const override;
    double niceValue(double a, double b) const override;
    QString measureLabel(double value) const override;

    bool isBinary() const { return m_binary; }
    int smallestExponent() const { return m_smallestExponent; }
    int largestExponent() const { return m_largestExponent; }

private:
    bool m_binary;
    int m_smallestExponent;
    int m_largestExponent;
};
