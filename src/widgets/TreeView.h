#pragma once

#include <QModelIndex>
#include <QTreeView>

// The program's tree view: expanding or collapsing an item with Control
// held expands or collapses its whole subtree.
class TreeView : public QTreeView {
    Q_OBJECT

public:
    explicit TreeView(QWidget* parent = nullptr);
    ~TreeView() override;

    // Collapses the descendants of index, depth levels deep (-1: all).
    void collapseDescendants(const QModelIndex& index, int depth);

public slots:
    // For an item whose own state has just changed: with Control held, its
    // subtree follows; without, nothing happens.
    void setExpandedSlot(QModelIndex index, bool expanded);
};
