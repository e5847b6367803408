#include "shared/formatting/TimeUnit.h"

#include <array>

QList<TimeUnit> timeUnitsFromMask(int mask)
{
    static const std::array<TimeUnit, 8> units { {
        { 1e-9, QStringLiteral("ns") },
        { 1e-6, QStringLiteral("\u00b5s") },
        { 0.001, QStringLiteral("ms") },
        { 1.0, QStringLiteral("s") },
        { 60.0, QStringLiteral("min") },
        { 3600.0, QStringLiteral("hours") },
        { 86400.0, QStringLiteral("days") },
        { 604800.0, QStringLiteral("weeks") },
    } };
    QList<TimeUnit> selected;
    for (std::size_t bit = 0; bit < units.size(); ++bit) {
        if (mask & (1 << bit))
            selected.append(units[bit]);
    }
    return selected;
}
