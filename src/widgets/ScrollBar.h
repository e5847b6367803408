#pragma once

#include <QScrollBar>

// A scroll bar whose owner thinks in whole units (rows, columns) while the slider holds every
// value in thousandths of a unit, so a dragged handle moves smoothly. The scaled operations take
// and give whole units; the inherited signals carry the raw thousandths.
class ScrollBar : public QScrollBar {
    Q_OBJECT

public:
    static constexpr int scale = 1000;

    explicit ScrollBar(QWidget* parent = nullptr);
    explicit ScrollBar(Qt::Orientation orientation, QWidget* parent = nullptr);

    // Units beyond what the raw int range can hold are clamped to it.
    void setScaledMinimum(int minimum);
    void setScaledMaximum(int maximum);
    void setScaledPageStep(int step);

    // Raw values divided by the scale, truncating toward zero.
    int scaledMinimum() const;
    int scaledMaximum() const;
    int scaledSingleStep() const;
    int scaledPageStep() const;
    int scaledValue() const;

public slots:
    void setValue(int value);

private:
    void scaleSingleStep();
};
