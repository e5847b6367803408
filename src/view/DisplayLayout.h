#pragma once

#include "view/DisplayLayoutItemPosition.h"

#include <QList>
#include <QString>

#include <memory>

class BaseSettings;
class DisplayLayoutBaseLeaf;
class DisplayLayoutItem;
class DisplayPluginInterface;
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
};
