#pragma once

#include <QAbstractSlider>
#include <QPointer>
#include <QScrollBar>
#include <QWidget>

// A scroll bar over a double-precision range, such as trace time, that does
// not fit the integer steps of a Qt scroll bar. It wraps one QScrollBar whose
// range is a fixed 10^8 steps and maps between them. Steps and actions work
// in doubles; only drags and wheel moves of the inner slider go through the
// integer positions.
class HighPrecisionScrollBar : public QWidget {
    Q_OBJECT
public:
    explicit HighPrecisionScrollBar(Qt::Orientation orientation = Qt::Horizontal, QWidget* parent = nullptr);
    ~HighPrecisionScrollBar() override;

    // Non-negative: a negative step is stored as its absolute value.
    void setPageStep(double step);
    void setSingleStep(double step);

    double minimum() const { return m_minimum; }
    double maximum() const { return m_maximum; }
    double value() const { return m_value; }
    double pageStep() const { return m_pageStep; }
    double singleStep() const { return m_singleStep; }
    QScrollBar* innerScrollBar() const { return m_scrollBar; }

signals:
    void rangeChanged(double min, double max);
    void valueChanged(double value);
    void sliderMoved(double newPosition);

public slots:
    void setRange(double newMinimum, double newMaximum);
    void setValue(double newValue);
    void triggerAction(QAbstractSlider::SliderAction action);

protected:
    QPointer<QScrollBar> m_scrollBar;
    double m_minimum = 0.0;
    double m_maximum = 0.0;
    double m_pageStep = 0.0;
    double m_singleStep = 0.0;
    double m_value = 0.0;
    double m_sliderPosition = 0.0;

private:
    void setStep(double& stored, double step, void (QAbstractSlider::*setInnerStep)(int));
    void setSliderPosition(double position);
    double bounded(double value) const;
    int toSliderDistance(double distance) const;
    int toSliderPosition(double value) const;
    double fromSliderDistance(int distance) const;
    double fromSliderPosition(int position) const;
};
