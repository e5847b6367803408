#pragma once

#include <QPointer>
#include <QWidget>

// A transparent child that always covers its parent and stays above the
// parent's other children; the widget below keeps receiving the mouse.
class OverlayWidget : public QWidget {
    Q_OBJECT
public:
    explicit OverlayWidget(QWidget* parent);

private:
    // Follows the parent's size and position and raises the overlay when the
    // parent gains a child.
    class ResizeAndMoveWatcher : public QObject {
    public:
        explicit ResizeAndMoveWatcher(OverlayWidget* overlay);
        bool eventFilter(QObject* watched, QEvent* event) override;

    private:
        QPointer<OverlayWidget> m_overlay;
    };

    ResizeAndMoveWatcher m_watcher;
};
