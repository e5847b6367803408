#pragma once

#include "shared/formatting/BaseLinearScaleLabelFormatter.h"

// Seconds with decimal prefixes from pico to none (s, ms, µs, ns, ps).
class LinearTimeScaleLabelFormatter : public BaseLinearScaleLabelFormatter {
public:
    LinearTimeScaleLabelFormatter();

    void setTickRange(double first, double last, double step, bool relative) override;
    QString tickLabel(double value) const override;
    QString valueLabel(double value) const override;
    double niceValue(double a, double b) const override;
    QString measureLabel(double value) const override;
    std::unique_ptr<BaseLinearScaleLabelFormatter> clone() const override;
};
