#include "widgets/CustomAutoHideScrollBar.h"

CustomAutoHideScrollBar::CustomAutoHideScrollBar(QWidget* parent)
    : QScrollBar(Qt::Vertical, parent)
{
    setRange(0, 0);
}

void CustomAutoHideScrollBar::paintEvent(QPaintEvent* event)
{
    if (minimum() == maximum())
        return;
    QScrollBar::paintEvent(event);
}
