#include "StartScreenshot.h"

#include <QApplication>
#include <QEvent>
#include <QPixmap>
#include <QPointer>
#include <QTimer>
#include <QWidget>
#include <QWindow>

StartScreenshot::StartScreenshot(QObject* parent)
    : QObject(parent)
    , m_path(qEnvironmentVariable(environmentVariable))
{
    if (!m_path.isEmpty())
        qApp->installEventFilter(this);
}

bool StartScreenshot::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() != QEvent::Expose)
        return false;
    auto* window = qobject_cast<QWindow*>(watched);
    if (!window || !window->isExposed())
        return false;
    for (QWidget* widget : QApplication::topLevelWidgets()) {
        if (widget->windowHandle() != window || !widget->isVisible())
            continue;
        qApp->removeEventFilter(this);
        // After the expose has been painted.
        QTimer::singleShot(0, this, [this, target = QPointer<QWidget>(widget)] {
            if (target && !target->grab().save(m_path, "PNG"))
                qWarning("The start screenshot could not be saved to %s", qPrintable(m_path));
        });
        break;
    }
    return false;
}
