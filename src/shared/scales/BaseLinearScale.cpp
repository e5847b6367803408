#include "shared/scales/BaseLinearScale.h"

#include "shared/formatting/BaseLinearScaleLabelFormatter.h"

#include <algorithm>
#include <cmath>
#include <limits>

struct BaseLinearScale::Request {
    double lo;
    double hi;
    double wholeStart;
    double wholeEnd;
    double valuePerPixel;
    double relativeRatio;
    int minimumSpacing;
};

struct BaseLinearScale::Layout {
    double first;
    double last;
    double step;
    double base;
    bool relative;
};

namespace {

// (last - first) / step at or below this: a single tick fits.
constexpr double singleTick = 2.220446049250313e-15;
// Each pass widens the spacing to the measured label, so the step settles
// within a few passes; the cap only guards against fonts that measure oddly.
constexpr int maximumPasses = 32;
// Snapping the first tick to the step grid takes one or two steps forward.
constexpr int maximumSnapSteps = 8;

bool usableValuePerPixel(double valuePerPixel)
{
    return std::isfinite(valuePerPixel) && valuePerPixel > 0.0;
}

bool usableStep(double step)
{
    return std::isfinite(step) && step > 0.0;
}

// The distance from the larger end of the range to the next double: a finer
// step would not move from one tick to the next.
double resolutionAt(double lo, double hi)
{
    const double magnitude = std::max(std::fabs(lo), std::fabs(hi));
    return std::nextafter(magnitude, std::numeric_limits<double>::infinity()) - magnitude;
}

// The first point of the grid anchor + k * step at or after lo.
double firstGridPoint(double lo, double anchor, double step)
{
    return lo + ((anchor - lo) - std::floor((anchor - lo) / step) * step);
}

} // namespace

BaseLinearScale::BaseLinearScale(const QFontMetrics& fontMetrics, Qt::Orientation orientation,
    std::unique_ptr<BaseLinearScaleLabelFormatter> formatter, double minimumStep)
    : m_fontMetrics(fontMetrics)
    , m_orientation(orientation)
    , m_formatter(std::move(formatter))
    , m_minimumStep(std::isfinite(minimumStep) ? std::fabs(minimumStep) : 0.0)
{
}

BaseLinearScale::~BaseLinearScale() = default;

std::optional<BaseLinearScale::Layout> BaseLinearScale::search(
    BaseLinearScaleLabelFormatter& formatter, const Request& request, bool trial) const
{
    const double lo = request.lo;
    const double hi = request.hi;
    const double anchor = formatter.niceValue(lo, hi);
    const double whole = request.wholeEnd - request.wholeStart;
    double spacing = request.minimumSpacing;
    bool extraSpacing = m_extraSpacing;
    Layout layout {};
    for (int pass = 0; pass < maximumPasses; ++pass) {
        // The roundest value within 20 % of the spacing's worth of values.
        const double step
            = formatter.niceValue(spacing * request.valuePerPixel / 1.2, spacing * request.valuePerPixel * 1.2);
        double last = anchor + step;
        if (last <= hi)
            last = anchor + std::floor((hi - anchor) / step) * step;
        double first = firstGridPoint(lo, anchor, step);

        bool relative = false;
        if (step != 0.0 && whole != 0.0) {
            relative = request.relativeRatio * std::pow(10.0, std::floor(std::log10(step)))
                < std::pow(10.0, std::floor(std::log10(std::fabs(whole))));
        } else {
            relative = step == 0.0 && whole != 0.0;
        }
        double base = 0.0;
        if (relative) {
            first = 0.0;
            last = hi - lo;
            base = lo;
        }
        if (trial) {
            if (first > last)
                return std::nullopt;
        } else if ((last - first) / step <= singleTick) {
            first = last;
        }

        // The feasibility test leaves the scale's relative flag as it is.
        const bool labelsRelative = trial ? m_relative : relative;
        formatter.setTickRange(first, last, step, labelsRelative);
        const QString widest = formatter.measureLabel(std::max(std::fabs(last), std::fabs(first)));
        // "mm" on both sides: a margin of four letters.
        const int width = labelExtent(QStringLiteral("mm%1mm").arg(widest), labelsRelative);
        layout = Layout { first, last, step, base, relative };

        if (extraSpacing) {
            extraSpacing = false;
            const double factor = first > lo ? 2.0 : 1.5;
            if (spacing >= width * factor)
                return layout;
            spacing = std::floor(width * factor);
            continue;
        }
        if (width > spacing) {
            spacing = width;
            continue;
        }
        return layout;
    }
    return layout;
}

bool BaseLinearScale::canUpdateTicks(double lo, double hi, double wholeStart, double wholeEnd, double valuePerPixel,
    double relativeRatio, int minimumSpacing) const
{
    if (!(lo <= hi) || wholeStart > wholeEnd || lo < wholeStart || hi > wholeEnd || lo == hi
        || !usableValuePerPixel(valuePerPixel) || !std::isfinite(lo) || !std::isfinite(hi) || !m_formatter)
        return false;
    const std::unique_ptr<BaseLinearScaleLabelFormatter> trial = m_formatter->clone();
    const std::optional<Layout> layout
        = search(*trial, Request { lo, hi, wholeStart, wholeEnd, valuePerPixel, relativeRatio, minimumSpacing }, true);
    if (!layout || !usableStep(layout->step))
        return false;
    const double step = layout->step;
    if (m_minimumStep != 0.0 && std::fmod(step, m_minimumStep) != 0.0 && m_minimumStep > step)
        return hi - lo >= m_minimumStep;
    return true;
}

void BaseLinearScale::updateTicks(double lo, double hi, double wholeStart, double wholeEnd, double valuePerPixel,
    double relativeRatio, int minimumSpacing)
{
    if (!(lo <= hi) || !std::isfinite(lo) || !std::isfinite(hi) || !usableValuePerPixel(valuePerPixel) || !m_formatter)
        return;
    // Prepared on a copy, so that a range without a usable layout leaves the
    // formatter with the ticks it had.
    std::unique_ptr<BaseLinearScaleLabelFormatter> formatter = m_formatter->clone();
    const std::optional<Layout> layout = search(
        *formatter, Request { lo, hi, wholeStart, wholeEnd, valuePerPixel, relativeRatio, minimumSpacing }, false);
    if (!layout || !usableStep(layout->step))
        return;
    const bool relative = layout->relative;
    double first = layout->first;
    double step = layout->step;

    if (m_minimumStep != 0.0 && std::fmod(step, m_minimumStep) != 0.0) {
        const double coarser = m_minimumStep < step ? step - std::fmod(step, m_minimumStep) : m_minimumStep;
        double span = hi - lo;
        if (relative) {
            first = 0.0;
        } else {
            const double anchor = formatter->niceValue(lo, hi);
            first = anchor - std::floor((anchor - lo) / coarser) * coarser;
            span = hi - first;
        }
        span = std::max(span, 0.0);
        formatter->setTickRange(first, first + std::floor(span / coarser) * coarser, coarser, relative);
        step = coarser;
    }

    // Absolute ticks a few doubles apart would repeat the same value: the
    // step is at least the spacing of the doubles at the range's ends.
    if (!relative && step < resolutionAt(lo, hi)) {
        step = resolutionAt(lo, hi);
        first = firstGridPoint(lo, formatter->niceValue(lo, hi), step);
        formatter->setTickRange(first, first + std::floor((hi - first) / step) * step, step, false);
    }

    // Snap to the step grid.
    if (std::fmod(first, step) != 0.0) {
        double snapped = std::floor(first / step) * step - step;
        for (int i = 0; i < maximumSnapSteps && snapped < lo; ++i)
            snapped += step;
        if (snapped >= lo)
            first = snapped;
    }
    if (!std::isfinite(first) || !usableStep(step))
        return;

    m_formatter = std::move(formatter);
    m_relative = relative;
    m_relativeBase = layout->base;
    m_relativeBaseLabel = m_formatter->valueLabel(layout->base);
    m_firstTick = first;
    m_tickStep = step;
}

QString BaseLinearScale::formatLabel(double value) const
{
    return m_formatter ? m_formatter->tickLabel(value) : QString();
}

void BaseLinearScale::setFontMetrics(const QFontMetrics& fontMetrics)
{
    m_fontMetrics = fontMetrics;
}

void BaseLinearScale::setExtraSpacing(bool extraSpacing)
{
    m_extraSpacing = extraSpacing;
}

void BaseLinearScale::setUnit(const QString& unit)
{
    if (m_formatter)
        m_formatter->setUnit(unit);
}

int BaseLinearScale::labelExtent(const QString& label) const
{
    return labelExtent(label, m_relative);
}

int BaseLinearScale::labelExtent(const QString& label, bool relative) const
{
    switch (m_orientation) {
    case Qt::Horizontal:
        return m_fontMetrics.boundingRect(relative ? QStringLiteral("+ ") + label : label).width() + 20;
    case Qt::Vertical:
        return m_fontMetrics.height() + m_fontMetrics.descent() + 3;
    }
    return 0;
}
