#include "shared/trace/TraceUndo.h"

#include "shared/trace/HorizontalZoomChangeUndoCommand.h"
#include "shared/trace/TraceDb.h"
#include "shared/trace/UndoablePush.h"

#include <cmath>

bool pushUndoableCommand(TraceDb* trace, std::unique_ptr<UndoCommand> command)
{
    if (!trace)
        return false;
    return pushUndoableCommand(trace->undoStack(), std::move(command));
}

void applyHorizontalZoom(TraceDb* trace, bool changeCode, double start, double end)
{
    if (!trace || !std::isfinite(start) || !std::isfinite(end))
        return;
    const TimeRange from = trace->impl()->zoom();
    if (from == TimeRange { start, end })
        return;
    pushHorizontalZoom(trace, changeCode, from, { start, end });
}

void pushHorizontalZoom(TraceDb* trace, bool changeCode, const TimeRange& from, const TimeRange& to)
{
    if (!trace || !std::isfinite(to.begin) || !std::isfinite(to.end))
        return;
    const TimeRange clamped = TraceDbImpl::clampedZoom(trace->context(), to.begin, to.end);
    auto command = std::make_unique<HorizontalZoomChangeUndoCommand>(from, clamped);
    QObject::connect(command.get(), &UndoCommand::triggered, trace, [trace, changeCode](UndoValues values) {
        const TimeRange range = HorizontalZoomChangeUndoCommand::rangeOf(values);
        trace->impl()->setZoom(range.begin, range.end);
        if (changeCode)
            trace->impl()->notifyDisplays(TraceDbImpl::ZoomSettled, QVariant(), true);
    });
    pushUndoableCommand(trace, std::move(command));
}
