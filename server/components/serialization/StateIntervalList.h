#pragma once

// Rows of pixel intervals: states in ascending order of their begin pixel,
// each lasting up to the begin of the next; the exclusive end of the last
// one is kept by the owner beside the list. Written once for any state type
// through StateIntervalTraits.

#include <cstdint>
#include <limits>
#include <stdexcept>
#include <utility>
#include <vector>

namespace serialization {

// What the list operations need of a state. The default form uses the
// state's own members begin(), setBegin(), combine() and State::empty().
template <typename State> struct StateIntervalTraits {
    static std::uint32_t begin(const State& s) { return s.begin(); }
    static void setBegin(State& s, std::uint32_t pixel) { s.setBegin(pixel); }
    static State empty(std::uint32_t pixel) { return State::empty(pixel); }
    // Folds other, covering the same pixels, into target.
    static void combine(State& target, const State& other) { target.combine(other); }
};

namespace stateintervals {

inline constexpr std::uint32_t openEnd = std::numeric_limits<std::uint32_t>::max();

inline const char* const nullListText = "Pointer to state vector may not be null!";
inline const char* const exclusiveEndText = "The exclusive end pixel must be strictly larger than the start pixel!";
inline const char* const intersectText = "Cannot append state intersecting with the state before the last one!";
inline const char* const gapText = "There should be no gap between states to be merged!";
inline const char* const lostBeginText
    = "All interval begins of the operands to be merged should appear in the result!";

// End of interval k of a list read as a merge operand.
template <typename State, typename Traits> std::uint32_t endOf(const std::vector<State>& list, std::size_t k)
{
    return k + 1 < list.size() ? Traits::begin(list[k + 1]) : openEnd;
}

} // namespace stateintervals

// Appends [begin of state, end) to the list whose last state ends at
// currentEnd; returns the new current end. Touches only the last state.
template <typename State, typename Traits = StateIntervalTraits<State>>
std::uint32_t appendState(std::vector<State>* list, std::uint32_t currentEnd, State state, std::uint32_t end)
{
    using namespace stateintervals;
    if (list == nullptr)
        throw std::invalid_argument(nullListText);
    if (end <= Traits::begin(state))
        throw std::invalid_argument(exclusiveEndText);
    if (list->empty()) {
        list->push_back(std::move(state));
        return end;
    }
    if (currentEnd <= Traits::begin(list->back()))
        throw std::invalid_argument(exclusiveEndText);

    if (Traits::begin(state) < Traits::begin(list->back())) {
        if (list->size() != 1)
            throw std::invalid_argument(intersectText);
        // The one stored state is appended to the new one instead.
        std::swap(list->back(), state);
        std::swap(currentEnd, end);
    }

    const std::uint32_t stateBegin = Traits::begin(state);
    if (stateBegin >= currentEnd) {
        if (stateBegin > currentEnd)
            list->push_back(Traits::empty(currentEnd));
        list->push_back(std::move(state));
        return end;
    }

    if (stateBegin > Traits::begin(list->back())) {
        State overlap = list->back();
        Traits::setBegin(overlap, stateBegin);
        list->push_back(std::move(overlap));
    }
    State& overlap = list->back();
    if (end > currentEnd) {
        Traits::combine(overlap, state);
        Traits::setBegin(state, currentEnd);
        list->push_back(std::move(state));
        return end;
    }
    if (end == currentEnd) {
        Traits::combine(overlap, state);
        return currentEnd;
    }
    State tail = overlap;
    Traits::combine(overlap, state);
    Traits::setBegin(tail, end);
    list->push_back(std::move(tail));
    return currentEnd;
}

// The combination of two complete lists whose last states are open-ended:
// every begin of both, each interval carrying both operands' states.
template <typename State, typename Traits = StateIntervalTraits<State>>
std::vector<State> mergeStates(std::vector<State> outer, std::vector<State> inner)
{
    using namespace stateintervals;
    if (inner.empty())
        return outer;
    if (outer.empty())
        return inner;

    std::vector<State> result;
    result.reserve(outer.size() + inner.size());
    std::uint32_t runningEnd = 0;
    std::size_t i = 0;
    for (std::size_t k = 0; k < outer.size(); ++k) {
        const std::uint32_t outerEnd = endOf<State, Traits>(outer, k);
        if (!result.empty() && Traits::begin(outer[k]) < runningEnd) {
            runningEnd = appendState<State, Traits>(&result, runningEnd, std::move(outer[k]), outerEnd);
        } else {
            result.push_back(std::move(outer[k]));
            runningEnd = outerEnd;
        }
        while (i < inner.size()) {
            const std::uint32_t innerEnd = endOf<State, Traits>(inner, i);
            const std::uint32_t lastBegin = Traits::begin(result.back());
            if (innerEnd < lastBegin)
                throw std::logic_error(gapText);
            if (innerEnd == lastBegin) {
                result.insert(result.end() - 1, std::move(inner[i]));
                ++i;
                continue;
            }
            if (Traits::begin(inner[i]) >= runningEnd)
                break;
            runningEnd = appendState<State, Traits>(&result, runningEnd, std::move(inner[i]), innerEnd);
            ++i;
        }
    }
    for (; i < inner.size(); ++i)
        result.push_back(std::move(inner[i]));
    return result;
}

// Like appendState, but the state may begin anywhere; reaching back before
// the last state costs a merge of the whole list.
template <typename State, typename Traits = StateIntervalTraits<State>>
std::uint32_t insertState(std::vector<State>* list, std::uint32_t currentEnd, State state, std::uint32_t end)
{
    using namespace stateintervals;
    if (list == nullptr)
        throw std::invalid_argument(nullListText);
    if (end <= Traits::begin(state))
        throw std::invalid_argument(exclusiveEndText);
    if (list->empty()) {
        list->push_back(std::move(state));
        return end;
    }
    // A list whose end does not lie after its last begin is no list to
    // merge with: refuse it as appendState does.
    if (currentEnd <= Traits::begin(list->back()))
        throw std::invalid_argument(exclusiveEndText);
    if (Traits::begin(state) >= Traits::begin(list->back()) || list->size() == 1)
        return appendState<State, Traits>(list, currentEnd, std::move(state), end);

    std::vector<State> outer = *list;
    outer.push_back(Traits::empty(currentEnd));
    std::vector<State> inner;
    inner.push_back(std::move(state));
    inner.push_back(Traits::empty(end));
    std::uint32_t runningEnd = currentEnd;
    if (end > currentEnd) {
        outer.push_back(Traits::empty(end));
        runningEnd = end;
    } else if (end < currentEnd) {
        inner.push_back(Traits::empty(currentEnd));
    }
    std::vector<State> merged = mergeStates<State, Traits>(std::move(outer), std::move(inner));
    *list = std::move(merged);
    for (std::size_t k = list->size(); k > 0; --k) {
        if (Traits::begin((*list)[k - 1]) == runningEnd) {
            list->erase(list->begin() + static_cast<std::ptrdiff_t>(k - 1), list->end());
            return runningEnd;
        }
    }
    throw std::logic_error(lostBeginText);
}

} // namespace serialization
