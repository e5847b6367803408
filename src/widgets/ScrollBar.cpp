#include "widgets/ScrollBar.h"

#include <algorithm>
#include <limits>

namespace {

int toRaw(int units)
{
    const qint64 raw = qint64(units) * ScrollBar::scale;
    return int(std::clamp<qint64>(raw, std::numeric_limits<int>::min(), std::numeric_limits<int>::max()));
}

} // namespace

ScrollBar::ScrollBar(QWidget* parent)
    : QScrollBar(parent)
{
    scaleSingleStep();
}

ScrollBar::ScrollBar(Qt::Orientation orientation, QWidget* parent)
    : QScrollBar(orientation, parent)
{
    scaleSingleStep();
}

void ScrollBar::scaleSingleStep()
{
    setSingleStep(toRaw(singleStep()));
}

void ScrollBar::setScaledMinimum(int minimum)
{
    setMinimum(toRaw(minimum));
}

void ScrollBar::setScaledMaximum(int maximum)
{
    setMaximum(toRaw(maximum));
}

void ScrollBar::setScaledPageStep(int step)
{
    setPageStep(toRaw(step));
}

int ScrollBar::scaledMinimum() const
{
    return minimum() / scale;
}

int ScrollBar::scaledMaximum() const
{
    return maximum() / scale;
}

int ScrollBar::scaledSingleStep() const
{
    return singleStep() / scale;
}

int ScrollBar::scaledPageStep() const
{
    return pageStep() / scale;
}

int ScrollBar::scaledValue() const
{
    return value() / scale;
}

void ScrollBar::setValue(int value)
{
    QScrollBar::setValue(toRaw(value));
}
