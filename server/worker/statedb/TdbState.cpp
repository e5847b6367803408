#include "worker/statedb/TdbState.h"

#include "serialization/CtpError.h"
#include "worker/statedb/FunctionFilterRules.h"
#include "worker/statedb/WorkerTraceData.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <sstream>
#include <stdexcept>
#include <string>

// ---- SingleLocation ------------------------------------------------------

TdbState::SingleLocation::SingleLocation()
    : m_openFrames { 0 }
{
}

TdbState::SingleLocation::~SingleLocation() = default;

std::uint32_t TdbState::SingleLocation::fingerprint() const
{
    const EventsInterface& events = eventsInterface();
    const std::uint64_t count = std::min<std::uint64_t>(eventCount(), 50);
    std::uint32_t h = 0;
    for (std::uint64_t i = 0; i < count; ++i) {
        int exponent = 0;
        const double mantissa = std::frexp(events.timeAt(i), &exponent);
        // Infinite and NaN times have no usable mantissa.
        const std::uint32_t v = (mantissa > 0.0 && std::isfinite(mantissa))
            ? static_cast<std::uint32_t>((mantissa - 0.5) * 2.0 * 4294967295.0)
            : 0u;
        std::uint32_t x = v ^ h;
        x += x << 12;
        x ^= x >> 22;
        x += x << 4;
        x ^= x >> 9;
        x += x << 10;
        x ^= x >> 2;
        x += x << 7;
        x ^= x >> 12;
        h = x;
    }
    return h;
}

const std::vector<std::uint64_t>& TdbState::SingleLocation::openFrames() const
{
    return m_openFrames;
}

std::vector<std::uint64_t>& TdbState::SingleLocation::openFrames()
{
    return m_openFrames;
}

const TdbState::EventAttributes* TdbState::SingleLocation::attributesOf(std::uint64_t index) const
{
    const auto found = m_eventAttributes.find(index);
    return found == m_eventAttributes.end() ? nullptr : &found->second;
}

const std::unordered_map<std::uint64_t, TdbState::EventAttributes>& TdbState::SingleLocation::eventAttributes() const
{
    return m_eventAttributes;
}

void TdbState::SingleLocation::storeAttributes(std::uint64_t index, const AttributeMap& attributes)
{
    if (attributes.empty())
        return;
    mergeAttributes(m_eventAttributes[index], attributes);
}

void TdbState::SingleLocation::storeAttribute(std::uint64_t index, std::int32_t id, double value)
{
    mergeAttribute(m_eventAttributes[index], id, value);
}

// ---- Condition -----------------------------------------------------------

TdbState::Condition::Condition(StateDefinitions* definitions, bool flag)
    : m_definitions(definitions)
    , m_tail(&m_next)
    , m_flag(flag)
{
}

TdbState::Condition::~Condition()
{
    // Unlink the chain one by one: a client may send very many rules.
    std::unique_ptr<Condition> next = std::move(m_next);
    while (next) {
        std::unique_ptr<Condition> after = std::move(next->m_next);
        next.reset();
        next = std::move(after);
    }
}

void TdbState::Condition::append(std::unique_ptr<Condition> condition)
{
    *m_tail = std::move(condition);
    if (*m_tail)
        m_tail = &(*m_tail)->m_next;
}

void TdbState::Condition::apply(unsigned) { }

TdbState::Condition* TdbState::Condition::next() const
{
    return m_next.get();
}

bool TdbState::Condition::flag() const
{
    return m_flag;
}

std::int32_t TdbState::Condition::combine() const
{
    return m_combine;
}

void TdbState::Condition::setCombine(std::int32_t combine)
{
    m_combine = combine;
}

// ---- TdbState ------------------------------------------------------------

TdbState::TdbState(StateDefinitions& definitions, WorkerTraceData& trace)
    : m_definitions(&definitions)
    , m_trace(&trace)
{
    m_filterSlots.fill(0);
}

TdbState::~TdbState() = default;

TdbState& TdbState::self()
{
    return *this;
}

void TdbState::finalize(double)
{
    AttributeDefinitions& attributes = m_trace->attributes;
    for (const std::int32_t id : m_attributeIds)
        attributes.setFlags(id, AttributeDefinitions::onStatesFlag);

    const bool collects = std::any_of(m_attributeIds.begin(), m_attributeIds.end(),
        [&](std::int32_t id) { return attributes.hasValueType(id, AttributeDefinitions::collectedValueType); });
    if (m_attributeValues.empty() && collects) {
        for (const auto& part : m_locations) {
            if (!part)
                continue;
            for (const auto& [index, list] : part->eventAttributes()) {
                for (const auto& [id, value] : list) {
                    if (!attributes.hasValueType(id, AttributeDefinitions::collectedValueType))
                        continue;
                    if (const auto collected = AttributeDefinitions::collectableValue(value))
                        m_attributeValues[id].insert(*collected);
                }
            }
        }
    }
    attributes.addValueLists(m_attributeValues);
    m_attributeValues.clear();
}

namespace {

std::string ruleValueError(const FunctionFilterRule& rule)
{
    std::ostringstream text;
    text << "Invalid value " << rule.value << " for function filter rule type " << rule.type;
    return text.str();
}

// The rule's value truncated toward zero, refused when it is not a number or
// lies outside [lowest, highest].
std::int64_t checkedRuleValue(const FunctionFilterRule& rule, std::int64_t lowest, std::int64_t highest)
{
    if (!std::isfinite(rule.value))
        throw Ctp::Error(Ctp::Error::InvalidArgument, ruleValueError(rule));
    const double truncated = std::trunc(rule.value);
    if (truncated < static_cast<double>(lowest) || truncated > static_cast<double>(highest))
        throw Ctp::Error(Ctp::Error::InvalidArgument, ruleValueError(rule));
    return static_cast<std::int64_t>(truncated);
}

constexpr std::int64_t int32Min = std::numeric_limits<std::int32_t>::min();
constexpr std::int64_t int32Max = std::numeric_limits<std::int32_t>::max();
constexpr std::int64_t uint32Max = std::numeric_limits<std::uint32_t>::max();

} // namespace

std::unique_ptr<TdbState::Condition> TdbState::compileFunctionFilter(const FunctionFilterRules& rules)
{
    std::unique_ptr<Condition> head;
    for (const FunctionFilterRule& rule : rules.rules) {
        std::unique_ptr<Condition> condition;
        switch (rule.type) {
        case 0:
            condition = createDurationCondition(rule.value, rule.negate);
            break;
        case 1:
            condition = createStateListCondition(rule.stateTokens, rule.negate);
            break;
        case 2:
            // The count is compared as a signed number.
            condition = createInvocationCondition(
                static_cast<std::int32_t>(checkedRuleValue(rule, 0, int32Max)), rule.negate);
            break;
        case 3:
            condition = createCallPathCondition(rule.stateTokens, rule.negate);
            break;
        case 4:
            condition = createCallLevelCondition(
                static_cast<std::uint32_t>(checkedRuleValue(rule, 0, uint32Max)), rule.negate);
            break;
        case 5:
            condition = createRecursionCondition(
                static_cast<std::int32_t>(checkedRuleValue(rule, int32Min, int32Max)), rule.negate);
            break;
        case 6:
            condition = createEventModeCondition(
                static_cast<std::int32_t>(checkedRuleValue(rule, int32Min, int32Max)), rule.negate);
            break;
        default:
            continue;
        }
        if (!head) {
            head = std::move(condition);
            head->setCombine(rules.op == 1 ? 0 : 1);
        } else {
            head->append(std::move(condition));
        }
    }
    if (!head)
        throw Ctp::Error(Ctp::Error::Unspecified, "Unknown rule type");
    return head;
}

void TdbState::addFunctionFilter(std::uint32_t filterId, const FunctionFilterRules& rules)
{
    std::unique_ptr<Condition> chain = compileFunctionFilter(rules);
    const auto guard = lock();
    m_filters[filterId] = std::move(chain);
    const auto id = static_cast<std::int32_t>(filterId);
    const auto slot = std::find(m_filterSlots.begin(), m_filterSlots.end(), id);
    if (id != 0 && slot != m_filterSlots.end()) {
        // The slot holds the old rules' bits: evaluate the new rules now.
        applyToSlot(static_cast<unsigned>(slot - m_filterSlots.begin()), *m_filters[filterId]);
        return;
    }
    acquireFilterSlot(id);
}

void TdbState::removeFunctionFilter(std::int32_t filterId)
{
    const auto guard = lock();
    m_filters.erase(static_cast<std::uint32_t>(filterId));
    if (filterId == 0)
        return;
    for (std::int32_t& slot : m_filterSlots) {
        if (slot == filterId)
            slot = 0;
    }
    std::erase(m_filterOrder, filterId);
}

unsigned TdbState::acquireFilterSlot(std::int32_t filterId)
{
    if (filterId == 0)
        return noFilterSlot;
    const auto guard = lock();
    if (const auto held = std::find(m_filterSlots.begin(), m_filterSlots.end(), filterId); held != m_filterSlots.end())
        return static_cast<unsigned>(held - m_filterSlots.begin());
    const auto registered = m_filters.find(static_cast<std::uint32_t>(filterId));
    if (registered == m_filters.end())
        return noFilterSlot;

    auto chosen = std::find(m_filterSlots.begin(), m_filterSlots.end(), 0);
    if (chosen == m_filterSlots.end()) {
        const std::int32_t oldest = m_filterOrder.front();
        m_filterOrder.pop_front();
        chosen = std::find(m_filterSlots.begin(), m_filterSlots.end(), oldest);
        if (chosen == m_filterSlots.end())
            throw std::logic_error("The oldest function filter holds no filter slot");
    }
    const auto slot = static_cast<unsigned>(chosen - m_filterSlots.begin());
    *chosen = filterId;
    m_filterOrder.push_back(filterId);
    applyToSlot(slot, *registered->second);
    return slot;
}

void TdbState::applyToSlot(unsigned slot, Condition& head)
{
    try {
        // A head the form cannot evaluate hides nothing, and must not leave
        // the bits of the filter that used the slot before.
        if (canEvaluate(head))
            head.apply(slot);
        else
            clearFilterSlot(slot);
    } catch (...) {
        // Half-written bits must never be read as this filter's.
        releaseSlot(slot);
        throw;
    }
}

void TdbState::releaseSlot(unsigned slot)
{
    const std::int32_t id = m_filterSlots.at(slot);
    m_filterSlots[slot] = 0;
    std::erase(m_filterOrder, id);
}

bool TdbState::hasFunctionFilter(std::uint32_t filterId) const
{
    const auto guard = lock();
    return m_filters.count(filterId) != 0;
}

void TdbState::checkFunctionFilter(std::uint32_t filterId) const
{
    if (filterId != 0 && !hasFunctionFilter(filterId))
        throw Ctp::Error(Ctp::Error::InvalidArgument, "Unknown function filter " + std::to_string(filterId));
}

std::int32_t TdbState::filterInSlot(unsigned slot) const
{
    const auto guard = lock();
    return m_filterSlots.at(slot);
}

const std::deque<std::int32_t>& TdbState::filterOrder() const
{
    return m_filterOrder;
}

void TdbState::addEventAttributes(const EventAttributesRecord& record)
{
    if (record.attributes.empty() || !m_trace->locations.contains(record.location))
        return;
    SingleLocation& part = findOrCreateLocation(record.location);
    if (record.eventIndex >= part.eventCount())
        return;
    noteAttributes(record.attributes);
    part.storeAttributes(record.eventIndex, record.attributes);
}

TdbState::SingleLocation* TdbState::checkedLocationIndex(std::int32_t locationId) const
{
    const LocationTable& table = m_trace->locations;
    const auto position = table.find(locationId);
    if (!position)
        throw std::out_of_range("Non-existing location token specified!");
    // A lookup only: a query never adds locations to the table.
    const auto representative = table.find(table.entry(*position).representative);
    if (!representative || *representative >= m_locations.size())
        return nullptr;
    return m_locations[*representative].get();
}

TdbState::SingleLocation& TdbState::findOrCreateLocation(std::int32_t locationId)
{
    const std::uint32_t position = m_trace->locations.indexOf(locationId);
    if (position >= m_locations.size())
        m_locations.resize(static_cast<std::size_t>(position) + 1);
    std::unique_ptr<SingleLocation>& part = m_locations[position];
    if (!part)
        part = createSingleLocation();
    return *part;
}

const std::vector<std::unique_ptr<TdbState::SingleLocation>>& TdbState::locations() const
{
    return m_locations;
}

StateDefinitions& TdbState::definitions() const
{
    return *m_definitions;
}

WorkerTraceData& TdbState::trace() const
{
    return *m_trace;
}

std::uint64_t TdbState::eventCount() const
{
    return m_eventCount;
}

const std::unordered_set<std::int32_t>& TdbState::attributeIds() const
{
    return m_attributeIds;
}

std::unique_lock<std::recursive_mutex> TdbState::lock() const
{
    return std::unique_lock<std::recursive_mutex>(m_mutex);
}

void TdbState::appendTimelineState(
    Stp::StateTimeline::StateList& row, std::uint32_t pixel, std::int32_t state, bool lastPixel)
{
    if (!lastPixel && !row.empty() && row.back().weights.entries.front().first == state)
        return;
    Stp::StateTimeline::State entry;
    entry.start = pixel;
    entry.weights.entries.emplace_back(state, 1);
    entry.weights.sorted = true;
    row.push_back(std::move(entry));
}

double TdbState::pixelTime(double startTime, double stopTime, std::uint64_t k, std::uint32_t n)
{
    return startTime + static_cast<double>(k) * (stopTime - startTime) / n;
}

void TdbState::addBusyInterval(std::vector<utils::Interval>& busy, double begin, double end)
{
    if (end > begin)
        utils::appendInterval(busy, begin, end);
}

void TdbState::noteAttributes(const AttributeMap& attributes)
{
    for (const auto& [id, value] : attributes) {
        m_attributeIds.insert(id);
        if (!m_trace->attributes.hasValueType(id, AttributeDefinitions::collectedValueType))
            continue;
        if (const auto collected = AttributeDefinitions::collectableValue(value))
            m_attributeValues[id].insert(*collected);
    }
}

double TdbState::raiseToTraceStart(double time) const
{
    return raiseTo(time, m_trace->startTime);
}

double TdbState::closingTime(double endTime, double lastTime)
{
    return endTime >= lastTime ? endTime : lastTime + 1.0;
}
