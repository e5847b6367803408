#pragma once

// A metric is evaluated as a tree of signals. A signal is a time series seen
// through a cursor: a current event (time and value), the time of the next
// event, and the value at any time between the two. Sources are the leaves
// and read the trace store; operators and transforms are the inner nodes and
// own their inputs. One tree serves one request on one worker thread.

#include <cmath>
#include <cstdint>
#include <limits>
#include <memory>
#include <vector>

class Signal {
public:
    using Flags = std::uint32_t;

    // The values are >= 0, <= 0; they never decrease, never increase from
    // one event to the next.
    static constexpr Flags FlagNonNegative = 0x10000;
    static constexpr Flags FlagNonPositive = 0x20000;
    static constexpr Flags FlagNonDecreasing = 0x1000;
    static constexpr Flags FlagNonIncreasing = 0x2000;
    static constexpr Flags FlagSignMask = FlagNonNegative | FlagNonPositive;
    static constexpr Flags FlagConstant = FlagNonDecreasing | FlagNonIncreasing;
    static constexpr Flags FlagConstantZero = FlagSignMask | FlagConstant;
    // How a value relates to the time of its event.
    static constexpr Flags FlagModeMask = 0x700;
    static constexpr Flags ModePoint = 0x100;
    static constexpr Flags ModeHeld = 0x200;
    static constexpr Flags ModeIntervalEnd = 0x400;

    static constexpr double infinity = std::numeric_limits<double>::infinity();
    static constexpr double notANumber = std::numeric_limits<double>::quiet_NaN();

    Signal() = default;
    virtual ~Signal() = default;
    Signal(const Signal&) = delete;
    Signal& operator=(const Signal&) = delete;

    // Makes the event at t (the first of several), else the last one before
    // t, current; before the first event the signal stands at its start.
    virtual void seek(double t) = 0;
    // +infinity when the current event is the last.
    virtual double nextTime() = 0;
    virtual void advance() = 0;
    virtual double currentTime() = 0;
    // The value at t between the current and the next event; 0.0 means
    // "at the current event".
    virtual double valueAt(double t) = 0;
    virtual Flags flags() = 0;
    // Readies the subtree before evaluation (wraps inputs of arithmetic
    // operators into interpolators).
    virtual void prepareInputs() = 0;

    // Moves the owned inputs out into `inputs`, so that a tree is taken
    // apart without recursing once per level.
    virtual void releaseInputs(std::vector<std::unique_ptr<Signal>>& inputs);

    // The flags a signal that is constantly s would have.
    static Flags constantFlags(double s);
};

using SignalPtr = std::unique_ptr<Signal>;

// The value of s at t, with t held inside s's current interval: a time at
// or before the current event (or not a number) reads the current event, a
// time after the next event reads the next event. Never asks a signal for a
// time outside its interval.
double heldValueAt(Signal& s, double t);

// Destroys a whole tree with a work list instead of one nested destructor
// call per level.
void destroySignalTree(SignalPtr root) noexcept;

// The common base of the one-input nodes: the cursor follows the input.
class SignalUnaryOperation : public Signal {
public:
    explicit SignalUnaryOperation(SignalPtr input);
    ~SignalUnaryOperation() override;

    void seek(double t) override { m_input->seek(t); }
    double nextTime() override { return m_input->nextTime(); }
    void advance() override { m_input->advance(); }
    double currentTime() override { return m_input->currentTime(); }
    void prepareInputs() override { m_input->prepareInputs(); }
    void releaseInputs(std::vector<SignalPtr>& inputs) override;

    Signal& input() const { return *m_input; }

protected:
    SignalPtr m_input;
};

// The data-less base of the leaves.
class SignalSource : public Signal {
public:
    void prepareInputs() override { }
};
