#pragma once

#include <QPixmap>
#include <QTimer>
#include <QWidget>

// While presentation mode is on, a small always-on-top picture of a mouse
// follows the cursor and lights up the pressed buttons and the scroll wheel,
// so that an audience sees what the presenter does. There is at most one.
class PresentationOverlay : public QWidget {
    Q_OBJECT
public:
    ~PresentationOverlay() override;

    // Creates the overlay when there is none.
    static void createInstance();
    static void deleteInstance();
    // Deletes the overlay when there is one, else creates it.
    static void toggleInstance();
    // On creates the overlay when there is none; off deletes it.
    static void setPresentationMode(bool on);
    // The current overlay, not owned; null while presentation mode is off.
    static PresentationOverlay* instance();

    // The wheel lights up while the middle button is held and for a moment
    // after the last wheel event.
    bool showsScrollWheel() const;

public slots:
    // Shows the overlay just below and right of the cursor.
    void updateOverLay();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    PresentationOverlay();
    // The picture scaled to the overlay's side at the given factor, drawn at
    // the overlay's pixel density.
    QPixmap loadPicture(const QString& name, qreal factor) const;

    QTimer m_hideTimer;
    QTimer m_scrollTimer;
    QPixmap m_mouse;
    QPixmap m_leftButton;
    QPixmap m_rightButton;
    QPixmap m_scroll;
};
