#pragma once

#include "view/DisplayLayoutItemPosition.h"

#include <QFrame>
#include <QList>
#include <QObject>
#include <QPoint>
#include <QPointer>
#include <QSplitter>
#include <QVariantHash>

#include <functional>
#include <memory>

class BaseSettings;
class DisplayLayoutBaseLeaf;
class DisplayLayoutDraggingWidget;
class TraceDb;
class DisplayPluginInterface;
class QHBoxLayout;

// One node of a display layout tree: an inner node holds a splitter whose
// panes show its children, a leaf node holds one leaf (a display with its
// decorations). The tree links are the item's own; its QObject parent is
// always null. An item owns its frame, its leaf and its children.
//
// Orientations are 0 (none yet), 1 (Qt::Horizontal, panes side by side) or
// 2 (Qt::Vertical, panes stacked); permitted orientations are 1, 2 or 3.
class DisplayLayoutItem : public QObject {
    Q_OBJECT

public:
    DisplayLayoutItem(DisplayLayoutItem* parentItem, BaseSettings* settings, unsigned permittedOrientations);
    ~DisplayLayoutItem() override;

    DisplayLayoutItem* parentItem() const { return m_parentItem; }
    // The item's frame: it holds the leaf's widget or the splitter.
    QFrame* widget() const { return m_frame; }
    DisplayLayoutBaseLeaf* leaf() const { return m_leaf; }
    bool isLeaf() const { return m_splitter.isNull(); }
    QSplitter* splitter() const { return m_splitter; }
    int childCount() const { return int(m_children.size()); }
    // No bounds check.
    DisplayLayoutItem* child(int index) const { return m_children.at(index); }
    int indexOf(const DisplayLayoutItem* item) const;
    BaseSettings* settings() const { return m_settings; }

    int orientation() const { return m_orientation; }
    // 0 is ignored.
    void setOrientation(int orientation);
    unsigned permittedOrientations() const { return m_permittedOrientations; }
    // Applies to the whole subtree; a restricted item whose orientation is
    // not permitted takes the permitted one.
    void setPermittedOrientations(unsigned permitted);
    // Of the item's pane in its parent's splitter: 0 keeps the pane's size
    // when the window grows.
    int stretchFactor() const { return m_stretchFactor; }
    void setStretchFactor(int factor) { m_stretchFactor = factor; }

    // Shows the leaf in the frame; the previous leaf is taken out, not
    // deleted.
    void setLeaf(DisplayLayoutBaseLeaf* leaf);
    void createSplitter();
    void insertChild(int index, DisplayLayoutItem* child);
    // Deletes the child's pane, not the child; collapses this item when one
    // child is left.
    void removeChildAt(int index);
    void replaceChild(DisplayLayoutItem* old, DisplayLayoutItem* replacement);
    // Replaces this inner item by its only child and deletes it; nothing for
    // the root. Nothing of this item may be used afterwards.
    void collapse();

    // Places a new item, or moves one of the same tree, next to or into this
    // item; the sizes of the panes follow the item's relative size.
    void insertItem(int index, DisplayLayoutItem* item, int orientation, float relativeWidth, float relativeHeight);
    // Removes the first child slot holding the item other than slot keepIndex
    // of keepParent; false when there is none. The item is not deleted.
    bool removeItem(DisplayLayoutItem* item, const DisplayLayoutItem* keepParent, int keepIndex);
    // Dissolves inner children with the orientation of their parent.
    void simplify();
    // The share of the displays below the item along the orientation;
    // ignored counts as nothing.
    float relativeSize(int orientation, const DisplayLayoutItem* ignored) const;
    // The largest number of ancestors of any item of the subtree.
    int subtreeDepth() const;
    // Whether the item is a descendant; compares pointers only.
    bool contains(const DisplayLayoutItem* item) const;
    // The leaf-level item whose frame holds the global point.
    DisplayLayoutItem* itemAt(const QPoint& globalPos) const;
    // Closes this leaf item: deletes the leaf, the item and its pane. Only for
    // items with a parent; nothing of this item may be used afterwards.
    void removeFromLayout();
    // Innermost first; empty for the root and the top item.
    QList<DisplayLayoutItemPosition> positionStack() const;
    DisplayLayoutItem* root();

    // The state of a timeline container display, which it keeps itself.
    using ContainerState = std::function<QVariantHash(DisplayPluginInterface* container)>;
    // The subtree as a stored state: its shape, splitter positions and the
    // class and settings identifier of every display.
    QVariantHash saveState(const ContainerState& containerState = {}) const;

    // Opens a new display as the owner's view opens any display: with the
    // trace it shows, at the place the positions describe.
    using DisplayOpener = std::function<void(std::unique_ptr<DisplayPluginInterface> display, TraceDb* trace,
        const QList<DisplayLayoutItemPosition>& positions)>;
    // Kept by the root: dropping a display with Ctrl opens a copy through it.
    void setDisplayOpener(DisplayOpener opener) { m_displayOpener = std::move(opener); }
    const DisplayOpener& displayOpener() const { return m_displayOpener; }

    // Drags this leaf item to another place of its tree; returns when the
    // drop is done. Nothing while another drag of the tree runs.
    void startDrag();
    bool isDragging() const { return m_dragging; }
    // The root's drop overlay, made on first use.
    DisplayLayoutDraggingWidget* draggingWidget();

private slots:
    void layoutChanged();

private:
    int extentOf(const QWidget* widget, int orientation) const;
    QWidget* paneAt(int index) const;

    DisplayLayoutItem* m_parentItem = nullptr;
    BaseSettings* m_settings = nullptr;
    QPointer<QFrame> m_frame;
    QHBoxLayout* m_frameLayout = nullptr;
    DisplayLayoutBaseLeaf* m_leaf = nullptr;
    QPointer<QSplitter> m_splitter;
    int m_orientation = 0;
    QList<DisplayLayoutItem*> m_children;
    unsigned m_permittedOrientations = 3;
    int m_stretchFactor = 1;
    bool m_dragging = false;
    QPointer<DisplayLayoutDraggingWidget> m_draggingWidget;
    DisplayOpener m_displayOpener;
};
