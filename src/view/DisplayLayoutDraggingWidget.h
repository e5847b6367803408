#pragma once

#include <QPointer>
#include <QRect>
#include <QTimer>
#include <QWidget>

#include <optional>
#include <vector>

class DisplayLayoutItem;

// The overlay of a layout drag: it covers the whole layout area, follows
// the pointer while a leaf is dragged, shows where the display will land
// in a blue box and applies the drop when the button is released. Holding
// Ctrl (and no other modifier) duplicates the display instead of moving it.
// It never takes mouse input, and paints nothing outside a drag.
class DisplayLayoutDraggingWidget : public QWidget {
    Q_OBJECT

public:
    // Parts of the target: the whole item, or one half of it.
    enum Zone {
        Whole = 0,
        Top = 1,
        Bottom = 2,
        Left = 3,
        Right = 4,
    };
    struct Target {
        // Global coordinates, already cut to the zone.
        QRect rect;
        QPointer<DisplayLayoutItem> item;
        int zone = Whole;
    };
    // The stripe along the layout's borders that targets the whole layout.
    static constexpr int edgeBand = 30;

    explicit DisplayLayoutDraggingWidget(DisplayLayoutItem* owner);

    // Prepares a drag of the source leaf item: covers the owner's frame and
    // takes the leaves' rectangles once.
    void begin(DisplayLayoutItem* source);
    // Recomputes the target for a pointer position and the keyboard
    // modifiers; the drag's timer calls it with the current ones.
    void track(const QPoint& globalPos, Qt::KeyboardModifiers modifiers);
    // Ends the drag: applies the last target unless the drag was cancelled.
    // True when the layout changed or a copy was opened.
    bool end(bool cancelled);

    bool isDragging() const { return m_dragging; }
    bool isDuplicating() const { return m_duplicate; }
    const std::optional<Target>& target() const { return m_target; }
    // Whether the source display may be copied.
    bool canDuplicate() const;
    // What the box says.
    QString dropText() const;

public slots:
    void checkMousePositionSlot();

protected:
    void paintEvent(QPaintEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    struct LeafRect {
        QRect rect;
        QPointer<DisplayLayoutItem> item;
    };
    void collectLeafRects(DisplayLayoutItem* item);
    void hitLeaf(const QPoint& globalPos);
    bool applyDrop(DisplayLayoutItem* target, int index, Qt::Orientation orientation);

    DisplayLayoutItem* m_owner;
    std::vector<LeafRect> m_leafRects;
    bool m_dragging = false;
    bool m_duplicate = false;
    QPointer<DisplayLayoutItem> m_source;
    bool m_sourceIsTimelineLeaf = false;
    std::optional<Target> m_target;
    bool m_verticalSplitAllowed = false;
    bool m_horizontalSplitAllowed = false;
    QTimer m_timer;
    bool m_cancelled = false;
};
