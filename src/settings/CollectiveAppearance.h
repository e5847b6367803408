#pragma once

#include <QBrush>
#include <QPen>
#include <QVariantHash>

// How one collective operation type or one communicator is drawn: a fill
// and three pens. A default-constructed one is the built-in appearance of
// every collective without an entry of its own: black outlines, the second
// dotted, and a transparent fill.
struct CollectiveAppearance {
    QBrush brush { QColor(255, 255, 255, 0), Qt::SolidPattern };
    QPen includedPen = defaultPen();
    QPen excludedPen = defaultExcludedPen();
    QPen circlePen = defaultPen();

    // Black, width 1, solid, square cap, bevel join.
    static QPen defaultPen();
    static QPen defaultExcludedPen();

    // The four members under "brush", "includedPen", "excludedPen" and
    // "circlePen".
    QVariantHash toVariantHash() const;
    // Starts from start and takes over each member present in the hash; a
    // value that does not convert keeps the start's.
    static CollectiveAppearance fromVariantHash(const QVariantHash& hash, const CollectiveAppearance& start);

    bool operator==(const CollectiveAppearance& other) const = default;
};
