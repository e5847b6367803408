#include "settings/CollectiveAppearance.h"

#include "utils/QtVariantConversion.h"

namespace {

const QString brushKey = QStringLiteral("brush");
const QString includedPenKey = QStringLiteral("includedPen");
const QString excludedPenKey = QStringLiteral("excludedPen");
const QString circlePenKey = QStringLiteral("circlePen");

} // namespace

QPen CollectiveAppearance::defaultPen()
{
    return QPen(QBrush(Qt::black), 1.0, Qt::SolidLine, Qt::SquareCap, Qt::BevelJoin);
}

QPen CollectiveAppearance::defaultExcludedPen()
{
    QPen pen = defaultPen();
    pen.setStyle(Qt::DotLine);
    return pen;
}

QVariantHash CollectiveAppearance::toVariantHash() const
{
    return {
        { brushKey, brush },
        { includedPenKey, includedPen },
        { excludedPenKey, excludedPen },
        { circlePenKey, circlePen },
    };
}

CollectiveAppearance CollectiveAppearance::fromVariantHash(const QVariantHash& hash, const CollectiveAppearance& start)
{
    CollectiveAppearance appearance = start;
    appearance.brush = utils::fromVariantOr(hash.value(brushKey), appearance.brush);
    appearance.includedPen = utils::fromVariantOr(hash.value(includedPenKey), appearance.includedPen);
    appearance.excludedPen = utils::fromVariantOr(hash.value(excludedPenKey), appearance.excludedPen);
    appearance.circlePen = utils::fromVariantOr(hash.value(circlePenKey), appearance.circlePen);
    return appearance;
}
