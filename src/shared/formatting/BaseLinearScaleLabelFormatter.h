#pragma once

#include "shared/formatting/UnitPrefix.h"

#include <QString>

#include <memory>

// Formats the tick labels of one axis scale. setTickRange picks the unit
// prefix and the number of decimals that fit the current ticks, so that every
// tickLabel after it lines up with its neighbours.
class BaseLinearScaleLabelFormatter {
public:
    explicit BaseLinearScaleLabelFormatter(QString unit = QString());
    virtual ~BaseLinearScaleLabelFormatter();

    BaseLinearScaleLabelFormatter(const BaseLinearScaleLabelFormatter&) = delete;
    BaseLinearScaleLabelFormatter& operator=(const BaseLinearScaleLabelFormatter&) = delete;

    virtual void setTickRange(double first, double last, double step, bool relative) = 0;
    virtual QString tickLabel(double value) const = 0;
    // A single value with its own prefix, trailing zeros stripped.
    virtual QString valueLabel(double value) const = 0;
    // The roundest value near [a, b] on this axis.
    virtual double niceValue(double a, double b) const = 0;
    // The text whose extent stands for the widest label.
    virtual QString measureLabel(double value) const = 0;
    // A formatter of the same kind, not yet prepared for any ticks.
    virtual std::unique_ptr<BaseLinearScaleLabelFormatter> clone() const = 0;

    const QString& unit() const { return m_unit; }
    void setUnit(const QString& unit) { m_unit = unit; }
    const UnitPrefix& currentPrefix() const { return m_prefix; }

protected:
    QString m_unit;
    UnitPrefix m_prefix;
};
