#pragma once

#include "settings/TimeRange.h"

#include <QBrush>
#include <QPixmap>
#include <QString>
#include <QtGlobal>

#include <optional>

class TraceDb;
class ContextData;

// What the displays read of a trace when they draw or build requests.

// The trace's background as the displays show it: in a dark theme a light
// colour is shown with its HSL lightness inverted; otherwise as stored.
QBrush displayBackgroundBrush(const TraceDb& trace);

// The zoom in the trace's own time (without the time offset): the window
// the displays put into their requests.
TimeRange requestTimeRange(const TraceDb& trace);

// Seconds per tick while times are shown in seconds or dates, else 1; 1
// without a trace.
double timeDisplayFactor(const TraceDb* trace);

// The SVG drawn at scale times its view box, with that device pixel ratio;
// a null pixmap when the file cannot be read.
QPixmap renderSvgToPixmap(const QString& path, double scale);

// The text of a displayed time (ticks) as the trace's general settings show
// times: ticks, seconds, or dates when the trace knows its start date.
QString traceTimeText(const TraceDb& trace, double ticks);
// "start - end (span)" of two displayed times (ticks), in either order.
QString traceTimeRangeText(const TraceDb& trace, double a, double b);
// A number already taken to the displayed unit (seconds or ticks).
QString traceDisplayedValueText(const TraceDb& trace, double value);

// Seconds since 1970 of the trace's start, when it has a usable one: dates
// beyond any that could be shown give none, so the cast stays defined.
std::optional<qint64> traceStartEpoch(const ContextData& context);
