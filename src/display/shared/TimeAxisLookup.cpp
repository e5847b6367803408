#include "display/shared/TimeAxisLookup.h"

#include "display/shared/DisplayWidget.h"
#include "display/shared/TimeScaleTickSource.h"

#include "shared/trace/BaseViewInterface.h"
#include "shared/trace/TraceDb.h"
#include "shared/trace/TraceDisplayInterface.h"

#include <algorithm>

BaseViewInterface* viewHolding(const TraceDb* trace, const QWidget* widget)
{
    if (!trace || !widget)
        return nullptr;
    const auto shows = [widget](const TraceDisplayInterface* display) {
        const QWidget* shown = display ? display->widget() : nullptr;
        return shown && (shown == widget || shown->isAncestorOf(widget));
    };
    for (BaseViewInterface* view : trace->impl()->registeredViews()) {
        const QList<TraceDisplayInterface*> displays = view->displays();
        if (std::any_of(displays.begin(), displays.end(), shows))
            return view;
    }
    return nullptr;
}

TimeScaleTicks timeScaleTicks(const QWidget* widget)
{
    const TraceDb* trace = nullptr;
    for (const QWidget* w = widget; w && !trace; w = w->parentWidget()) {
        if (const auto* display = qobject_cast<const DisplayWidget*>(w))
            trace = display->traceDb();
    }
    const BaseViewInterface* view = viewHolding(trace, widget);
    if (!view)
        return {};
    for (const TraceDisplayInterface* display : view->displays()) {
        if (const auto* source = dynamic_cast<const TimeScaleTickSource*>(display ? display->widget() : nullptr))
            return source->timeScaleTicks();
    }
    return {};
}
