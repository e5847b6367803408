#include "display/LegendDisplay/ColorBoxIconDelegate.h"

#include "settings/GeneralSettings.h"
#include "widgets/ColorSwatch.h"

#include <QBrush>
#include <QFontMetrics>
#include <QPainter>
#include <QPixmap>

ColorBoxIconDelegate::ColorBoxIconDelegate(int colorRole, GeneralSettings* general, QObject* parent)
    : QStyledItemDelegate(parent)
    , m_colorRole(colorRole)
    , m_general(general)
{
}

void ColorBoxIconDelegate::initStyleOption(QStyleOptionViewItem* option, const QModelIndex& index) const
{
    QStyledItemDelegate::initStyleOption(option, index);
    const int side = QFontMetrics(option->font).height();
    if (side < 1)
        return;
    const QVariant value = index.data(m_colorRole);
    if (!value.isValid() || !value.canConvert<QBrush>())
        return;
    QPixmap box(side, side);
    box.fill(Qt::transparent);
    {
        QPainter painter(&box);
        drawColorSwatch(&painter, value.value<QBrush>(), QSize(side, side), m_general && m_general->useGradient());
    }
    option->icon = QIcon(box);
    option->decorationSize = QSize(side, side);
    option->features |= QStyleOptionViewItem::HasDecoration;
}
