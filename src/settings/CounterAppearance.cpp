#include "settings/CounterAppearance.h"

#include "utils/QtVariantConversion.h"

#include <array>

namespace {

using ColorMember = QColor CounterAppearance::*;

struct NamedColor {
    const char* key;
    ColorMember member;
};

constexpr std::array<NamedColor, 5> colors { {
    { "base", &CounterAppearance::base },
    { "minimumLine", &CounterAppearance::minimumLine },
    { "averageLine", &CounterAppearance::averageLine },
    { "maximumLine", &CounterAppearance::maximumLine },
    { "sumLine", &CounterAppearance::sumLine },
} };

const QString totalAverageKey = QStringLiteral("totalAverageLine");

} // namespace

QPen CounterAppearance::defaultTotalAverageLine()
{
    return QPen(QBrush(QColor(40, 120, 40)), 1.0, Qt::DashLine, Qt::SquareCap, Qt::BevelJoin);
}

QVariantHash CounterAppearance::toVariantHash() const
{
    QVariantHash hash;
    for (const NamedColor& color : colors)
        hash.insert(QString::fromLatin1(color.key), this->*color.member);
    hash.insert(totalAverageKey, totalAverageLine);
    return hash;
}

CounterAppearance CounterAppearance::fromVariantHash(const QVariantHash& hash, const CounterAppearance& start)
{
    CounterAppearance appearance = start;
    for (const NamedColor& color : colors) {
        QColor& member = appearance.*color.member;
        member = utils::fromVariantOr(hash.value(QString::fromLatin1(color.key)), member);
    }
    appearance.totalAverageLine = utils::fromVariantOr(hash.value(totalAverageKey), appearance.totalAverageLine);
    return appearance;
}
