#pragma once

#include "view/DisplayLayoutItemPosition.h"
#include "view/DragWatcher.h"

#include <QHBoxLayout>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QPushButton>
#include <QWidget>

class DisplayLayoutItem;
class DisplayPluginInterface;

// The decorated holder of one display in a layout tree: the leaf widget
// with the display's widget, a drag handle, the undock and close buttons,
// and the signals that tell the view that a display is to be closed,
// detached or undocked. The kinds add their decorations. A leaf never
// deletes its display: whoever receives closeDisplay decides.
class DisplayLayoutBaseLeaf : public QObject {
    Q_OBJECT

public:
    ~DisplayLayoutBaseLeaf() override;

    virtual void setDisplay(DisplayPluginInterface* display) = 0;
    virtual void setDecorationsVisible(bool visible) = 0;

    DisplayPluginInterface* display() const { return m_display; }
    // The leaf's top widget: it goes into the item's frame.
    QWidget* widget() const { return m_widget; }
    // The area of the leaf widget that holds the display's widget.
    QWidget* contentWidget() const { return m_content; }
    DisplayLayoutItem* item() const { return m_item; }
    void setItem(DisplayLayoutItem* item) { m_item = item; }

    // The close button's handler: takes the display out, reports it closed
    // and removes the leaf's item from the layout, which deletes this leaf.
    void close();

    bool isMovable() const { return m_movable; }
    // The layout's movable flag: an unmovable leaf cannot be dragged.
    void setMovable(bool movable);
    bool isDragEnabled() const { return m_dragEnabled; }
    void setDragEnabled(bool enabled);
    // Switches dragging off and on again; never enables an unmovable leaf.
    void setDraggable(bool draggable);

signals:
    void closeDisplay();
    void detach();
    void undockMe(QList<DisplayLayoutItemPosition> positionStack);

protected:
    DisplayLayoutBaseLeaf(DisplayLayoutItem* item);

    // The kind's last constructor step, once its decorations exist.
    void finishConstruction(bool movable);
    // Takes the held display's widget out of the leaf; it gets no parent.
    void releaseDisplayWidget();
    void setDisplayPointer(DisplayPluginInterface* display) { m_display = display; }
    DragWatcher* dragWatcher() const { return m_dragWatcher; }
    QPushButton* undockButton() const { return m_undockButton; }
    QPushButton* closeButton() const { return m_closeButton; }
    // Puts the held display's widget into the content area; its widget, or
    // null without one.
    QWidget* placeDisplayWidget();
    // The filtering both kinds share: icons follow the palette, and input
    // the display leaves unhandled stops at the content area. True when the
    // event is consumed.
    bool filterContent(QObject* watched, QEvent* event, bool passesKeyPresses);

protected slots:
    // Starts a layout drag of the leaf's item.
    void drag();
    void undock();
    void activated();
    void updateIcons();

private:
    // Reports the held display detached and closed, and forgets it.
    void dropDisplay();

    DisplayLayoutItem* m_item = nullptr;
    DisplayPluginInterface* m_display = nullptr;
    bool m_dragEnabled = true;
    bool m_movable = true;
    QPointer<QWidget> m_widget;
    QPointer<QWidget> m_content;
    QPointer<QHBoxLayout> m_contentLayout;
    QPointer<QPushButton> m_undockButton;
    QPointer<QPushButton> m_closeButton;
    QPointer<DragWatcher> m_dragWatcher;
};
