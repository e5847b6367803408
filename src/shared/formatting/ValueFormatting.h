#pragma once

#include "shared/formatting/DateOrigin.h"
#include "shared/formatting/UnitPrefix.h"

#include <QDateTime>
#include <QString>

#include <optional>

// The texts that axes, tool tips and information panes show for numbers,
// durations and points in time. Every text uses "." as decimal point and ","
// as thousands separator whatever the locale; month names are English.
// Infinite and not-a-number values print in the general format.

// How time values are shown.
// Named apart from the settings' TimeMode so that code can use both.
enum ValueTimeMode : int {
    TimeModeTicks = 0, // raw clock ticks, a plain number
    TimeModeSeconds = 1,
    TimeModeDate = 2,
};

// The roundest value near [a, b]: 0 when a is 0, the end of a range that
// holds 0, else a multiple of 2.5, 5 or 10 times a power of ten (or of two).
double niceValueInRange(bool binary, double a, double b);

// value in the prefix's unit with its precision, followed by " " and the
// unit (with the prefix's symbol in front when withSymbol is set).
QString formatWithPrefix(const UnitPrefix& prefix, const QString& unit, bool withSymbol, bool stripZeros,
    bool groupThousandsOn, double value);
QString formatWithAutoPrefix(const QString& unit, bool binary, bool withSymbol, bool stripZeros, int smallestExponent,
    int largestExponent, bool groupThousandsOn, double value);
QString formatWithUnitPrefixInRange(const QString& unit, bool binary, int precision, bool withSymbol, bool stripZeros,
    int smallestExponent, int largestExponent, bool groupThousandsOn, double value);
// Never a prefix; trailing zeros stripped, thousands grouped.
QString formatNumber(int precision, const QString& unit, double value);
QString formatSeconds(const UnitPrefix& prefix, bool stripZeros, double value);

// "-1234567.25" -> "-1,234,567.25"
QString groupThousands(const QString& number);
// Drops "0" and "." from the end, back to the last decimal point.
QString stripTrailingZeros(const QString& number, const QString& decimalPoint);

// A time value in seconds; an empty text for an unknown mode.
QString formatValue(int timeMode, DateOrigin origin, bool stripZeros, double value);
// A duration in the units of timeUnitMask ("1 hours 2 min 5 s").
QString formatValueSpan(int timeMode, int timeUnitMask, double span);
// "start - end (span)", a and b in either order.
QString formatValueRange(int timeMode, int timeUnitMask, DateOrigin origin, double a, double b);
// ISO 8601 local date and time with milliseconds.
QString formatIsoDateTime(double secondsSinceEpoch);

// The local date and time of secondsSinceEpoch in a pattern: YYYY year, MMMM
// English month name, MM month, dd day, hh hour (00-23), mm minutes, ss
// seconds, zzz milliseconds, zzzzzz microseconds; other characters are
// copied. The general format of the seconds outside the date range.
QString formatDateTimePattern(const QString& pattern, double secondsSinceEpoch);

// The local date and time of the millisecond at or before the given time;
// nothing when it is not a number or lies outside the date range.
std::optional<QDateTime> localDateTimeAt(double secondsSinceEpoch);
