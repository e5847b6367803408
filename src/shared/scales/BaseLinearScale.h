#pragma once

#include <QFontMetrics>
#include <QString>

#include <memory>
#include <optional>

class BaseLinearScaleLabelFormatter;

// Where the labelled ticks of a linear value axis go and what they say. The
// display gives the visible range, the whole range of the data, the value of
// one pixel and the smallest pixel distance between ticks; the scale picks
// the first tick and a round step whose labels do not overlap, and switches
// to offsets from the visible start when absolute labels would be too long.
//
// Usage: if canUpdateTicks(...) then updateTicks(...) with the same
// arguments; the ticks are firstTick() + k * tickStep() while at most
// hi - relativeBase(), labelled by formatLabel.
class BaseLinearScale {
public:
    virtual ~BaseLinearScale();

    BaseLinearScale(const BaseLinearScale&) = delete;
    BaseLinearScale& operator=(const BaseLinearScale&) = delete;

    // True when a tick layout exists; changes nothing. False for an invalid
    // range, lo = hi, a range outside the whole, or a value per pixel that is
    // not a positive finite number.
    bool canUpdateTicks(double lo, double hi, double wholeStart, double wholeEnd, double valuePerPixel,
        double relativeRatio, int minimumSpacing) const;
    // Computes and stores the ticks; an invalid range or value per pixel
    // leaves everything as it was.
    void updateTicks(double lo, double hi, double wholeStart, double wholeEnd, double valuePerPixel,
        double relativeRatio, int minimumSpacing);

    double firstTick() const { return m_firstTick; }
    double tickStep() const { return m_tickStep; }
    bool isRelative() const { return m_relative; }
    double relativeBase() const { return m_relativeBase; }
    QString relativeBaseLabel() const { return m_relativeBaseLabel; }
    QString formatLabel(double value) const;

    void setFontMetrics(const QFontMetrics& fontMetrics);
    void setExtraSpacing(bool extraSpacing);
    void setUnit(const QString& unit);
    // Pixels a label takes along the axis, with its margin.
    int labelExtent(const QString& label) const;

protected:
    BaseLinearScale(const QFontMetrics& fontMetrics, Qt::Orientation orientation,
        std::unique_ptr<BaseLinearScaleLabelFormatter> formatter, double minimumStep);

private:
    struct Request;
    struct Layout;

    // The measuring passes on formatter; nothing when they give no layout.
    std::optional<Layout> search(BaseLinearScaleLabelFormatter& formatter, const Request& request, bool trial) const;
    int labelExtent(const QString& label, bool relative) const;

    double m_firstTick = 0.0;
    double m_tickStep = 0.0;
    double m_relativeBase = 0.0;
    bool m_relative = false;
    bool m_extraSpacing = false;
    QString m_relativeBaseLabel;
    QFontMetrics m_fontMetrics;
    Qt::Orientation m_orientation;
    std::unique_ptr<BaseLinearScaleLabelFormatter> m_formatter;
    // Steps are never finer than this and stay multiples of it; 0 = any.
    double m_minimumStep;
};
