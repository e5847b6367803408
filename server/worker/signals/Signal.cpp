#include "worker/signals/Signal.h"

void Signal::releaseInputs(std::vector<std::unique_ptr<Signal>>&) { }

Signal::Flags Signal::constantFlags(double s)
{
    if (std::isnan(s))
        return FlagConstant;
    if (s > 0.0)
        return FlagNonNegative | FlagConstant;
    if (s < 0.0)
        return FlagNonPositive | FlagConstant;
    return FlagConstantZero;
}

double heldValueAt(Signal& s, double t)
{
    if (!(t > 0.0) || !(t > s.currentTime()))
        return s.valueAt(0.0);
    const double next = s.nextTime();
    return s.valueAt(t > next ? next : t);
}

void destroySignalTree(SignalPtr root) noexcept
{
    std::vector<SignalPtr> pending;
    if (root)
        pending.push_back(std::move(root));
    while (!pending.empty()) {
        SignalPtr node = std::move(pending.back());
        pending.pop_back();
        // The node dies without inputs; they wait in the list.
        node->releaseInputs(pending);
    }
}

SignalUnaryOperation::SignalUnaryOperation(SignalPtr input)
    : m_input(std::move(input))
{
}

SignalUnaryOperation::~SignalUnaryOperation()
{
    if (m_input)
        destroySignalTree(std::move(m_input));
}

void SignalUnaryOperation::releaseInputs(std::vector<SignalPtr>& inputs)
{
    if (m_input)
        inputs.push_back(std::move(m_input));
}
