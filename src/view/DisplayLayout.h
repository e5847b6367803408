#pragma once

#include "view/DisplayLayoutItemPosition.h"

#include "view/DisplayLayoutItem.h"

#include <QList>
#include <QString>
#include <QStringList>
#include <QVariantHash>

#include <memory>
#include <vector>

class BaseSettings;
class DisplayLayoutBaseLeaf;
class DisplayPluginInterface;
struct DisplayLayoutRestoreContext;
class QWidget;

// The holder of one display layout tree. The root item's frame is the
// widget the owner shows; the root has one child, the top item, as soon as
// a display was placed, and every display sits at or below it. Delete the
// layout before the widget that shows its frame.
class DisplayLayout {
public:
    explicit DisplayLayout(BaseSettings* settings);
    ~DisplayLayout();
    DisplayLayout(const DisplayLayout&) = delete;
    DisplayLayout& operator=(const DisplayLayout&) = delete;

    QWidget* widget() const;
    DisplayLayoutItem* root() const { return m_root.get(); }
    BaseSettings* settings() const { return m_settings; }

    int maximumDepth() const { return m_maximumDepth; }
    // -1 for no limit.
    void setMaximumDepth(int depth) { m_maximumDepth = depth; }
    unsigned permittedOrientations() const { return m_permittedOrientations; }
    void setPermittedOrientations(unsigned permitted);
    bool isMovable() const { return m_movable; }
    // Given to every leaf.
    void setMovable(bool movable);

    // Depth first below the root; null for a leaf item that holds no leaf.
    QList<DisplayLayoutBaseLeaf*> leaves() const;
    // Depth first, an item's own leaf before its children.
    QList<DisplayPluginInterface*> displays() const;

    // Makes the leaf item for a new display and places it: at the first
    // usable place of the position stack, else where the display's class and
    // placement flags say. The caller gives the item its leaf and puts the
    // display into it. className is the display's class name (see
    // displayClassName), placement and the two shares the display's own.
    DisplayLayoutItem* insertDisplay(const QString& className, int placement,
        const QList<DisplayLayoutItemPosition>& positionStack, float relativeWidth, float relativeHeight);

    // Opens the copies of displays dropped with Ctrl; without one, displays
    // can only be moved.
    void setDisplayOpener(DisplayLayoutItem::DisplayOpener opener);

    // The whole tree as a stored state (the root item's state).
    QVariantHash saveState(const DisplayLayoutItem::ContainerState& containerState = {}) const;

    struct RestoreResult {
        // Whether the tree was rebuilt; when not, it is unchanged.
        bool restored = false;
        // Why the state was refused, for the log and the user.
        QString problem;
        // Displays that were stored but left out.
        QStringList warnings;
        // The displays in the new tree, in reading order: the caller owns
        // them and registers them with its view.
        std::vector<std::unique_ptr<DisplayPluginInterface>> displays;
    };
    // Rebuilds the tree from a stored state, or refuses a state that is
    // damaged or out of bounds and keeps the tree. On success the old tree
    // is deleted, which closes its displays. The new leaves are not movable:
    // the owner applies setMovable(false) and then setMovable(true).
    RestoreResult restoreState(const QVariantHash& state, const DisplayLayoutRestoreContext& context);

private:
    struct Place {
        DisplayLayoutItem* item = nullptr;
        int offset = 0;
        int orientation = 0;
    };
    Place placeFromStack(const QList<DisplayLayoutItemPosition>& positionStack) const;
    Place heuristicPlace(const QString& className, int placement) const;
    DisplayLayoutItem* top() const;

    BaseSettings* m_settings;
    std::unique_ptr<DisplayLayoutItem> m_root;
    int m_maximumDepth = -1;
    unsigned m_permittedOrientations = 3;
    bool m_movable = true;
    DisplayLayoutItem::DisplayOpener m_displayOpener;
};
