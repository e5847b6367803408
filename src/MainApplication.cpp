#include "MainApplication.h"

#include <QWheelEvent>

MainApplication::MainApplication(int& argc, char** argv)
    : QApplication(argc, argv)
{
}

bool MainApplication::notify(QObject* receiver, QEvent* event)
{
    if (!m_inShiftedWheel && event->type() == QEvent::Wheel) {
        auto* wheel = static_cast<QWheelEvent*>(event);
        if (wheel->modifiers().testFlag(Qt::ShiftModifier)) {
            // The deltas of an event cannot be changed in place: deliver a
            // copy with the axes exchanged and hand its verdict back.
            QWheelEvent sideways(wheel->position(), wheel->globalPosition(), wheel->pixelDelta().transposed(),
                wheel->angleDelta().transposed(), wheel->buttons(), wheel->modifiers(), wheel->phase(),
                wheel->inverted(), wheel->source(), wheel->pointingDevice());
            sideways.setTimestamp(wheel->timestamp());
            sideways.setAccepted(wheel->isAccepted());
            m_inShiftedWheel = true;
            const bool result = QApplication::notify(receiver, &sideways);
            m_inShiftedWheel = false;
            wheel->setAccepted(sideways.isAccepted());
            return result;
        }
    }
    return QApplication::notify(receiver, event);
}
