#include "display/shared/SetZoomWidget.h"
#include "display/shared/TraceAccessors.h"

#include "settings/GeneralSettings.h"
#include "shared/trace/ClockTicks.h"
#include "shared/trace/TraceDb.h"
#include "widgets/TimeEditWidget.h"

#include <QFormLayout>

#include <algorithm>
#include <cmath>
#include <optional>

namespace {

// Trace times are whole ticks: a time typed in a decimal unit that comes back within rounding of a whole tick is
// that tick.
double nearestWholeTick(double ticks)
{
    const double whole = std::round(ticks);
    return std::abs(ticks - whole) <= 1e-9 * std::max(1.0, std::abs(ticks)) ? whole : ticks;
}

// ticks in seconds; a clock of a whole frequency divides by it, which keeps decimal times short ("0.000002", not
// "0.0000020000000000000003").
double secondsOf(double ticks, double clockPeriod)
{
    const double frequency = std::round(1.0 / clockPeriod);
    if (frequency >= 1.0 && std::abs(frequency * clockPeriod - 1.0) <= 1e-12)
        return ticks / frequency;
    return ticks * clockPeriod;
}

} // namespace

SetZoomWidget::SetZoomWidget(TraceDb* trace, QWidget* parent, bool showOffset)
    : QWidget(parent)
    , m_trace(trace)
{
    setWindowTitle(tr("Set Zoom"));
    auto* form = new QFormLayout(this);

    const ContextData& context = m_trace->context();
    const double begin = context.startTime;
    const double end = context.stopTime;
    const TimeRange& zoom = m_trace->impl()->zoom();
    m_begin = addRow(form, tr("From:"), begin, begin, end, zoom.begin);
    m_end = addRow(form, tr("To:"), end, begin, end, zoom.end);
    if (showOffset) {
        const double length = std::abs(end - begin);
        m_offset = addRow(form, tr("Offset:"), 0.0, -length, length, context.timeOffset);
        // Connected after the current value is shown: only the user's edits (or unit changes) count.
        connect(m_offset, &TimeEditWidget::textChanged, this, [this] { m_offsetEdited = true; });
    }
}

TimeEditWidget* SetZoomWidget::addRow(
    QFormLayout* form, const QString& label, double placeholder, double minimum, double maximum, double current)
{
    const ContextData& context = m_trace->context();
    // A trace without a usable clock is still edited in ticks.
    const double clockPeriod = clockticks::usable(context.clockPeriod) ? context.clockPeriod : 1.0;
    auto* field = new TimeEditWidget(clockPeriod, minimum, maximum, traceStartEpoch(context), this);
    field->setPlaceholderValue(placeholder);
    switch (m_trace->impl()->effectiveSettings().general().timeMode()) {
    case TimeMode::Ticks:
        field->setTicks(current);
        break;
    case TimeMode::Seconds:
        field->setTime(secondsOf(current, clockPeriod));
        break;
    case TimeMode::Date:
        field->setDate(secondsOf(current, clockPeriod));
        break;
    default:
        break;
    }
    connect(field, &TimeEditWidget::textChanged, this, &SetZoomWidget::changed);
    form->addRow(label, field);
    return field;
}

bool SetZoomWidget::isInputValid() const
{
    const auto valid = [](const TimeEditWidget* field) { return field && field->hasValidInput(); };
    return valid(m_begin) && valid(m_end) && (!m_offset || valid(m_offset));
}

std::pair<double, double> SetZoomWidget::zoomRange() const
{
    const double a = m_begin ? nearestWholeTick(m_begin->time()) : 0.0;
    const double b = m_end ? nearestWholeTick(m_end->time()) : 0.0;
    const ContextData& context = m_trace->context();
    const double low = std::min(context.startTime, context.stopTime);
    const double high = std::max(context.startTime, context.stopTime);
    return { std::clamp(std::min(a, b), low, high), std::clamp(std::max(a, b), low, high) };
}

void SetZoomWidget::applySlot()
{
    // Unreadable text would read as 0 and zoom somewhere nobody typed.
    if (!isInputValid())
        return;
    const auto [begin, end] = zoomRange();
    emit applyZoom(begin, end);
    // The field shows the current absolute offset, which setTimeOffset takes as it is; an untouched field
    // therefore changes nothing, and is not applied at all so that no empty undo step appears.
    if (m_offset && m_offsetEdited) {
        m_trace->setTimeOffset(nearestWholeTick(m_offset->time()));
        m_offsetEdited = false;
    }
}
