#pragma once

#include <QList>
#include <QObject>
#include <QPointer>
#include <QWidget>

// Watches the handles of a layout leaf: reports presses and, while enabled,
// moves with the left button held, which start a layout drag. It never
// consumes an event.
class DragWatcher : public QObject {
    Q_OBJECT

public:
    explicit DragWatcher(QObject* parent = nullptr);

    // Watches the widget and updates the cursors of all watched widgets.
    void watch(QWidget* widget);
    bool isEnabled() const { return m_enabled; }
    // Open hand on the watched widgets while enabled, else the arrow.
    void setEnabled(bool enabled);

    bool eventFilter(QObject* watched, QEvent* event) override;

signals:
    void moveWithLeftButtonPressed();
    void mousePressed();

private:
    void updateCursors();

    bool m_enabled = true;
    QList<QPointer<QWidget>> m_watched;
};
