#pragma once

// The transforms of the metric language: linear interpolation ("ipol"), the
// difference quotient ("diff-quot"), the difference to the previous value
// ("diff-value"), the running sum ("cumsum") and the running integral
// ("integrate"). Each keeps its own event state, because its value at an
// event depends on earlier events or on the next one.

#include "worker/signals/Signal.h"

class SignalInterpol : public SignalUnaryOperation {
public:
    explicit SignalInterpol(SignalPtr input);

    void seek(double t) override;
    void advance() override;
    double nextTime() override { return m_nextTime; }
    double currentTime() override { return m_currentTime; }
    // std::invalid_argument for a time outside [current, next] (other than
    // 0.0, and unless the next value is NaN).
    double valueAt(double t) override;
    Flags flags() override { return m_input->flags(); }

    double currentValue() const { return m_currentValue; }
    double nextValue() const { return m_nextValue; }

private:
    void readNext();

    double m_currentTime = 0.0;
    double m_nextTime = 0.0;
    double m_currentValue = notANumber;
    double m_nextValue = notANumber;
};

// The slope of the interpolator's current segment divided by the time
// factor. The input is always an interpolator.
class SignalDiffQuot : public SignalUnaryOperation {
public:
    SignalDiffQuot(std::unique_ptr<SignalInterpol> input, double timeFactor);

    void seek(double t) override;
    void advance() override;
    double valueAt(double t) override;
    Flags flags() override;

private:
    void skipEqualTimes();

    double m_timeFactor;
    SignalInterpol* m_interpol;
};

class SignalDiffValue : public SignalUnaryOperation {
public:
    explicit SignalDiffValue(SignalPtr input);

    void seek(double t) override;
    void advance() override;
    double valueAt(double t) override;
    Flags flags() override;

private:
    double m_previousValue = 0.0;
};

class SignalCumSum : public SignalUnaryOperation {
public:
    explicit SignalCumSum(SignalPtr input);

    void seek(double t) override;
    void advance() override;
    double valueAt(double) override { return m_sum; }
    Flags flags() override;

private:
    double m_sum = 0.0;
};

// The integral of held values, events without a value skipped; the value
// at an event is the integral up to that event.
class SignalIntegrate : public SignalUnaryOperation {
public:
    SignalIntegrate(SignalPtr input, double timeFactor);

    void seek(double t) override;
    void advance() override;
    double nextTime() override { return m_nextTime; }
    double currentTime() override { return m_currentTime; }
    double valueAt(double t) override;
    Flags flags() override;

    void restart();

private:
    void skipUndefined();

    double m_timeFactor;
    double m_currentTime = 0.0;
    double m_nextTime = 0.0;
    double m_currentValue = notANumber;
    double m_nextValue = notANumber;
    double m_integral = 0.0;
};

// Flags of the accumulating transforms: the input's mode bits, and each of
// its sign bits with the matching monotonicity bit.
Signal::Flags accumulatedFlags(Signal::Flags input);
