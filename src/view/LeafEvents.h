#pragma once

#include <QEvent>

// Input that a display leaves unhandled and that must stop at the leaf's
// content widget: passed on, it would reach the leaf's drag handles. Layout,
// paint and resize events of the content widget are never held back.
inline bool isStoppedAtLeafContent(QEvent::Type type, bool passesKeyPresses)
{
    switch (type) {
    case QEvent::MouseMove:
    case QEvent::MouseButtonRelease:
    case QEvent::MouseButtonDblClick:
    case QEvent::Wheel:
    case QEvent::KeyRelease:
    case QEvent::ContextMenu:
    case QEvent::TabletMove:
    case QEvent::TabletPress:
    case QEvent::TabletRelease:
        return true;
    case QEvent::KeyPress:
        return !passesKeyPresses;
    default:
        return false;
    }
}
