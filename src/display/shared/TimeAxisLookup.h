#pragma once

#include "display/shared/TimeScaleTick.h"

class BaseViewInterface;
class QWidget;
class TraceDb;

// The view among the trace's registered views that shows widget (one of its displays' widgets is widget or an
// ancestor of it); null when none does.
BaseViewInterface* viewHolding(const TraceDb* trace, const QWidget* widget);

// The ticks of the time axis of the view that shows widget: empty outside a view, without a time axis in it, or
// while the axis has no main widget. The trace is that of the nearest display widget at or above widget.
TimeScaleTicks timeScaleTicks(const QWidget* widget);
