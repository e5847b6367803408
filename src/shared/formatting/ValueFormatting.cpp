#include "shared/formatting/ValueFormatting.h"

#include "shared/formatting/TimeUnit.h"

#include <QLocale>
#include <QStringList>

#include <algorithm>
#include <cmath>
#include <limits>

namespace {

constexpr double log10Of2 = 0.30103;
// Magnitudes at or below this print as 0.
constexpr double tiny = 1e-12;
// qint64 holds every double in [-2^63, 2^63).
constexpr double int64End = 9223372036854775808.0;
// More decimals than a double has digits only add zeros; the cap keeps a
// caller's absurd precision from building a huge text.
constexpr int maximumDecimals = 64;

QString general(double value)
{
    return QString::number(value, 'g', 6);
}

UnitPrefix neutralPrefix(int precision)
{
    UnitPrefix prefix = unitPrefixForValue(false, 0, 0, 0.0);
    prefix.precision = precision;
    return prefix;
}

bool outsideTable(const UnitPrefix& prefix, double magnitudeLog)
{
    if (prefix.binary)
        return magnitudeLog < -40.0 || magnitudeLog > 80.0;
    return magnitudeLog < -12.0 || magnitudeLog > 24.0;
}

} // namespace

double niceValueInRange(bool binary, double a, double b)
{
    if (a <= 0.0 && 0.0 <= b)
        return a == 0.0 ? 0.0 : b;
    if (a + std::numeric_limits<double>::epsilon() >= b)
        return b;
    const double width = b - a;
    const double c = binary ? std::pow(2.0, std::floor(std::log10(width) / log10Of2))
                            : std::pow(10.0, std::floor(std::log10(width)));
    const double r = width / c;
    double e = 0.0;
    if (r < 2.5)
        e = 2.5;
    else if (r < 5.0)
        e = 5.0;
    else if (r < 10.0)
        e = 10.0;
    else
        return b; // also not-a-number ratios of infinite ranges
    const double u = e * c;
    const double f = std::fmod(a, u);
    return a - f + u <= b ? a - f + u : a - f;
}

QString formatWithPrefix(const UnitPrefix& prefix, const QString& unit, bool withSymbol, bool stripZeros,
    bool groupThousandsOn, double value)
{
    if (!std::isfinite(value))
        return general(value);
    const double magnitude = std::fabs(value);
    const double magnitudeLog = prefix.binary ? std::log2(magnitude) : std::log10(magnitude);
    const int p = prefix.precision;
    if (p > 10 || outsideTable(prefix, magnitudeLog)) {
        if (magnitude > tiny)
            return general(value);
        value = 0.0;
    }
    bool small = false;
    if (p != -1)
        small = std::fabs(value * prefix.factor * std::pow(10.0, p)) < 2.0;
    if (unit == QLatin1String("%") && (!prefix.symbol.isEmpty() || small) && value != 0.0 && value != 1.0)
        return QString::number(value, 'e', 2) + QLatin1Char(' ') + unit;

    QString text = QString::number(value * prefix.factor, 'f', p < 0 ? 6 : std::min(p, maximumDecimals));
    if (stripZeros)
        text = stripTrailingZeros(text, QStringLiteral("."));
    if (groupThousandsOn)
        text = groupThousands(text);
    const QString unitText = withSymbol ? prefix.symbol + unit : unit;
    if (!unitText.isEmpty())
        text += QLatin1Char(' ') + unitText;
    return text;
}

QString formatWithAutoPrefix(const QString& unit, bool binary, bool withSymbol, bool stripZeros, int smallestExponent,
    int largestExponent, bool groupThousandsOn, double value)
{
    return formatWithUnitPrefixInRange(
        unit, binary, -1, withSymbol, stripZeros, smallestExponent, largestExponent, groupThousandsOn, value);
}

QString formatWithUnitPrefixInRange(const QString& unit, bool binary, int precision, bool withSymbol, bool stripZeros,
    int smallestExponent, int largestExponent, bool groupThousandsOn, double value)
{
    UnitPrefix prefix = unitPrefixForValue(binary, smallestExponent, largestExponent, value);
    prefix.precision = precision;
    return formatWithPrefix(prefix, unit, withSymbol, stripZeros, groupThousandsOn, value);
}

QString formatNumber(int precision, const QString& unit, double value)
{
    return formatWithPrefix(neutralPrefix(precision), unit, false, true, true, value);
}

QString formatSeconds(const UnitPrefix& prefix, bool stripZeros, double value)
{
    return formatWithPrefix(prefix, QStringLiteral("s"), true, stripZeros, true, value);
}

QString groupThousands(const QString& number)
{
    const QStringList pieces = number.split(QLatin1Char('.'), Qt::SkipEmptyParts);
    if (pieces.isEmpty())
        return number;
    QString head = pieces.first();
    const bool negative = head.startsWith(QLatin1Char('-'));
    if (negative)
        head.remove(0, 1);
    QString grouped;
    while (head.size() > 3) {
        grouped.prepend(QLatin1Char(',') + head.right(3));
        head.chop(3);
    }
    grouped.prepend(head);
    if (negative)
        grouped.prepend(QLatin1Char('-'));
    if (pieces.size() == 2)
        grouped += QLatin1Char('.') + pieces.last();
    return grouped;
}

QString stripTrailingZeros(const QString& number, const QString& decimalPoint)
{
    const qsizetype point = number.lastIndexOf(decimalPoint);
    if (point < 0)
        return number;
    qsizetype end = number.size();
    while (end > point && (number.at(end - 1) == QLatin1Char('0') || number.at(end - 1) == QLatin1Char('.')))
        --end;
    return number.left(end);
}

std::optional<QDateTime> localDateTimeAt(double secondsSinceEpoch)
{
    const double milliseconds = std::floor(secondsSinceEpoch * 1000.0);
    if (!(milliseconds >= -int64End && milliseconds < int64End))
        return std::nullopt;
    QDateTime dateTime = QDateTime::fromMSecsSinceEpoch(qint64(milliseconds));
    if (!dateTime.isValid())
        return std::nullopt;
    return dateTime;
}

QString formatValue(int timeMode, DateOrigin origin, bool stripZeros, double value)
{
    switch (timeMode) {
    case TimeModeTicks:
        return formatNumber(-1, QString(), value);
    case TimeModeDate:
        if (origin.showDate) {
            const std::optional<QDateTime> dateTime = localDateTimeAt(value + origin.epochSeconds);
            return dateTime ? dateTime->toString(Qt::RFC2822Date) : general(value);
        }
        [[fallthrough]];
    case TimeModeSeconds:
        return formatSeconds(UnitPrefix::forValue(false, -24, 0, value), stripZeros, value);
    default:
        return QString();
    }
}

QString formatValueSpan(int timeMode, int timeUnitMask, double span)
{
    if (timeMode == TimeModeTicks)
        return formatNumber(-1, QString(), span);
    const QList<TimeUnit> units = timeUnitsFromMask(timeUnitMask);
    if (units.isEmpty()) {
        return formatWithUnitPrefixInRange(QStringLiteral("s"), false, 2, true, true, std::numeric_limits<int>::min(),
            std::numeric_limits<int>::max(), true, span);
    }
    if (span == 0.0)
        return QStringLiteral("0 ") + units.first().label;

    // The span in whole nanoseconds, counted in the smallest unit.
    double count = std::round(span * 1e9) * (1e-9 / units.first().factor);
    if (!std::isfinite(count))
        return general(span);
    QString text;
    for (qsizetype i = 0; i < units.size(); ++i) {
        const double ratio
            = i + 1 < units.size() ? units[i + 1].factor / units[i].factor : std::numeric_limits<double>::max();
        double rest = std::fmod(count, ratio);
        // A span under half of the next unit keeps its fraction.
        if (i != 0 || std::round(count / ratio) > 0.0)
            rest = std::round(rest);
        if (rest != 0.0) {
            const QString restText = general(rest);
            if (restText == general(ratio)) {
                // Rounds up to a whole next unit.
                count /= ratio;
                continue;
            }
            text = text.isEmpty() ? QStringLiteral("%1 %2").arg(restText, units[i].label)
                                  : QStringLiteral("%1 %2 %3").arg(restText, units[i].label, text);
        }
        count = (count - std::fmod(count, ratio)) / ratio;
    }
    return text;
}

QString formatValueRange(int timeMode, int timeUnitMask, DateOrigin origin, double a, double b)
{
    const double lo = std::min(a, b);
    const double hi = std::max(a, b);
    QString start;
    QString end;
    QString span;
    switch (timeMode) {
    case TimeModeTicks: {
        const auto number
            = [](double v) { return formatWithPrefix(neutralPrefix(-1), QString(), false, true, true, v); };
        start = number(lo);
        end = number(hi);
        span = number(hi - lo);
        break;
    }
    case TimeModeSeconds: {
        const auto seconds = [](double v) { return formatSeconds(UnitPrefix::forValue(false, -24, 0, v), true, v); };
        start = seconds(lo);
        end = seconds(hi);
        span = seconds(hi - lo);
        break;
    }
    case TimeModeDate:
        start = formatValue(TimeModeDate, origin, true, lo);
        end = formatValue(TimeModeDate, origin, true, hi);
        span = formatValueSpan(TimeModeDate, timeUnitMask, hi - lo);
        break;
    default:
        return QString();
    }
    return QStringLiteral("%1 - %2 (%3)").arg(start, end, span);
}

QString formatIsoDateTime(double secondsSinceEpoch)
{
    std::optional<QDateTime> dateTime = localDateTimeAt(secondsSinceEpoch);
    if (!dateTime && secondsSinceEpoch >= -int64End && secondsSinceEpoch < int64End) {
        const QDateTime wholeSeconds = QDateTime::fromSecsSinceEpoch(qint64(secondsSinceEpoch));
        if (wholeSeconds.isValid())
            dateTime = wholeSeconds;
    }
    return dateTime ? dateTime->toString(Qt::ISODateWithMs) : general(secondsSinceEpoch);
}

QString formatDateTimePattern(const QString& pattern, double secondsSinceEpoch)
{
    const std::optional<QDateTime> dateTime = localDateTimeAt(secondsSinceEpoch);
    if (!dateTime)
        return general(secondsSinceEpoch);
    const QDate date = dateTime->date();
    const QTime time = dateTime->time();
    // The microseconds below the millisecond that localDateTimeAt rounded to.
    const double belowMillisecond = secondsSinceEpoch * 1000.0 - std::floor(secondsSinceEpoch * 1000.0);
    const int microseconds = time.msec() * 1000 + std::clamp(int(belowMillisecond * 1000.0), 0, 999);
    const auto digits
        = [](int value, int width) { return QStringLiteral("%1").arg(value, width, 10, QLatin1Char('0')); };
    const struct {
        QLatin1String token;
        QString text;
    } fields[] = {
        // Longer tokens first, so that "zzzzzz" is not read as "zzz" twice.
        { QLatin1String("YYYY"), digits(date.year(), 4) },
        { QLatin1String("MMMM"), QLocale::c().monthName(date.month()) },
        { QLatin1String("zzzzzz"), digits(microseconds, 6) },
        { QLatin1String("zzz"), digits(time.msec(), 3) },
        { QLatin1String("MM"), digits(date.month(), 2) },
        { QLatin1String("dd"), digits(date.day(), 2) },
        { QLatin1String("hh"), digits(time.hour(), 2) },
        { QLatin1String("mm"), digits(time.minute(), 2) },
        { QLatin1String("ss"), digits(time.second(), 2) },
    };
    QString text;
    qsizetype i = 0;
    while (i < pattern.size()) {
        const QStringView rest = QStringView(pattern).mid(i);
        const auto field = std::find_if(
            std::begin(fields), std::end(fields), [&rest](const auto& f) { return rest.startsWith(f.token); });
        if (field == std::end(fields)) {
            text += pattern.at(i++);
            continue;
        }
        text += field->text;
        i += field->token.size();
    }
    return text;
}
