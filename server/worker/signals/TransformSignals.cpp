#include "worker/signals/TransformSignals.h"

#include <limits>
#include <stdexcept>

namespace {

constexpr double largestTime = std::numeric_limits<double>::max();

bool hasNext(double next)
{
    return next <= largestTime;
}

[[noreturn]] void outsideInterval()
{
    throw std::invalid_argument("Specified time must be between the current and next event.");
}

} // namespace

Signal::Flags accumulatedFlags(Signal::Flags input)
{
    Signal::Flags flags = input & Signal::FlagModeMask;
    if (input & Signal::FlagNonNegative)
        flags |= Signal::FlagNonNegative | Signal::FlagNonDecreasing;
    if (input & Signal::FlagNonPositive)
        flags |= Signal::FlagNonPositive | Signal::FlagNonIncreasing;
    return flags;
}

// ------------------------------------------------------------ interpolation

SignalInterpol::SignalInterpol(SignalPtr input)
    : SignalUnaryOperation(std::move(input))
{
    seek(0.0);
}

void SignalInterpol::readNext()
{
    m_nextTime = m_input->nextTime();
    if (!hasNext(m_nextTime)) {
        m_nextValue = m_currentValue;
        return;
    }
    m_input->advance();
    m_nextValue = m_input->valueAt(0.0);
}

void SignalInterpol::seek(double t)
{
    m_input->seek(t);
    m_currentTime = m_input->currentTime();
    m_currentValue = m_input->valueAt(0.0);
    readNext();
}

void SignalInterpol::advance()
{
    m_currentValue = m_nextValue;
    m_currentTime = m_nextTime;
    readNext();
}

double SignalInterpol::valueAt(double t)
{
    if (t == 0.0 || t == m_currentTime || std::isnan(m_nextValue))
        return m_currentValue;
    if (t == m_nextTime)
        return m_nextValue;
    if (!(t >= m_currentTime) || !(t <= m_nextTime))
        outsideInterval();
    return m_currentValue + (t - m_currentTime) * (m_nextValue - m_currentValue) / (m_nextTime - m_currentTime);
}

// ------------------------------------------------------ difference quotient

SignalDiffQuot::SignalDiffQuot(std::unique_ptr<SignalInterpol> input, double timeFactor)
    : SignalUnaryOperation(nullptr)
    , m_timeFactor(timeFactor)
    , m_interpol(input.get())
{
    m_input = std::move(input);
    m_input->prepareInputs();
    m_input->seek(0.0);
    skipEqualTimes();
}

void SignalDiffQuot::skipEqualTimes()
{
    while (hasNext(m_input->nextTime()) && m_input->nextTime() == m_input->currentTime())
        m_input->advance();
}

void SignalDiffQuot::seek(double t)
{
    m_input->seek(t);
    skipEqualTimes();
}

void SignalDiffQuot::advance()
{
    m_input->advance();
    skipEqualTimes();
}

double SignalDiffQuot::valueAt(double t)
{
    const double current = m_interpol->currentTime();
    const double next = m_interpol->nextTime();
    if (t != 0.0 && t < current)
        throw std::invalid_argument(
            "Specified time must be in the closed interval given by the current and the next event as endpoints.");
    if (next == infinity)
        return std::isnan(m_interpol->valueAt(0.0)) ? notANumber : 0.0;
    if (t > next)
        throw std::invalid_argument(
            "Specified time must be in the closed interval given by the current and the next event as endpoints.");
    return (m_interpol->nextValue() - m_interpol->currentValue()) / (next - current) / m_timeFactor;
}

Signal::Flags SignalDiffQuot::flags()
{
    const Flags input = m_input->flags();
    Flags flags = input & FlagModeMask;
    if (input & FlagNonDecreasing)
        flags |= FlagNonNegative;
    else if (input & FlagNonIncreasing)
        flags |= FlagNonPositive;
    return flags;
}

// -------------------------------------------------------- value difference

SignalDiffValue::SignalDiffValue(SignalPtr input)
    : SignalUnaryOperation(std::move(input))
{
    seek(0.0);
}

void SignalDiffValue::advance()
{
    const double value = m_input->valueAt(0.0);
    if (!std::isnan(value))
        m_previousValue = value;
    m_input->advance();
}

void SignalDiffValue::seek(double t)
{
    if (!(m_input->currentTime() < t)) {
        m_input->seek(0.0);
        m_previousValue = m_input->valueAt(0.0);
    }
    while (t > m_input->currentTime() && m_input->nextTime() <= t && hasNext(m_input->nextTime()))
        advance();
}

double SignalDiffValue::valueAt(double)
{
    return m_input->valueAt(0.0) - m_previousValue;
}

Signal::Flags SignalDiffValue::flags()
{
    const Flags input = m_input->flags();
    Flags flags = input & FlagModeMask;
    if (input & FlagNonDecreasing)
        flags |= FlagNonNegative;
    if (input & FlagNonIncreasing)
        flags |= FlagNonPositive;
    return flags;
}

// -------------------------------------------------------------- running sum

SignalCumSum::SignalCumSum(SignalPtr input)
    : SignalUnaryOperation(std::move(input))
{
    seek(0.0);
}

void SignalCumSum::advance()
{
    m_input->advance();
    const double value = m_input->valueAt(0.0);
    if (!std::isnan(value))
        m_sum += value;
}

void SignalCumSum::seek(double t)
{
    if (!(m_input->currentTime() < t)) {
        m_input->seek(0.0);
        const double value = m_input->valueAt(0.0);
        m_sum = std::isnan(value) ? 0.0 : value;
    }
    while (t > m_input->currentTime() && m_input->nextTime() <= t && hasNext(m_input->nextTime()))
        advance();
}

Signal::Flags SignalCumSum::flags()
{
    return accumulatedFlags(m_input->flags());
}

// ---------------------------------------------------------------- integral

SignalIntegrate::SignalIntegrate(SignalPtr input, double timeFactor)
    : SignalUnaryOperation(std::move(input))
    , m_timeFactor(timeFactor)
{
    restart();
}

void SignalIntegrate::skipUndefined()
{
    m_input->advance();
    while (std::isnan(m_input->valueAt(0.0)) && hasNext(m_input->nextTime()))
        m_input->advance();
}

void SignalIntegrate::restart()
{
    m_input->seek(0.0);
    if (std::isnan(m_input->valueAt(0.0)) && hasNext(m_input->nextTime()))
        skipUndefined();
    m_currentTime = m_input->currentTime();
    m_currentValue = m_input->valueAt(0.0);
    if (hasNext(m_input->nextTime())) {
        skipUndefined();
        m_nextTime = m_input->currentTime();
        m_nextValue = m_input->valueAt(0.0);
    } else {
        m_nextTime = infinity;
        m_nextValue = m_currentValue;
    }
    m_integral = 0.0;
}

void SignalIntegrate::advance()
{
    m_integral += (m_nextTime - m_currentTime) * m_currentValue * m_timeFactor;
    m_currentTime = m_nextTime;
    m_currentValue = m_nextValue;
    if (!hasNext(m_input->nextTime())) {
        m_nextTime = infinity;
        return;
    }
    skipUndefined();
    m_nextTime = m_input->currentTime();
    m_nextValue = m_input->valueAt(0.0);
}

void SignalIntegrate::seek(double t)
{
    if (!(m_currentTime < t))
        restart();
    while (t > m_currentTime && m_nextTime <= t && hasNext(m_nextTime))
        advance();
}

double SignalIntegrate::valueAt(double t)
{
    if (t == 0.0 || t == m_currentTime || std::isnan(m_nextValue))
        return m_integral;
    if (!(t >= m_currentTime) || !(t <= m_nextTime))
        outsideInterval();
    return m_integral;
}

Signal::Flags SignalIntegrate::flags()
{
    return accumulatedFlags(m_input->flags());
}
