#pragma once

#include <QString>

// A unit prefix ("k", "Mi", ...) with the factor that expresses a value in
// it and the number of decimals to print. The decimal and the binary table
// are constant; the functions below return rows of them.
struct UnitPrefix {
    // Power of ten (decimal) or of two (binary) the prefix stands for.
    int exponent = 0;
    // 1 / 10^exponent, or 2^-exponent for binary rows.
    double factor = 1.0;
    QString symbol;
    QString name;
    bool binary = false;
    // Decimals to print; -1 = not fitted (six decimals).
    int precision = -1;

    // The row for value's magnitude, precision -1.
    static UnitPrefix forValue(bool binary, int smallestExponent, int largestExponent, double value);
    // The row for the middle of [first, last] with the decimals that tell
    // ticks step apart; the neutral row when first > last or step <= 0.
    static UnitPrefix forRange(
        bool binary, int smallestExponent, int largestExponent, double first, double last, double step);
};

// The table row for value's magnitude, the exponent clamped to the given
// bounds and to the table. Values from 0.1 to just under 1 get no prefix.
const UnitPrefix& unitPrefixForValue(bool binary, int smallestExponent, int largestExponent, double value);
