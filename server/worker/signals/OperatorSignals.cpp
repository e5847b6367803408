#include "worker/signals/OperatorSignals.h"

#include "worker/signals/TransformSignals.h"

namespace SignalOperatorRules {

namespace {
constexpr Flags NN = Signal::FlagNonNegative;
constexpr Flags NP = Signal::FlagNonPositive;
constexpr Flags INC = Signal::FlagNonDecreasing;
constexpr Flags DEC = Signal::FlagNonIncreasing;
constexpr Flags CONST = Signal::FlagConstant;
constexpr Flags PROPERTIES = NN | NP | INC | DEC;
} // namespace

Flags mode(Flags f)
{
    return f & Signal::FlagModeMask;
}

Flags mono(Flags f)
{
    return f & CONST;
}

Flags swap(Flags f)
{
    return ((f & INC) ? DEC : 0) | ((f & DEC) ? INC : 0);
}

bool constantZero(Flags f)
{
    return (f & Signal::FlagConstantZero) == Signal::FlagConstantZero;
}

Flags negated(Flags f)
{
    return mode(f) | ((f & NN) ? NP : 0) | ((f & NP) ? NN : 0) | swap(f);
}

Flags multiplied(Flags x, Flags y)
{
    const Flags sign = (((x & NN) && (y & NN)) || ((x & NP) && (y & NP))) ? NN : NP;
    Flags monotony = 0;
    if ((y & CONST) == CONST)
        monotony = (y & NN) ? mono(x) : (y & NP) ? swap(x) : 0;
    else if ((x & CONST) == CONST)
        monotony = (x & NN) ? mono(y) : (x & NP) ? swap(y) : 0;
    return mode(x | y) | sign | monotony;
}

Flags added(Flags a, Flags b)
{
    const Flags m = mode(a | b);
    if (constantZero(b))
        return m | a;
    if (constantZero(a))
        return m | b;
    return m | (a & b & PROPERTIES);
}

} // namespace SignalOperatorRules

using namespace SignalOperatorRules;

namespace {

double truth(bool value)
{
    return value ? 1.0 : 0.0;
}

double maximize(double a, double b)
{
    if (std::isnan(a))
        return b;
    if (std::isnan(b))
        return a;
    return a < b ? b : a;
}

double minimize(double a, double b)
{
    if (std::isnan(a))
        return b;
    if (std::isnan(b))
        return a;
    return a > b ? b : a;
}

double nextOrEnd(Signal& s)
{
    const double next = s.nextTime();
    return std::isnan(next) ? Signal::infinity : next;
}

} // namespace

// ------------------------------------------------------------ scalar rules

double SignalOpScalarLog::value(double v, double s)
{
    if (std::isnan(v))
        return Signal::notANumber;
    if (v > 0.0)
        return std::log(v) / s;
    if (v < 0.0)
        return -(std::log(-v) / s);
    return 0.0;
}

Signal::Flags SignalOpScalarLog::flags(Flags g, double s)
{
    if (s == 0.0)
        return mode(g);
    const double k = 1.0 / s;
    Flags flags = mode(g) | NP;
    if (k >= 0.0)
        flags |= mono(g);
    else if (k < 0.0)
        flags |= swap(g);
    return flags;
}

double SignalOpScalarAdd::value(double v, double s)
{
    return v + s;
}

Signal::Flags SignalOpScalarAdd::flags(Flags g, double s)
{
    if (s == 0.0)
        return g;
    if (constantZero(g))
        return Signal::constantFlags(s);
    return mode(g) | (g & Signal::constantFlags(s) & (NN | NP | CONST));
}

double SignalOpScalarSubtract::value(double v, double s)
{
    return v - s;
}

Signal::Flags SignalOpScalarSubtract::flags(Flags g, double s)
{
    return SignalOpScalarAdd::flags(g, -s);
}

double SignalOpScalarMultiply::value(double v, double s)
{
    return v * s;
}

Signal::Flags SignalOpScalarMultiply::flags(Flags g, double s)
{
    return multiplied(g, Signal::constantFlags(s));
}

double SignalOpScalarDivide::value(double v, double s)
{
    return s == 0.0 ? Signal::notANumber : v / s;
}

Signal::Flags SignalOpScalarDivide::flags(Flags g, double s)
{
    if (s == 0.0)
        return mode(g);
    return multiplied(g, Signal::constantFlags(1.0 / s));
}

double SignalOpScalarAnd::value(double v, double s)
{
    return truth(v > 0.0 && s > 0.0);
}

Signal::Flags SignalOpScalarAnd::flags(Flags g, double s)
{
    if (s <= 0.0 || (g & NP))
        return mode(g) | NN | NP | CONST;
    return mode(g) | NN;
}

double SignalOpScalarOr::value(double v, double s)
{
    return truth(v > 0.0 || s > 0.0);
}

Signal::Flags SignalOpScalarOr::flags(Flags g, double s)
{
    if (s > 0.0)
        return mode(g) | NN | CONST;
    if (s <= 0.0 && (g & NP))
        return mode(g) | NN | NP | CONST;
    return mode(g) | NN;
}

double SignalOpScalarXor::value(double v, double s)
{
    return truth((v > 0.0) != (s > 0.0));
}

Signal::Flags SignalOpScalarXor::flags(Flags g, double s)
{
    if (s <= 0.0 && (g & NP))
        return mode(g) | NN | NP | CONST;
    return mode(g) | NN;
}

double SignalOpScalarLessThan::value(double v, double s)
{
    return truth(v < s);
}

Signal::Flags SignalOpScalarLessThan::flags(Flags g, double s)
{
    if ((g & NP) && s > 0.0)
        return mode(g) | NN | CONST;
    if ((g & NN) && s < 0.0)
        return mode(g) | NN | NP | CONST;
    return mode(g) | NN | swap(g);
}

double SignalOpScalarLessOrEqualThan::value(double v, double s)
{
    return truth(v <= s);
}

Signal::Flags SignalOpScalarLessOrEqualThan::flags(Flags g, double s)
{
    if (s <= 0.0 && (g & NP))
        return mode(g) | NN | CONST;
    return mode(g) | NN | swap(g);
}

double SignalOpScalarGreaterThan::value(double v, double s)
{
    return truth(v > s);
}

Signal::Flags SignalOpScalarGreaterThan::flags(Flags g, double s)
{
    if (s >= 0.0 && (g & NP))
        return mode(g) | NN | NP | CONST;
    return mode(g) | NN | mono(g);
}

double SignalOpScalarGreaterOrEqualThan::value(double v, double s)
{
    return truth(v >= s);
}

Signal::Flags SignalOpScalarGreaterOrEqualThan::flags(Flags g, double s)
{
    if (s <= 0.0 && (g & NP))
        return mode(g) | NN | CONST;
    return mode(g) | NN | mono(g);
}

double SignalOpScalarEqualTo::value(double v, double s)
{
    return truth(v == s);
}

Signal::Flags SignalOpScalarEqualTo::flags(Flags g, double s)
{
    if (constantZero(g) && s == 0.0)
        return mode(g) | NN | CONST;
    return mode(g) | NN;
}

double SignalOpScalarNotEqualTo::value(double v, double s)
{
    return v == s ? 0.0 : 1.0;
}

Signal::Flags SignalOpScalarNotEqualTo::flags(Flags g, double s)
{
    if (constantZero(g) && s == 0.0)
        return mode(g) | NN | NP | CONST;
    return mode(g) | NN;
}

double SignalOpScalarCutLessThan::value(double v, double s)
{
    return maximize(v, s);
}

Signal::Flags SignalOpScalarCutLessThan::flags(Flags g, double)
{
    return mode(g) | mono(g);
}

double SignalOpScalarCutGreaterThan::value(double v, double s)
{
    return minimize(v, s);
}

Signal::Flags SignalOpScalarCutGreaterThan::flags(Flags g, double)
{
    return mode(g) | mono(g);
}

// ------------------------------------------------------------ signal rules

double SignalOpSignalAdd::value(double a, double b)
{
    return a + b;
}

Signal::Flags SignalOpSignalAdd::flags(Flags a, Flags b)
{
    return added(a, b);
}

double SignalOpSignalSubtract::value(double a, double b)
{
    return a - b;
}

Signal::Flags SignalOpSignalSubtract::flags(Flags a, Flags b)
{
    return added(a, negated(b));
}

double SignalOpSignalMultiply::value(double a, double b)
{
    return a * b;
}

Signal::Flags SignalOpSignalMultiply::flags(Flags a, Flags b)
{
    return multiplied(a, b);
}

double SignalOpSignalDivide::value(double a, double b)
{
    return b == 0.0 ? Signal::notANumber : a / b;
}

Signal::Flags SignalOpSignalDivide::flags(Flags a, Flags b)
{
    return mode(a | b);
}

double SignalOpSignalAnd::value(double a, double b)
{
    return truth(a > 0.0 && b > 0.0);
}

Signal::Flags SignalOpSignalAnd::flags(Flags a, Flags b)
{
    if ((a & NP) || (b & NP))
        return mode(a | b) | NN | NP | CONST;
    return mode(a | b) | NN;
}

double SignalOpSignalOr::value(double a, double b)
{
    return truth(a > 0.0 || b > 0.0);
}

Signal::Flags SignalOpSignalOr::flags(Flags a, Flags b)
{
    if ((a & NP) && (b & NP))
        return mode(a | b) | NN | NP | CONST;
    return mode(a | b) | NN;
}

double SignalOpSignalXor::value(double a, double b)
{
    return truth((a > 0.0) != (b > 0.0));
}

Signal::Flags SignalOpSignalXor::flags(Flags a, Flags b)
{
    return SignalOpSignalOr::flags(a, b);
}

double SignalOpSignalLessThan::value(double a, double b)
{
    return truth(a < b);
}

Signal::Flags SignalOpSignalLessThan::flags(Flags a, Flags b)
{
    if ((a & NN) && (b & NP))
        return mode(a | b) | NN | NP | CONST;
    return mode(a | b) | NN;
}

double SignalOpSignalLessOrEqualThan::value(double a, double b)
{
    return truth(a <= b);
}

Signal::Flags SignalOpSignalLessOrEqualThan::flags(Flags a, Flags b)
{
    if ((a & NP) && (b & NP))
        return mode(a | b) | NN | CONST;
    return mode(a | b) | NN;
}

double SignalOpSignalGreaterThan::value(double a, double b)
{
    return truth(a > b);
}

Signal::Flags SignalOpSignalGreaterThan::flags(Flags a, Flags b)
{
    if ((a & NP) && (b & NN))
        return mode(a | b) | NN | NP | CONST;
    return mode(a | b) | NN;
}

double SignalOpSignalGreaterOrEqualThan::value(double a, double b)
{
    return truth(a >= b);
}

Signal::Flags SignalOpSignalGreaterOrEqualThan::flags(Flags a, Flags b)
{
    return SignalOpSignalLessOrEqualThan::flags(a, b);
}

double SignalOpSignalEqualTo::value(double a, double b)
{
    return truth(a == b);
}

Signal::Flags SignalOpSignalEqualTo::flags(Flags a, Flags b)
{
    if (constantZero(a) && constantZero(b))
        return mode(a | b) | NN | CONST;
    return mode(a | b) | NN;
}

double SignalOpSignalNotEqualTo::value(double a, double b)
{
    return a == b ? 0.0 : 1.0;
}

Signal::Flags SignalOpSignalNotEqualTo::flags(Flags a, Flags b)
{
    if (constantZero(a) && constantZero(b))
        return mode(a | b) | NN | NP | CONST;
    return mode(a | b) | NN;
}

double SignalOpSignalMaximize::value(double a, double b)
{
    return maximize(a, b);
}

Signal::Flags SignalOpSignalMaximize::flags(Flags a, Flags b)
{
    return mode(a | b) | (a & b & CONST);
}

double SignalOpSignalMinimize::value(double a, double b)
{
    return minimize(a, b);
}

Signal::Flags SignalOpSignalMinimize::flags(Flags a, Flags b)
{
    return mode(a | b) | (a & b & CONST);
}

// ------------------------------------------------------- one-input nodes

double SignalIsNan::valueAt(double t)
{
    return truth(std::isnan(m_input->valueAt(t > 0.0 ? t : 0.0)));
}

Signal::Flags SignalIsNan::flags()
{
    return mode(m_input->flags()) | NN;
}

SignalMapNan::SignalMapNan(SignalPtr input, double replacement)
    : SignalUnaryOperation(std::move(input))
    , m_replacement(replacement)
{
}

double SignalMapNan::valueAt(double t)
{
    const double v = m_input->valueAt(t > 0.0 ? t : 0.0);
    return std::isnan(v) ? m_replacement : v;
}

Signal::Flags SignalMapNan::flags()
{
    return mode(m_input->flags()) | NN;
}

double SignalNot::valueAt(double t)
{
    return m_input->valueAt(t > 0.0 ? t : 0.0) > 0.0 ? 0.0 : 1.0;
}

Signal::Flags SignalNot::flags()
{
    const Flags g = m_input->flags();
    Flags flags = mode(g) | NN;
    if (((g & NP) && (g & Signal::FlagNonIncreasing)) || (!(g & NP) && (g & CONST) == CONST))
        flags |= CONST;
    return flags;
}

// ------------------------------------------------------------ two inputs

SignalOpSignalBase::SignalOpSignalBase(SignalPtr left, SignalPtr right)
    : m_left(std::move(left))
    , m_right(std::move(right))
{
}

SignalOpSignalBase::~SignalOpSignalBase()
{
    std::vector<SignalPtr> inputs;
    releaseInputs(inputs);
    for (SignalPtr& input : inputs)
        destroySignalTree(std::move(input));
}

void SignalOpSignalBase::releaseInputs(std::vector<SignalPtr>& inputs)
{
    // The right input goes last, so a work list takes it apart first.
    if (m_left)
        inputs.push_back(std::move(m_left));
    if (m_right)
        inputs.push_back(std::move(m_right));
}

void SignalOpSignalBase::seek(double t)
{
    m_left->seek(t);
    m_right->seek(t);
}

double SignalOpSignalBase::nextTime()
{
    const double nl = nextOrEnd(*m_left);
    const double nr = nextOrEnd(*m_right);
    return nl > nr ? nr : nl;
}

void SignalOpSignalBase::advance()
{
    const double nl = nextOrEnd(*m_left);
    const double nr = nextOrEnd(*m_right);
    if (nl <= nr && nl != infinity)
        m_left->advance();
    if (nl >= nr && nr != infinity)
        m_right->advance();
}

double SignalOpSignalBase::currentTime()
{
    const double cl = m_left->currentTime();
    const double cr = m_right->currentTime();
    return cl < cr ? cr : cl;
}

std::pair<double, double> SignalOpSignalBase::inputValues(double t)
{
    if (t > 0.0)
        return { heldValueAt(*m_left, t), heldValueAt(*m_right, t) };
    const double cl = m_left->currentTime();
    const double cr = m_right->currentTime();
    const bool unordered = std::isnan(cl) || std::isnan(cr);
    const double leftTime = (cl < cr || unordered) ? cr : 0.0;
    const double rightTime = (cl > cr || unordered) ? cl : 0.0;
    return { heldValueAt(*m_left, leftTime), heldValueAt(*m_right, rightTime) };
}

void SignalOpSignalBase::prepareAndInterpolate()
{
    m_left->prepareInputs();
    m_right->prepareInputs();
    if (dynamic_cast<SignalInterpol*>(m_left.get()) == nullptr)
        m_left = std::make_unique<SignalInterpol>(std::move(m_left));
    if (dynamic_cast<SignalInterpol*>(m_right.get()) == nullptr)
        m_right = std::make_unique<SignalInterpol>(std::move(m_right));
}
