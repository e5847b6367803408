#pragma once

#include "view/DisplayLayoutBaseLeaf.h"

#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QPointer>

// The leaf of a chart display: a title bar with grips, the display's name
// and the undock and close buttons on top, the display below. The buttons
// show while the pointer is over the leaf.
class DisplayLayoutGeneralLeaf : public DisplayLayoutBaseLeaf {
    Q_OBJECT

public:
    DisplayLayoutGeneralLeaf(DisplayLayoutItem* item, bool movable);

    bool eventFilter(QObject* watched, QEvent* event) override;
    void setDisplay(DisplayPluginInterface* display) override;
    void setDecorationsVisible(bool visible) override;

    // For the leaf under the pointer when another leaf went away: no enter
    // event will come.
    void showButtons();

    QLabel* titleLabel() const { return m_titleLabel; }
    QWidget* buttonBox() const { return m_buttonBox; }
    QWidget* titleBar() const { return m_titleBar; }
    QFrame* leftGrip() const { return m_leftGrip; }
    QFrame* rightGrip() const { return m_rightGrip; }

private:
    QPointer<QFrame> m_leftGrip;
    QPointer<QLabel> m_titleLabel;
    QPointer<QFrame> m_rightGrip;
    QPointer<QWidget> m_buttonBox;
    QPointer<QWidget> m_titleBar;
};
