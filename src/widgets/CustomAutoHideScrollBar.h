#pragma once

#include <QScrollBar>

// A vertical scroll bar that paints nothing while there is nothing to scroll.
// It is never hidden, so the layout beside a plot or a timeline keeps its
// width and does not jump when the range changes.
class CustomAutoHideScrollBar : public QScrollBar {
    Q_OBJECT
public:
    explicit CustomAutoHideScrollBar(QWidget* parent = nullptr);

protected:
    void paintEvent(QPaintEvent* event) override;
};
