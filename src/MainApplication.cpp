#include "MainApplication.h"

#include <QWheelEvent>

namespace {

// The deltas of a wheel event have no setters; a derived class may name the
// protected members, and the member pointers apply to any wheel event.
struct WheelAxes : QWheelEvent {
    static void exchange(QWheelEvent& event)
    {
        QPoint QWheelEvent::*const pixelDelta = &WheelAxes::m_pixelDelta;
        QPoint QWheelEvent::*const angleDelta = &WheelAxes::m_angleDelta;
        event.*pixelDelta = (event.*pixelDelta).transposed();
        event.*angleDelta = (event.*angleDelta).transposed();
    }
};

} // namespace

MainApplication::MainApplication(int& argc, char** argv)
    : QApplication(argc, argv)
{
}

bool MainApplication::notify(QObject* receiver, QEvent* event)
{
    if (!m_inShiftedWheel && event->type() == QEvent::Wheel) {
        auto* wheel = static_cast<QWheelEvent*>(event);
        if (wheel->modifiers().testFlag(Qt::ShiftModifier)) {
            // Exchanged in the event itself: a copy would not be spontaneous,
            // and the toolkit propagates only spontaneous wheel events to
            // the parents of a widget that ignores them.
            WheelAxes::exchange(*wheel);
            m_inShiftedWheel = true;
            const bool result = QApplication::notify(receiver, event);
            m_inShiftedWheel = false;
            return result;
        }
    }
    return QApplication::notify(receiver, event);
}
