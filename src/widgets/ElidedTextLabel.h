#pragma once

#include <QLabel>

// A label that never grows for its text: a text wider than the label is
// drawn cut at the right with an ellipsis.
class ElidedTextLabel : public QLabel {
public:
    using QLabel::QLabel;

protected:
    void paintEvent(QPaintEvent* event) override;
};
