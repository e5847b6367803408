#include "worker/signals/StateSignalSources.h"

#include "worker/signals/MetricExpressionLanguage.h"
#include "worker/statedb/EventBufferSearch.h"
#include "worker/statedb/StateDefinitions.h"

#include <algorithm>
#include <stdexcept>

namespace {

constexpr double infinity = Signal::infinity;

bool isSelected(const StateMask& selection, std::uint64_t state)
{
    return state < selection.size() && selection[static_cast<std::size_t>(state)];
}

double valueSetTest(const CompressedSet<int>& valueSet, double value)
{
    if (valueSet.isEmpty())
        return value;
    return valueSet.contains(toInt32(value)) ? 1.0 : 0.0;
}

} // namespace

// ------------------------------------------------------------------ view

std::uint64_t StackEventView::frameOf(std::uint64_t i) const
{
    if (isEnter(i) || i == 0)
        return i;
    const TdbStateStack::Event& before = m_buffer->at(i - 1);
    return before.isEnter() ? i - 1 : before.index();
}

std::deque<std::uint64_t> StackEventView::openFramesAfter(std::uint64_t n) const
{
    std::deque<std::uint64_t> frames;
    if (n >= count())
        return frames;
    std::uint64_t frame = TdbStateStack::currentFrame(*m_buffer, n, TdbState::noFilterSlot);
    // Every step moves to an earlier enter, so the climb ends.
    while (frame != TdbStateStack::noEvent && frame < count()) {
        frames.push_front(frame);
        frame = TdbStateStack::parentFrame(*m_buffer, frame);
    }
    return frames;
}

double combineAttributeValues(const std::vector<double>& values, std::int32_t operation)
{
    if (operation == 1)
        throw std::invalid_argument("Should already be handled separately!");
    double result = Signal::notANumber;
    for (std::size_t k = 0; k < values.size(); ++k) {
        const double v = values[k];
        if (k == 0) {
            result = v;
            continue;
        }
        switch (operation) {
        case 0:
            result = v;
            break;
        case 2:
        case 5:
            result += v;
            break;
        case 3:
            result = std::min(result, v);
            break;
        case 4:
            result = std::max(result, v);
            break;
        default:
            throw std::invalid_argument("Should already be handled above!");
        }
    }
    if (operation == 5 && !values.empty())
        result /= static_cast<double>(values.size());
    return result;
}

// ---------------------------------------------------------------- stack

SignalSourceStack::SignalSourceStack(
    const TdbStateStack::SingleLocation& part, StateMask selection, std::int32_t metric, double timeFactor)
    : m_events(part.events())
    , m_timeFactor(timeFactor)
    , m_metric(metric)
    , m_selection(std::move(selection))
{
    seek(0.0);
}

bool SignalSourceStack::selected(std::uint64_t frame) const
{
    return isSelected(m_selection, m_events.stateOf(frame));
}

void SignalSourceStack::seek(double t)
{
    m_cursor = firstIndexAt(m_events.buffer(), t);
    m_openFrames = m_events.openFramesAfter(m_cursor);
}

double SignalSourceStack::nextTime()
{
    return m_cursor + 1 < m_events.count() ? m_events.time(m_cursor + 1) : infinity;
}

void SignalSourceStack::advance()
{
    if (m_cursor + 1 >= m_events.count())
        return;
    ++m_cursor;
    if (m_events.isEnter(m_cursor))
        m_openFrames.push_back(m_cursor);
    else if (m_openFrames.size() > 1)
        m_openFrames.pop_back();
}

double SignalSourceStack::valueAt(double)
{
    switch (m_metric) {
    case 1:
        for (std::size_t k = m_openFrames.size(); k-- > 1;) {
            if (selected(m_openFrames[k]))
                return 1.0;
        }
        return 0.0;
    case 2:
        return !m_openFrames.empty() && selected(m_openFrames.back()) ? 1.0 : 0.0;
    case 4:
        if (!m_openFrames.empty() && selected(m_openFrames.back()) && m_cursor + 1 < m_events.count())
            return (m_events.time(m_cursor + 1) - m_events.time(m_cursor)) * m_timeFactor;
        return 0.0;
    default:
        return 0.0;
    }
}

Signal::Flags SignalSourceStack::flags()
{
    return (m_metric >= 1 && m_metric <= 4) ? (FlagNonNegative | ModeHeld) : 0;
}

// ------------------------------------------------------------ call count

SignalSourceStackCallNum::SignalSourceStackCallNum(
    const TdbStateStack::SingleLocation& part, StateMask selection, std::int32_t mode)
    : m_events(part.events())
    , m_selection(std::move(selection))
    , m_mode(mode)
{
    seek(0.0);
}

bool SignalSourceStackCallNum::counted(std::uint64_t i) const
{
    if (i >= m_events.count())
        return false;
    switch (m_mode) {
    case 0:
        return m_events.isEnter(i) && isSelected(m_selection, m_events.stateOf(i));
    case 1:
        return !m_events.isEnter(i) && isSelected(m_selection, m_events.stateOf(i));
    case 2:
        return isSelected(m_selection, m_events.stateOf(i));
    default:
        return false;
    }
}

void SignalSourceStackCallNum::skipToCounted()
{
    if (m_mode < 0 || m_mode > 2) {
        m_cursor = m_events.count();
        return;
    }
    while (m_cursor < m_events.count() && !counted(m_cursor))
        ++m_cursor;
}

void SignalSourceStackCallNum::seek(double t)
{
    if (!(t > m_currentTime)) {
        m_count = 0.0;
        m_currentTime = 0.0;
        m_cursor = 0;
        skipToCounted();
    }
    while (t > m_currentTime && t >= nextTime() && m_cursor < m_events.count())
        advance();
}

double SignalSourceStackCallNum::nextTime()
{
    return m_cursor < m_events.count() ? m_events.time(m_cursor) : infinity;
}

void SignalSourceStackCallNum::advance()
{
    if (m_cursor >= m_events.count())
        return;
    m_currentTime = m_events.time(m_cursor);
    m_count += 1.0;
    ++m_cursor;
    skipToCounted();
}

// ------------------------------------------------------ inclusive duration

SignalSourceStackIncl::SignalSourceStackIncl(
    const TdbStateStack::SingleLocation& part, StateMask selection, double timeFactor)
    : m_events(part.events())
    , m_timeFactor(timeFactor)
    , m_selection(std::move(selection))
{
    seek(0.0);
}

bool SignalSourceStackIncl::inSubset(std::uint64_t i) const
{
    return i < m_events.count() && isSelected(m_selection, m_events.stateOf(i));
}

std::uint64_t SignalSourceStackIncl::closingLeave(std::uint64_t enter) const
{
    std::uint64_t depth = 1;
    for (std::uint64_t j = enter; j < m_events.count(); ++j) {
        if (m_events.isEnter(j)) {
            ++depth;
        } else {
            if (depth <= 2)
                return j;
            --depth;
        }
    }
    return m_events.count();
}

std::uint64_t SignalSourceStackIncl::nextSubsetEnter(std::uint64_t from) const
{
    for (std::uint64_t j = from; j < m_events.count(); ++j) {
        if (m_events.isEnter(j) && inSubset(j))
            return j;
    }
    return m_events.count();
}

double SignalSourceStackIncl::lastSubsetTime() const
{
    for (std::uint64_t j = m_events.count(); j-- > 0;) {
        if (inSubset(j))
            return m_events.time(j);
    }
    return 0.0;
}

void SignalSourceStackIncl::advance()
{
    if (m_cursor >= m_events.count()) {
        m_currentTime = lastSubsetTime();
        return;
    }
    m_currentTime = m_events.time(m_cursor);
    if (m_events.isEnter(m_cursor) && inSubset(m_cursor))
        m_cursor = closingLeave(m_cursor);
    else
        m_cursor = nextSubsetEnter(m_cursor);
}

void SignalSourceStackIncl::seek(double t)
{
    const std::uint64_t count = m_events.count();
    const std::deque<std::uint64_t> frames = m_events.openFramesAfter(firstIndexAt(m_events.buffer(), t));
    for (const std::uint64_t frame : frames) {
        if (!inSubset(frame))
            continue;
        m_currentTime = m_events.time(frame);
        m_cursor = closingLeave(frame);
        while (t > m_currentTime && t >= nextTime() && m_cursor < count)
            advance();
        return;
    }
    m_cursor = m_events.buffer().indexAt(t);
    if (m_cursor >= count) {
        m_currentTime = lastSubsetTime();
        return;
    }
    while (!inSubset(m_cursor) && m_cursor > 0)
        --m_cursor;
    if (inSubset(m_cursor)) {
        while (m_cursor > 0 && m_events.time(m_cursor - 1) == m_events.time(m_cursor))
            --m_cursor;
        while (!inSubset(m_cursor))
            ++m_cursor;
    }
    advance();
}

double SignalSourceStackIncl::nextTime()
{
    return m_cursor < m_events.count() ? m_events.time(m_cursor) : infinity;
}

double SignalSourceStackIncl::valueAt(double)
{
    if (m_cursor < m_events.count() && !m_events.isEnter(m_cursor))
        return (nextTime() - m_currentTime) * m_timeFactor;
    return 0.0;
}

// ------------------------------------------------------------ attributes

SignalSourceStackXAttr::SignalSourceStackXAttr(const TdbStateStack::SingleLocation& part, std::int32_t attributeId,
    std::int32_t operation, StateMask selection, CompressedSet<int> valueSet)
    : m_part(&part)
    , m_events(part.events())
    , m_attributeId(attributeId)
    , m_operation(operation)
    , m_selection(std::move(selection))
    , m_valueSet(std::move(valueSet))
{
    seek(0.0);
}

bool SignalSourceStackXAttr::relevant(std::uint64_t i) const
{
    return m_selection.empty() || isSelected(m_selection, m_events.stateOf(i));
}

std::uint64_t SignalSourceStackXAttr::firstRelevant(std::uint64_t from) const
{
    while (from < m_events.count() && !relevant(from))
        ++from;
    return from;
}

void SignalSourceStackXAttr::apply(std::uint64_t i)
{
    if (m_events.isEnter(i))
        m_openFrames.push_back(i);
    else if (!m_openFrames.empty())
        m_openFrames.pop_back();
}

void SignalSourceStackXAttr::seek(double t)
{
    m_openFrames.clear();
    const std::uint64_t n = firstIndexAt(m_events.buffer(), t);
    for (const std::uint64_t frame : m_events.openFramesAfter(n)) {
        if (relevant(frame))
            m_openFrames.push_back(frame);
    }
    if (n >= m_events.count()) {
        m_cursor = n;
        m_next = n + 1;
        return;
    }
    m_cursor = firstRelevant(n);
    if (m_cursor >= m_events.count())
        m_openFrames.clear();
    else if (m_cursor > n)
        apply(m_cursor);
    m_next = firstRelevant(m_cursor + 1);
}

double SignalSourceStackXAttr::nextTime()
{
    return m_next < m_events.count() ? m_events.time(m_next) : infinity;
}

void SignalSourceStackXAttr::advance()
{
    if (m_cursor >= m_events.count())
        return;
    m_cursor = m_next;
    m_next = m_cursor < m_events.count() ? firstRelevant(m_cursor + 1) : m_events.count();
    if (m_cursor < m_events.count())
        apply(m_cursor);
    else
        m_openFrames.clear();
}

double SignalSourceStackXAttr::currentTime()
{
    return m_cursor < m_events.count() ? m_events.time(m_cursor) : infinity;
}

double SignalSourceStackXAttr::frameValue(std::uint64_t frame) const
{
    const AttributeList* attributes = m_part->attributesOf(frame);
    if (attributes == nullptr)
        return Signal::notANumber;
    for (const auto& [id, value] : *attributes) {
        if (id == m_attributeId)
            return valueSetTest(m_valueSet, value);
    }
    return Signal::notANumber;
}

double SignalSourceStackXAttr::valueAt(double)
{
    if (m_operation == 1)
        return m_openFrames.empty() ? Signal::notANumber : frameValue(m_openFrames.back());
    std::vector<double> values;
    for (std::size_t k = m_openFrames.size(); k-- > 0;) {
        const double value = frameValue(m_openFrames[k]);
        if (!std::isnan(value))
            values.push_back(value);
    }
    return combineAttributeValues(values, m_operation);
}

// ------------------------------------------------------------ tree form

SignalSourceStateTree::SignalSourceStateTree(const TdbStateTree& database, const TdbStateTree::SingleLocation& part,
    CompressedSet<int> selection, std::int32_t kind, std::int32_t attributeId, std::int32_t attributeValueKind,
    std::int32_t operation, CompressedSet<int> valueSet, double timeFactor)
    : m_database(&database)
    , m_part(&part)
    , m_events(&part.events())
    , m_selection(std::move(selection))
    , m_kind(kind)
    , m_attributeId(attributeId)
    , m_attributeValueKind(attributeValueKind)
    , m_operation(operation)
    , m_valueSet(std::move(valueSet))
    , m_timeFactor(timeFactor)
{
    seek(0.0);
}

std::int32_t SignalSourceStateTree::stateOfNode(std::uint32_t node) const
{
    const StateDefinitions& definitions = m_database->definitions();
    if (node >= definitions.contextCount())
        throw std::out_of_range("Call-tree node " + std::to_string(node) + " is past the node table!");
    return definitions.context(node).functionId;
}

std::int32_t SignalSourceStateTree::stateOf(std::uint64_t i) const
{
    return stateOfNode(m_events->at(i).context);
}

bool SignalSourceStateTree::isSample(std::uint64_t i) const
{
    const std::uint8_t kind = m_events->at(i).kind;
    return kind != TdbStateTree::enterKind && kind != TdbStateTree::leaveKind;
}

bool SignalSourceStateTree::relevant(std::uint64_t i) const
{
    // Whether a selected function is the innermost one changes also where
    // other functions are entered or left.
    if (m_kind == 2 || m_kind == 4)
        return true;
    if (!m_selection.contains(stateOf(i)))
        return false;
    const std::uint8_t kind = m_events->at(i).kind;
    switch (m_kind) {
    case 5:
        return kind == TdbStateTree::enterKind;
    case 6:
        return kind == TdbStateTree::leaveKind;
    case 7:
        return !isSample(i);
    case 8:
        return isSample(i);
    default:
        return true;
    }
}

void SignalSourceStateTree::tally(std::uint64_t i)
{
    const std::uint8_t kind = m_events->at(i).kind;
    if (kind == TdbStateTree::enterKind)
        m_calls += 1.0;
    else if (kind == TdbStateTree::leaveKind)
        m_leaves += 1.0;
    else
        m_hits += 1.0;
}

std::uint64_t SignalSourceStateTree::nextRelevant() const
{
    if (!m_nextKnown) {
        std::uint64_t next = m_cursor + 1;
        while (next < m_events->size() && !relevant(next))
            ++next;
        m_cachedNext = next;
        m_nextKnown = true;
    }
    return m_cachedNext;
}

void SignalSourceStateTree::seek(double t)
{
    m_cursor = firstIndexAt(*m_events, t);
    m_nextKnown = false;
    m_hits = m_calls = m_leaves = 0.0;
    if (m_kind == 5 || m_kind == 7 || m_kind == 8) {
        for (std::uint64_t j = 0; j <= m_cursor && j < m_events->size(); ++j) {
            if (m_selection.contains(stateOf(j)))
                tally(j);
        }
    }
}

double SignalSourceStateTree::nextTime()
{
    const std::uint64_t next = nextRelevant();
    return next < m_events->size() ? m_events->at(next).time : infinity;
}

void SignalSourceStateTree::advance()
{
    const std::uint64_t next = nextRelevant();
    if (next >= m_events->size())
        return;
    m_cursor = next;
    m_nextKnown = false;
    tally(m_cursor);
}

void SignalSourceStateTree::fillFrames()
{
    m_frames.clear();
    const StateDefinitions& definitions = m_database->definitions();
    const TdbStateTree::Event& event = m_events->at(m_cursor);
    std::uint32_t node = event.context;
    // A leave stands for the time after the call it closes.
    if (event.kind == TdbStateTree::leaveKind && node < definitions.contextCount()
        && node != definitions.noStateContext())
        node = definitions.context(node).parentIndex;
    // At most one step per node: a damaged parent chain cannot loop.
    for (std::size_t steps = 0; steps < definitions.contextCount(); ++steps) {
        if (node >= definitions.contextCount() || node == definitions.noStateContext())
            break;
        m_frames.push_back(node);
        node = definitions.context(node).parentIndex;
    }
    std::reverse(m_frames.begin(), m_frames.end());
}

double SignalSourceStateTree::nodeValue(std::uint32_t node, bool currentNode) const
{
    const auto find = [this](const AttributeList* attributes, double& value) {
        if (attributes == nullptr)
            return false;
        for (const auto& [id, v] : *attributes) {
            if (id == m_attributeId) {
                value = v;
                return true;
            }
        }
        return false;
    };
    double value = Signal::notANumber;
    const bool found = (currentNode && find(m_part->attributesOf(m_cursor), value))
        || find(m_database->definitions().contextProperties(node), value);
    if (!found)
        return Signal::notANumber;
    if (!m_valueSet.isEmpty())
        return valueSetTest(m_valueSet, value);
    return m_attributeValueKind == 8 ? value * m_timeFactor : value;
}

double SignalSourceStateTree::valueAt(double)
{
    if (m_kind >= 5 && m_kind <= 8) {
        switch (m_kind) {
        case 5:
            return m_calls;
        case 6:
            return m_leaves;
        case 7:
            return m_calls + m_leaves;
        default:
            return m_hits;
        }
    }
    if (m_kind < 0 || m_kind > 4)
        return 0.0;
    fillFrames();
    const auto selectedNode = [this](std::uint32_t node) { return m_selection.contains(stateOfNode(node)); };
    const bool hasNext = m_cursor + 1 < m_events->size();
    switch (m_kind) {
    case 1:
        return std::any_of(m_frames.begin(), m_frames.end(), selectedNode) ? 1.0 : 0.0;
    case 2:
        return !m_frames.empty() && selectedNode(m_frames.back()) ? 1.0 : 0.0;
    case 3:
    case 4: {
        const bool active = m_kind == 3 ? std::any_of(m_frames.begin(), m_frames.end(), selectedNode)
                                        : (!m_frames.empty() && selectedNode(m_frames.back()));
        if (active && hasNext)
            return (m_events->at(m_cursor + 1).time - m_events->at(m_cursor).time) * m_timeFactor;
        return 0.0;
    }
    default:
        break;
    }
    // Attribute values over the selected frames.
    std::vector<std::uint32_t> selected;
    for (const std::uint32_t node : m_frames) {
        if (selectedNode(node))
            selected.push_back(node);
    }
    const std::uint32_t currentNode = m_events->at(m_cursor).context;
    if (m_operation == 1)
        return selected.empty() ? Signal::notANumber : nodeValue(selected.back(), selected.back() == currentNode);
    std::vector<double> values;
    for (const std::uint32_t node : selected) {
        const double value = nodeValue(node, node == currentNode);
        if (!std::isnan(value))
            values.push_back(value);
    }
    return combineAttributeValues(values, m_operation);
}

Signal::Flags SignalSourceStateTree::flags()
{
    if (m_kind == 0)
        return ModeHeld;
    if (m_kind >= 1 && m_kind <= 4)
        return FlagNonNegative | ModeHeld;
    if (m_kind >= 5 && m_kind <= 8)
        return FlagNonNegative | FlagNonDecreasing | ModeHeld;
    return 0;
}
