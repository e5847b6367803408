#pragma once

#include "view/DisplayLayoutBaseLeaf.h"

#include <QFrame>
#include <QHBoxLayout>
#include <QPointer>

// The leaf of a timeline display inside the timeline container: the display
// on the left and a narrow side bar with grips and the buttons on the right.
// The time axis never shows its buttons and may be lower than the bar.
class DisplayLayoutTimelineLeaf : public DisplayLayoutBaseLeaf {
    Q_OBJECT

public:
    DisplayLayoutTimelineLeaf(DisplayLayoutItem* item, bool movable);

    bool eventFilter(QObject* watched, QEvent* event) override;
    void setDisplay(DisplayPluginInterface* display) override;
    void setDecorationsVisible(bool visible) override;

    QWidget* sideBar() const { return m_sideBar; }
    QWidget* buttonBox() const { return m_buttonBox; }
    QFrame* upperGrip() const { return m_upperGrip; }
    QFrame* lowerGrip() const { return m_lowerGrip; }

private:
    bool showsButtons() const;

    QPointer<QWidget> m_sideBar;
    QPointer<QFrame> m_upperGrip;
    QPointer<QWidget> m_buttonBox;
    QPointer<QFrame> m_lowerGrip;
};
