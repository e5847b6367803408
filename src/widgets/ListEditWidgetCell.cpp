#include "widgets/ListEditWidgetCell.h"

#include <QHBoxLayout>

ListEditWidgetCell::ListEditWidgetCell(QWidget* widget, QWidget* parent)
    : QWidget(parent)
    , m_widget(widget)
{
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    setContentsMargins(0, 0, 0, 0);
    layout->addWidget(widget, 0, Qt::AlignCenter);
    setFocusProxy(widget);
}
