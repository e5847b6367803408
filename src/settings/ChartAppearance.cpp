#include "settings/ChartAppearance.h"

#include <QFontMetrics>

namespace {

QPen recoloured(QPen pen, const QColor& color)
{
    pen.setColor(color);
    return pen;
}

} // namespace

QPen lightGreyAxisPen(const ChartAppearance& appearance)
{
    return recoloured(appearance.axisPen, QColor(150, 150, 150));
}

QPen greyAxisPen(const ChartAppearance& appearance)
{
    return recoloured(appearance.axisPen, QColor(128, 128, 128));
}

int fontHeight(const QFont& font)
{
    return 3 * QFontMetrics(font).height();
}
