#pragma once

#include <QColor>
#include <QPen>
#include <QVariantHash>

// How one counter is drawn: its line colours and the pen of its total
// average. A default-constructed one holds the built-in defaults.
struct CounterAppearance {
    QColor base { 255, 225, 80 };
    QColor minimumLine { 25, 95, 180 };
    QColor averageLine { 200, 70, 0 };
    QColor maximumLine { 160, 40, 50 };
    QColor sumLine { 40, 80, 50 };
    QPen totalAverageLine = defaultTotalAverageLine();

    static QPen defaultTotalAverageLine();

    // The six members under "base", "minimumLine", "averageLine",
    // "maximumLine", "sumLine" and "totalAverageLine".
    QVariantHash toVariantHash() const;
    // Starts from start and takes over each member present in the hash; a
    // value that does not convert keeps the start's.
    static CounterAppearance fromVariantHash(const QVariantHash& hash, const CounterAppearance& start);

    bool operator==(const CounterAppearance& other) const = default;
};
