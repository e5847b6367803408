#pragma once

#include <QString>
#include <QVariantHash>

// Checks a stored display arrangement (the variant-hash form of a display
// layout tree) before a view rebuilds its splitters and displays from it.
// The arrangement comes from a settings file: the check bounds its depth
// and size, wants every key the view reads in the type it reads, and wants
// every splitter state whole, so that a damaged or hostile arrangement is
// refused as one instead of being half applied.
class DisplayLayoutStateCheck {
public:
    // A trace view nests a few splitters, the timeline container a few more.
    static constexpr int maxDepth = 16;
    static constexpr int maxItems = 1024;
    static constexpr qsizetype maxNameLength = 256;

    // Empty when the arrangement is usable; else what is wrong, for the log.
    static QString problem(const QVariantHash& root);

private:
    QString item(const QVariantHash& item, int depth);
    QString leaf(const QVariantHash& item, int depth);
    QString inner(const QVariantHash& item, int depth);

    int m_items = 0;
};
