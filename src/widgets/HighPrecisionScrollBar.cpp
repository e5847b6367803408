#include "widgets/HighPrecisionScrollBar.h"

#include <QScrollBar>
#include <QSignalBlocker>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>
#include <limits>

namespace {
// Steps of the inner scroll bar over the whole range.
constexpr int resolution = 100000000;
} // namespace

HighPrecisionScrollBar::HighPrecisionScrollBar(Qt::Orientation orientation, QWidget* parent)
    : QWidget(parent)
    , m_scrollBar(new QScrollBar(this))
{
    m_minimum = m_scrollBar->minimum();
    m_maximum = m_scrollBar->maximum();
    m_pageStep = m_scrollBar->pageStep();
    m_singleStep = m_scrollBar->singleStep();
    m_value = m_scrollBar->value();
    m_sliderPosition = m_scrollBar->sliderPosition();
    m_scrollBar->setOrientation(orientation);
    connect(m_scrollBar, &QAbstractSlider::actionTriggered, this,
        [this](int action) { triggerAction(QAbstractSlider::SliderAction(action)); });
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(m_scrollBar);
}

HighPrecisionScrollBar::~HighPrecisionScrollBar() = default;

double HighPrecisionScrollBar::bounded(double value) const
{
    // Should the maximum lie below the minimum, the maximum wins.
    return std::min(std::max(value, m_minimum), m_maximum);
}

int HighPrecisionScrollBar::toSliderDistance(double distance) const
{
    if (!m_scrollBar)
        return 0;
    const double slider
        = distance / (m_maximum - m_minimum) * (double(m_scrollBar->maximum()) - m_scrollBar->minimum());
    // An empty or infinite range has no finite ratio: the slider stays put.
    if (std::isnan(slider))
        return 0;
    if (slider < double(std::numeric_limits<int>::min()))
        return std::numeric_limits<int>::min();
    if (slider > double(std::numeric_limits<int>::max()))
        return std::numeric_limits<int>::max();
    return int(std::round(slider));
}

int HighPrecisionScrollBar::toSliderPosition(double value) const
{
    if (!m_scrollBar)
        return 0;
    const qint64 position = qint64(toSliderDistance(value - m_minimum)) + m_scrollBar->minimum();
    return int(std::clamp<qint64>(position, std::numeric_limits<int>::min(), std::numeric_limits<int>::max()));
}

double HighPrecisionScrollBar::fromSliderDistance(int distance) const
{
    if (!m_scrollBar || m_scrollBar->maximum() == m_scrollBar->minimum())
        return 0.0;
    return double(distance) / (double(m_scrollBar->maximum()) - m_scrollBar->minimum()) * (m_maximum - m_minimum);
}

double HighPrecisionScrollBar::fromSliderPosition(int position) const
{
    if (!m_scrollBar)
        return m_minimum;
    return fromSliderDistance(position - m_scrollBar->minimum()) + m_minimum;
}

void HighPrecisionScrollBar::setRange(double newMinimum, double newMaximum)
{
    if (std::isnan(newMinimum) || std::isnan(newMaximum))
        return;
    if (!(newMaximum > newMinimum))
        newMaximum = newMinimum;
    if (newMinimum == m_minimum && newMaximum == m_maximum)
        return;
    m_minimum = newMinimum;
    m_maximum = newMaximum;
    if (m_scrollBar) {
        m_scrollBar->setRange(0, m_maximum > m_minimum ? resolution : 0);
        // The slider shows the same value at its place in the new range,
        // also when the value itself stays.
        const QSignalBlocker blocker(m_scrollBar);
        m_scrollBar->setSliderPosition(toSliderPosition(m_sliderPosition));
    }
    emit rangeChanged(m_minimum, m_maximum);
    setValue(m_value);
}

void HighPrecisionScrollBar::setPageStep(double step)
{
    setStep(m_pageStep, step, &QScrollBar::setPageStep);
}

void HighPrecisionScrollBar::setSingleStep(double step)
{
    setStep(m_singleStep, step, &QScrollBar::setSingleStep);
}

void HighPrecisionScrollBar::setStep(double& stored, double step, void (QAbstractSlider::*setInnerStep)(int))
{
    step = std::fabs(step);
    if (step == stored)
        return;
    stored = step;
    // Converted with the current range; a later range keeps these.
    if (m_scrollBar)
        (m_scrollBar->*setInnerStep)(toSliderDistance(step));
}

void HighPrecisionScrollBar::setValue(double newValue)
{
    if (std::isnan(newValue))
        return;
    const double value = bounded(newValue);
    if (value == m_value)
        return;
    m_value = value;
    setSliderPosition(m_value);
    emit valueChanged(m_value);
}

void HighPrecisionScrollBar::setSliderPosition(double position)
{
    if (std::isnan(position))
        return;
    position = bounded(position);
    if (position == m_sliderPosition)
        return;
    m_sliderPosition = position;
    if (!m_scrollBar)
        return;
    {
        const QSignalBlocker blocker(m_scrollBar);
        m_scrollBar->setSliderPosition(toSliderPosition(m_sliderPosition));
    }
    if (m_scrollBar->isSliderDown())
        emit sliderMoved(m_sliderPosition);
    if (m_scrollBar->hasTracking()) {
        m_value = m_sliderPosition;
        emit valueChanged(m_value);
    }
}

void HighPrecisionScrollBar::triggerAction(QAbstractSlider::SliderAction action)
{
    switch (action) {
    case QAbstractSlider::SliderSingleStepAdd:
        setSliderPosition(m_sliderPosition + m_singleStep);
        break;
    case QAbstractSlider::SliderSingleStepSub:
        setSliderPosition(m_sliderPosition - m_singleStep);
        break;
    case QAbstractSlider::SliderPageStepAdd:
        setSliderPosition(m_sliderPosition + m_pageStep);
        break;
    case QAbstractSlider::SliderPageStepSub:
        setSliderPosition(m_sliderPosition - m_pageStep);
        break;
    case QAbstractSlider::SliderToMinimum:
        setSliderPosition(m_minimum);
        break;
    case QAbstractSlider::SliderToMaximum:
        setSliderPosition(m_maximum);
        break;
    case QAbstractSlider::SliderMove:
        if (m_scrollBar)
            setSliderPosition(fromSliderPosition(m_scrollBar->sliderPosition()));
        break;
    default:
        break;
    }
    setValue(m_sliderPosition);
}
