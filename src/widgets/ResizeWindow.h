#pragma once

#include <QPointer>
#include <QSize>
#include <QSpinBox>
#include <QToolButton>
#include <QWidget>

#include <optional>

class QIcon;

// The content of the "Set Window Size" dialog: the width and height of a
// window in pixels, a lock that keeps their ratio, and copying and pasting a
// size as text ("1920x1080"). It resizes nothing itself: the owner reads the
// two spin boxes.
class ResizeWindow : public QWidget {
    Q_OBJECT
public:
    // The target is both the window to size and the parent.
    explicit ResizeWindow(QWidget* target);

    QSpinBox* widthSpinBox() const { return m_widthSpinBox; }
    QSpinBox* heightSpinBox() const { return m_heightSpinBox; }
    QToolButton* lockButton() const { return m_lockButton; }
    QToolButton* pasteButton() const { return m_pasteButton; }
    bool ratioLocked() const { return m_lockRatio; }

    // A size when the whole text is one: two decimal numbers separated by
    // one of "x", "X", "×", ";" or a space, with optional padding. Numbers
    // beyond an int are not a size.
    static std::optional<QSize> parseSize(const QString& text);
    // The shared lock icons: locked or open, for a dark or a light theme.
    static QIcon lockIcon(bool locked, bool dark);

protected:
    bool event(QEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    // A spin box of pixels whose changes keep the ratio from the width's or
    // the height's side.
    QSpinBox* makeExtentSpinBox(int minimum, int value, bool width);
    void toggleLock();
    void updateLockIcon();
    void keepRatio(bool widthChanged);
    void copySize();
    bool pasteSize();
    void updatePasteButton();
    // Width over height of the two values; 0 (no ratio) when one is not positive.
    static double ratioOf(int width, int height);

    QPointer<QSpinBox> m_widthSpinBox;
    QPointer<QSpinBox> m_heightSpinBox;
    QPointer<QToolButton> m_lockButton;
    QPointer<QToolButton> m_pasteButton;
    double m_ratio = 1.0;
    bool m_lockRatio = false;
};
