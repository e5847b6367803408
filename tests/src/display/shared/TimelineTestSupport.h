#pragma once

// What the tests of the timeline agents and the overlay share: a trace of
// 10,000 ticks showing [1,000, 2,000] in ticks, and mouse events made by
// hand.

#include "src/shared/trace/TraceTestSupport.h"

#include "settings/GeneralSettings.h"
#include "shared/trace/TraceDb.h"

#include <QMouseEvent>
#include <QUndoStack>
#include <QWheelEvent>

#include <memory>

namespace timelinetest {

inline QMouseEvent mouse(QEvent::Type type, QPoint at, Qt::MouseButton button, Qt::MouseButtons buttons,
    Qt::KeyboardModifiers modifiers = Qt::NoModifier)
{
    return QMouseEvent(type, QPointF(at), QPointF(at), button, buttons, modifiers);
}

inline QMouseEvent press(
    QPoint at, Qt::KeyboardModifiers modifiers = Qt::NoModifier, Qt::MouseButton button = Qt::LeftButton)
{
    return mouse(QEvent::MouseButtonPress, at, button, button, modifiers);
}

inline QMouseEvent dragTo(
    QPoint at, Qt::KeyboardModifiers modifiers = Qt::NoModifier, Qt::MouseButtons buttons = Qt::LeftButton)
{
    return mouse(QEvent::MouseMove, at, Qt::NoButton, buttons, modifiers);
}

inline QMouseEvent hover(QPoint at, Qt::KeyboardModifiers modifiers = Qt::NoModifier)
{
    return mouse(QEvent::MouseMove, at, Qt::NoButton, Qt::NoButton, modifiers);
}

inline QMouseEvent release(
    QPoint at, Qt::KeyboardModifiers modifiers = Qt::NoModifier, Qt::MouseButton button = Qt::LeftButton)
{
    return mouse(QEvent::MouseButtonRelease, at, button, Qt::NoButton, modifiers);
}

inline QWheelEvent wheel(QPoint at, QPoint angleDelta, Qt::KeyboardModifiers modifiers = Qt::NoModifier)
{
    return QWheelEvent(
        QPointF(at), QPointF(at), QPoint(), angleDelta, Qt::NoButton, modifiers, Qt::NoScrollPhase, false);
}

// A trace of ticks [0, 10,000] (1 µs each) zoomed to [1,000, 2,000], its
// times shown in ticks, with an undo stack of its own.
struct TimelineTrace {
    TimelineTrace()
    {
        trace->impl()->effectiveSettings().general().setTimeMode(TimeMode::Ticks);
        trace->impl()->setZoom(1'000.0, 2'000.0);
    }

    TimeRange zoom() const { return trace->impl()->zoom(); }

    tracetest::TraceWorld world;
    QUndoStack stack;
    std::shared_ptr<TraceDb> trace = world.open(tracetest::cannedContext(1e-6, 0.0, 10'000.0), &stack);
};

} // namespace timelinetest
