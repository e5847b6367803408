#pragma once

// The operators of the metric language as signal nodes: one signal with a
// number (SignalOpScalar<Op>), two signals (SignalOpSignal<Op>), and the
// NaN and logical one-input operators. Operators add no events of their
// own: a two-input operator has the union of its inputs' events.

#include "worker/signals/Signal.h"

#include <cmath>
#include <utility>

// ---------------------------------------------------------- one input

template <typename Op> class SignalOpScalar : public SignalUnaryOperation {
public:
    SignalOpScalar(SignalPtr input, double scalar)
        : SignalUnaryOperation(std::move(input))
        , m_scalar(scalar)
    {
    }

    // A time not greater than 0 (NaN too) reads the input's current event.
    double valueAt(double t) override { return Op::value(m_input->valueAt(t > 0.0 ? t : 0.0), m_scalar); }
    Flags flags() override { return Op::flags(m_input->flags(), m_scalar); }

    double scalar() const { return m_scalar; }

private:
    double m_scalar;
};

class SignalIsNan : public SignalUnaryOperation {
public:
    using SignalUnaryOperation::SignalUnaryOperation;
    double valueAt(double t) override;
    Flags flags() override;
};

class SignalMapNan : public SignalUnaryOperation {
public:
    SignalMapNan(SignalPtr input, double replacement);
    double valueAt(double t) override;
    Flags flags() override;

private:
    double m_replacement;
};

class SignalNot : public SignalUnaryOperation {
public:
    using SignalUnaryOperation::SignalUnaryOperation;
    double valueAt(double t) override;
    Flags flags() override;
};

// ---------------------------------------------------------- two inputs

// Two owned inputs, left and right; the cursor visits the union of their
// events. An input whose next time is NaN counts as having no next event,
// so that the pair always makes progress.
class SignalOpSignalBase : public Signal {
public:
    SignalOpSignalBase(SignalPtr left, SignalPtr right);
    ~SignalOpSignalBase() override;

    void seek(double t) override;
    double nextTime() override;
    void advance() override;
    double currentTime() override;
    void releaseInputs(std::vector<SignalPtr>& inputs) override;

    // The (left, right) values that the operators combine at t: for t > 0
    // both read at t; else the input whose current event lies earlier is
    // read at the later current time, the other at its own current event.
    // A time outside an input's interval is held at the nearer end, so
    // that a lagging interpolator is never read outside its segment.
    std::pair<double, double> inputValues(double t);

    Signal& left() const { return *m_left; }
    Signal& right() const { return *m_right; }

protected:
    // Prepares both inputs and wraps each into an interpolator (unless it
    // is one already).
    void prepareAndInterpolate();

    SignalPtr m_left;
    SignalPtr m_right;
};

template <typename Op> class SignalOpSignal : public SignalOpSignalBase {
public:
    using SignalOpSignalBase::SignalOpSignalBase;

    double valueAt(double t) override
    {
        const auto [a, b] = inputValues(t);
        return Op::value(a, b);
    }
    Flags flags() override { return Op::flags(m_left->flags(), m_right->flags()); }
    void prepareInputs() override
    {
        if constexpr (Op::interpolates)
            prepareAndInterpolate();
    }
};

// ------------------------------------------------------ operator rules

namespace SignalOperatorRules {
using Flags = Signal::Flags;
Flags mode(Flags f);
Flags mono(Flags f);
Flags swap(Flags f);
bool constantZero(Flags f);
Flags multiplied(Flags x, Flags y);
Flags added(Flags a, Flags b);
Flags negated(Flags f);
} // namespace SignalOperatorRules

#define ORVANE_SCALAR_OP(Name)                                                                                         \
    struct Name {                                                                                                      \
        static double value(double v, double s);                                                                       \
        static Signal::Flags flags(Signal::Flags g, double s);                                                         \
    };
#define ORVANE_SIGNAL_OP(Name, Interpolates)                                                                           \
    struct Name {                                                                                                      \
        static constexpr bool interpolates = Interpolates;                                                             \
        static double value(double a, double b);                                                                       \
        static Signal::Flags flags(Signal::Flags a, Signal::Flags b);                                                  \
    };

ORVANE_SCALAR_OP(SignalOpScalarLog)
ORVANE_SCALAR_OP(SignalOpScalarAdd)
ORVANE_SCALAR_OP(SignalOpScalarSubtract)
ORVANE_SCALAR_OP(SignalOpScalarMultiply)
ORVANE_SCALAR_OP(SignalOpScalarDivide)
ORVANE_SCALAR_OP(SignalOpScalarAnd)
ORVANE_SCALAR_OP(SignalOpScalarOr)
ORVANE_SCALAR_OP(SignalOpScalarXor)
ORVANE_SCALAR_OP(SignalOpScalarLessThan)
ORVANE_SCALAR_OP(SignalOpScalarLessOrEqualThan)
ORVANE_SCALAR_OP(SignalOpScalarGreaterThan)
ORVANE_SCALAR_OP(SignalOpScalarGreaterOrEqualThan)
ORVANE_SCALAR_OP(SignalOpScalarEqualTo)
ORVANE_SCALAR_OP(SignalOpScalarNotEqualTo)
ORVANE_SCALAR_OP(SignalOpScalarCutLessThan)
ORVANE_SCALAR_OP(SignalOpScalarCutGreaterThan)

ORVANE_SIGNAL_OP(SignalOpSignalAdd, true)
ORVANE_SIGNAL_OP(SignalOpSignalSubtract, true)
ORVANE_SIGNAL_OP(SignalOpSignalMultiply, true)
ORVANE_SIGNAL_OP(SignalOpSignalDivide, true)
ORVANE_SIGNAL_OP(SignalOpSignalAnd, false)
ORVANE_SIGNAL_OP(SignalOpSignalOr, false)
ORVANE_SIGNAL_OP(SignalOpSignalXor, false)
ORVANE_SIGNAL_OP(SignalOpSignalLessThan, false)
ORVANE_SIGNAL_OP(SignalOpSignalLessOrEqualThan, false)
ORVANE_SIGNAL_OP(SignalOpSignalGreaterThan, false)
ORVANE_SIGNAL_OP(SignalOpSignalGreaterOrEqualThan, false)
ORVANE_SIGNAL_OP(SignalOpSignalEqualTo, false)
ORVANE_SIGNAL_OP(SignalOpSignalNotEqualTo, false)
ORVANE_SIGNAL_OP(SignalOpSignalMaximize, true)
ORVANE_SIGNAL_OP(SignalOpSignalMinimize, true)

#undef ORVANE_SCALAR_OP
#undef ORVANE_SIGNAL_OP
