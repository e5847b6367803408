#include "widgets/base/GroupBox.h"

#include <QApplication>
#include <QFontMetrics>
#include <QPainter>
#include <QPolygon>
#include <QStyleOptionGroupBox>

GroupBox::GroupBox(QWidget* parent)
    : QGroupBox(parent)
{
    setCheckable(true);
}

GroupBox::GroupBox(const QString& title, QWidget* parent)
    : QGroupBox(title, parent)
{
    setCheckable(true);
    connect(this, &QGroupBox::toggled, this, &GroupBox::setCollapse);
}

void GroupBox::setCollapse(bool expanded)
{
    const QList<QWidget*> children = findChildren<QWidget*>(QString(), Qt::FindDirectChildrenOnly);
    if (!expanded) {
        for (QWidget* child : children) {
            m_hiddenBeforeCollapse.insert(child, child->isHidden());
            child->hide();
        }
        const int line = QFontMetrics(QApplication::font()).height();
        setMinimumHeight(line);
        setMaximumHeight(line);
        return;
    }
    for (QWidget* child : children) {
        const auto remembered = m_hiddenBeforeCollapse.constFind(child);
        child->setHidden(remembered != m_hiddenBeforeCollapse.cend() && remembered.value());
    }
    setMinimumHeight(0);
    setMaximumHeight(QWIDGETSIZE_MAX);
}

void GroupBox::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    QStyleOptionGroupBox option;
    initStyleOption(&option);
    style()->drawComplexControl(QStyle::CC_GroupBox, &option, &painter, this);

    const QRect box = style()->subControlRect(QStyle::CC_GroupBox, &option, QStyle::SC_GroupBoxCheckBox, this);
    painter.eraseRect(box);
    const int cx = (box.left() + box.right()) / 2;
    const int cy = (box.top() + box.bottom()) / 2;
    const QPolygon triangle = isChecked()
        ? QPolygon({ QPoint(cx - 4, cy - 2), QPoint(cx + 4, cy - 2), QPoint(cx, cy + 2) })
        : QPolygon({ QPoint(cx - 2, cy - 4), QPoint(cx - 2, cy + 4), QPoint(cx + 2, cy) });
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setBrush(QBrush(Qt::black, Qt::SolidPattern));
    painter.drawPolygon(triangle, Qt::OddEvenFill);
}
