#include "view/DisplayLayoutStateLimits.h"

#include "settings/DisplayLayoutStateCheck.h"

#include <QVariantList>

QString DisplayLayoutStateLimits::problem(const QVariantHash& root)
{
    if (QString why = DisplayLayoutStateCheck::problem(root); !why.isEmpty())
        return why;
    return DisplayLayoutStateLimits().item(root, 1, false);
}

QString DisplayLayoutStateLimits::item(const QVariantHash& item, int depth, bool insideContainer)
{
    if (depth > maxDepth)
        return QStringLiteral("it nests deeper than %1 levels").arg(maxDepth);
    if (item.value(QStringLiteral("isLeaf")).toBool()) {
        if (item.contains(QStringLiteral("displayClassName")) && ++m_displays > maxDisplays)
            return QStringLiteral("it opens more than %1 displays").arg(maxDisplays);
        const auto container = item.constFind(QStringLiteral("timelineContainerState"));
        if (container == item.constEnd())
            return {};
        if (insideContainer)
            return QStringLiteral("a timeline container holds another one");
        const QVariantHash layout = container->toHash().value(QStringLiteral("layoutData")).toHash();
        return layout.isEmpty() ? QString() : this->item(layout, 1, true);
    }
    const QVariantList children = item.value(QStringLiteral("children")).toList();
    if (children.size() > maxChildren)
        return QStringLiteral("a splitter holds more than %1 panes").arg(maxChildren);
    for (const QVariant& child : children) {
        if (QString why = this->item(child.toHash(), depth + 1, insideContainer); !why.isEmpty())
            return why;
    }
    return {};
}
