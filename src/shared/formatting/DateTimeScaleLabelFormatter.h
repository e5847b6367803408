#pragma once

#include "shared/formatting/BaseLinearScaleLabelFormatter.h"
#include "shared/formatting/DateOrigin.h"

// Wall-clock dates whose pattern follows the tick step ("MMMM YYYY" for
// steps of a year, "MM/dd hh:mm:ss.zzz" for steps of seconds), or durations
// in the selected time units when the ticks are offsets.
class DateTimeScaleLabelFormatter : public BaseLinearScaleLabelFormatter {
public:
    DateTimeScaleLabelFormatter(int timeUnitMask, DateOrigin origin);

    void setTickRange(double first, double last, double step, bool relative) override;
    QString tickLabel(double value) const override;
    QString valueLabel(double value) const override;
    double niceValue(double a, double b) const override;
    // The date pattern itself: it is as wide as every label drawn with it.
    QString measureLabel(double value) const override;
    std::unique_ptr<BaseLinearScaleLabelFormatter> clone() const override;

    const QString& datePattern() const { return m_datePattern; }

private:
    int m_timeUnitMask;
    DateOrigin m_origin;
    // Steps are multiples of the smallest selected unit, at least a second.
    double m_niceScale;
    QString m_datePattern;
    bool m_relative = false;
};
