#include "widgets/TreeView.h"

#include <QAbstractItemModel>
#include <QGuiApplication>

#include <vector>

TreeView::TreeView(QWidget* parent)
    : QTreeView(parent)
{
    connect(this, &QTreeView::expanded, this, [this](const QModelIndex& index) { setExpandedSlot(index, true); });
    connect(this, &QTreeView::collapsed, this, [this](const QModelIndex& index) { setExpandedSlot(index, false); });
}

TreeView::~TreeView() = default;

void TreeView::setExpandedSlot(QModelIndex index, bool expanded)
{
    if (!index.isValid() || !QGuiApplication::keyboardModifiers().testFlag(Qt::ControlModifier))
        return;
    if (expanded) {
        expandRecursively(index, -1);
    } else {
        collapse(index);
        collapseDescendants(index, -1);
    }
}

void TreeView::collapseDescendants(const QModelIndex& index, int depth)
{
    const QAbstractItemModel* model = index.model();
    if (!model)
        return;
    // A list of its own instead of recursion, depth first as the view
    // shows the rows; the row count is read again before every row, so
    // rows a model adds meanwhile are visited too.
    struct Level {
        QModelIndex parent;
        int depth;
        int row;
    };
    std::vector<Level> levels { { index, depth, 0 } };
    while (!levels.empty()) {
        Level& level = levels.back();
        if (level.row >= model->rowCount(level.parent)) {
            levels.pop_back();
            continue;
        }
        const QModelIndex child = model->index(level.row++, 0, level.parent);
        collapse(child);
        if (level.depth != 1)
            levels.push_back({ child, level.depth - 1, 0 });
    }
}
