#pragma once

#include <QString>
#include <QVariantHash>

// The bounds a stored display layout must keep before a view builds
// splitters and displays from it. The layout comes from a settings file
// that may have been written elsewhere, so beyond the checks of its types
// and splitter states its shape is bounded: how deep a tree nests, how many
// panes one splitter has and how many displays the whole layout opens. A
// timeline container's own layout is a tree of its own and holds no
// container.
class DisplayLayoutStateLimits {
public:
    static constexpr int maxDepth = 8;
    static constexpr int maxChildren = 64;
    static constexpr int maxDisplays = 256;

    // Empty when the layout can be built; else what is wrong with it.
    static QString problem(const QVariantHash& root);

private:
    QString item(const QVariantHash& item, int depth, bool insideContainer);

    int m_displays = 0;
};
