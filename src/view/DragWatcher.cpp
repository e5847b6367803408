#include "view/DragWatcher.h"

#include <QApplication>
#include <QEvent>
#include <QWidget>

DragWatcher::DragWatcher(QObject* parent)
    : QObject(parent)
{
}

void DragWatcher::watch(QWidget* widget)
{
    m_watched.push_back(widget);
    widget->installEventFilter(this);
    updateCursors();
}

void DragWatcher::setEnabled(bool enabled)
{
    m_enabled = enabled;
    updateCursors();
}

void DragWatcher::updateCursors()
{
    for (const QPointer<QWidget>& widget : std::as_const(m_watched)) {
        if (widget)
            widget->setCursor(m_enabled ? Qt::OpenHandCursor : Qt::ArrowCursor);
    }
}

bool DragWatcher::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() == QEvent::MouseButtonPress)
        emit mousePressed();
    else if (event->type() == QEvent::MouseMove && m_enabled && QApplication::mouseButtons().testFlag(Qt::LeftButton))
        emit moveWithLeftButtonPressed();
    return QObject::eventFilter(watched, event);
}
