#include "widgets/OverlayWidget.h"

#include <QEvent>
#include <QResizeEvent>

OverlayWidget::OverlayWidget(QWidget* parent)
    : QWidget(parent)
    , m_watcher(this)
{
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setWindowFlags(windowFlags() | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint | Qt::BypassWindowManagerHint);
    if (parent)
        parent->installEventFilter(&m_watcher);
}

OverlayWidget::ResizeAndMoveWatcher::ResizeAndMoveWatcher(OverlayWidget* overlay)
    : QObject(overlay)
    , m_overlay(overlay)
{
}

bool OverlayWidget::ResizeAndMoveWatcher::eventFilter(QObject* watched, QEvent* event)
{
    if (!m_overlay || watched != m_overlay->parent())
        return false;
    switch (event->type()) {
    case QEvent::Resize:
        m_overlay->resize(static_cast<QResizeEvent*>(event)->size());
        break;
    case QEvent::Move:
        m_overlay->move(0, 0);
        break;
    case QEvent::ChildAdded:
        m_overlay->raise();
        break;
    default:
        break;
    }
    return false;
}
