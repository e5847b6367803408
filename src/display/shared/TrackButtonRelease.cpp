#include "display/shared/TrackButtonRelease.h"

#include <QMouseEvent>

bool TrackButtonRelease::eventFilter(QObject* watched, QEvent* event)
{
    if (watched && (event->type() == QEvent::MouseButtonPress || event->type() == QEvent::MouseButtonRelease)) {
        const auto* mouse = static_cast<const QMouseEvent*>(event);
        m_middleButton = mouse->buttons().testFlag(Qt::MiddleButton) || mouse->button() == Qt::MiddleButton;
    }
    return QObject::eventFilter(watched, event);
}
