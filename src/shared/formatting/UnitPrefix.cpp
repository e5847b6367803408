#include "shared/formatting/UnitPrefix.h"

#include <QMap>

#include <algorithm>
#include <cmath>
#include <limits>

namespace {

UnitPrefix row(int exponent, const char* symbol, const char* name, bool binary)
{
    const double factor = binary ? std::ldexp(1.0, -exponent) : 1.0 / std::pow(10.0, exponent);
    return UnitPrefix { exponent, factor, QString::fromUtf8(symbol), QString::fromUtf8(name), binary, -1 };
}

QMap<int, UnitPrefix> table(std::initializer_list<UnitPrefix> rows)
{
    QMap<int, UnitPrefix> map;
    for (const UnitPrefix& prefix : rows)
        map.insert(prefix.exponent, prefix);
    return map;
}

const QMap<int, UnitPrefix>& decimalPrefixes()
{
    static const QMap<int, UnitPrefix> prefixes = table({
        row(24, "Y", "yotta", false),
        row(21, "Z", "zetta", false),
        row(18, "E", "exa", false),
        row(15, "P", "peta", false),
        row(12, "T", "tera", false),
        row(9, "G", "giga", false),
        row(6, "M", "mega", false),
        row(3, "k", "kilo", false),
        row(0, "", "", false),
        row(-3, "m", "milli", false),
        row(-6, "\u00b5", "micro", false),
        row(-9, "n", "nano", false),
        row(-12, "p", "pico", false),
    });
    return prefixes;
}

const QMap<int, UnitPrefix>& binaryPrefixes()
{
    static const QMap<int, UnitPrefix> prefixes = table({
        row(80, "Yi", "yobi", true),
        row(70, "Zi", "zebi", true),
        row(60, "Ei", "exibi", true),
        row(50, "Pi", "pebi", true),
        row(40, "Ti", "tebi", true),
        row(30, "Gi", "gibi", true),
        row(20, "Mi", "mebi", true),
        row(10, "Ki", "kibi", true),
        row(0, "", "", true),
    });
    return prefixes;
}

} // namespace

const UnitPrefix& unitPrefixForValue(bool binary, int smallestExponent, int largestExponent, double value)
{
    // Everything stays a double until it is clamped to the table, so that
    // infinite magnitudes never reach an int conversion. Not a number counts
    // as 0. Binary magnitudes use log2 itself: log10 / 0.30103 falls just
    // short of whole numbers, which put 1024 below "Ki" and 2^20 below "Mi".
    const double magnitude = std::fabs(value);
    double e = 0.0;
    if (value != 0.0 && !std::isnan(value))
        e = binary ? std::log2(magnitude) : std::log10(magnitude);
    double k = std::floor(e);
    k = std::max(k, double(smallestExponent));
    k = std::min(k, double(largestExponent));
    if (binary) {
        k = std::clamp(k, 0.0, 80.0);
        return binaryPrefixes().find(int(std::floor(k / 10.0)) * 10).value();
    }
    k = std::clamp(k, -12.0, 24.0);
    if (k == -1.0)
        k = 0.0;
    return decimalPrefixes().find(int(std::floor(k / 3.0)) * 3).value();
}

UnitPrefix UnitPrefix::forValue(bool binary, int smallestExponent, int largestExponent, double value)
{
    UnitPrefix prefix = unitPrefixForValue(binary, smallestExponent, largestExponent, value);
    prefix.precision = -1;
    return prefix;
}

UnitPrefix UnitPrefix::forRange(
    bool binary, int smallestExponent, int largestExponent, double first, double last, double step)
{
    if (first > last || !(step > 0.0))
        return UnitPrefix {};
    UnitPrefix prefix = forValue(binary, smallestExponent, largestExponent, (std::fabs(first) + std::fabs(last)) / 2.0);
    double s = step * prefix.factor;
    if (s <= std::numeric_limits<double>::epsilon()) {
        prefix.precision = 0;
        return prefix;
    }
    const double h = std::floor(std::log10(s));
    double precision = std::max(-h, 0.0);
    if (std::isfinite(s)) {
        // s is above the double epsilon, so this takes at most 16 rounds.
        while (s < 1.0)
            s *= 10.0;
        const double firstDecimal = std::floor((s - std::floor(s)) * 10.0);
        if (firstDecimal != 0.0)
            precision = std::max(1.0 - h, 0.0);
    }
    prefix.precision = int(precision);
    return prefix;
}
