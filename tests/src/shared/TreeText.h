#pragma once

// The trees of a context as text, one line per node below the root,
// indented by depth, so that a test compares a whole tree with a table.

#include "query/context/ContextData.h"
#include "shared/IOTree.h"
#include "shared/LocationTree.h"

#include <QString>
#include <QStringList>

#include <algorithm>
#include <utility>
#include <vector>

namespace treetext {

// Depth-first over the children of root, each line made by line(node).
template <typename Node, typename Children, typename Line>
QString indented(const Node* root, Children childrenOf, Line line)
{
    QString text;
    std::vector<std::pair<const Node*, int>> pending;
    const auto push = [&](const Node* node, int depth) {
        const auto& children = childrenOf(*node);
        for (auto it = children.crbegin(); it != children.crend(); ++it)
            pending.emplace_back(it->get(), depth);
    };
    push(root, 0);
    while (!pending.empty()) {
        const auto [node, depth] = pending.back();
        pending.pop_back();
        text += QString(depth * 2, QLatin1Char(' ')) + line(*node) + QLatin1Char('\n');
        push(node, depth + 1);
    }
    return text;
}

} // namespace treetext

// "name [type]" per node; "(none)" for a null tree.
inline QString treeText(const LocationNodePointer& root, const ContextData& context)
{
    if (!root)
        return QStringLiteral("(none)");
    return treetext::indented(
        root.get(), [](const LocationNode& node) -> const auto& { return node.children; },
        [&](const LocationNode& node) {
            return node.data.name(context) + QStringLiteral(" [%1]").arg(node.data.type);
        });
}

// "name [type] ids" per node, the ids in ascending order.
inline QString treeText(const IOTree& root)
{
    return treetext::indented(
        &root, [](const IOTree& node) -> const auto& { return node.children; },
        [](const IOTree& node) {
            std::vector<std::int32_t> ids(node.ids.cbegin(), node.ids.cend());
            std::sort(ids.begin(), ids.end());
            QStringList numbers;
            for (const std::int32_t id : ids)
                numbers << QString::number(id);
            return node.name + QStringLiteral(" [%1] ").arg(node.type) + numbers.join(QLatin1Char(','));
        });
}
