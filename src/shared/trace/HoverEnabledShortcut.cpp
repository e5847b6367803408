#include "shared/trace/HoverEnabledShortcut.h"

#include <QEvent>

HoverEnabledShortcut::HoverEnabledShortcut(const QKeySequence& key, QWidget* owner)
    : QShortcut(key, owner, nullptr, nullptr, Qt::WindowShortcut)
{
}

bool HoverEnabledShortcut::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() == QEvent::Enter)
        setEnabled(true);
    else if (event->type() == QEvent::Leave)
        setEnabled(false);
    return QShortcut::eventFilter(watched, event);
}
