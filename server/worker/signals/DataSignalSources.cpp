#include "worker/signals/DataSignalSources.h"

#include "worker/statedb/LocationTable.h"

#include <algorithm>
#include <limits>
#include <stdexcept>

namespace {

const std::deque<MessageStore::MessageEvent> noMessageEvents;
const std::deque<MessageStore::MessageRecord> noMessageRecords;
const std::deque<IoEventStore::IoEventRecord> noOperations;
const EventAttributeTable noAttributes;

bool timeLess(double a, double b)
{
    return SignalTimeLess()(a, b);
}

} // namespace

// ------------------------------------------------------------- custom

SignalSourceCustom::SignalSourceCustom(std::span<const Sample> samples, Flags modeFlags)
    : m_samples(samples)
{
    initialize(modeFlags);
}

SignalSourceCustom::SignalSourceCustom(std::vector<Sample> samples, Flags modeFlags)
    : m_ownSamples(std::move(samples))
{
    std::sort(m_ownSamples.begin(), m_ownSamples.end(),
        [](const Sample& a, const Sample& b) { return timeLess(a.time, b.time); });
    m_samples = m_ownSamples;
    initialize(modeFlags);
}

Signal::Flags SignalSourceCustom::sampleProperties(std::span<const Sample> samples)
{
    for (const Sample& sample : samples) {
        if (std::isnan(sample.time) || std::isnan(sample.value))
            return 0;
    }
    Flags flags = FlagConstantZero;
    for (std::size_t i = 0; i < samples.size(); ++i) {
        const Sample& sample = samples[i];
        if (i > 0 && sample.time < samples[i - 1].time)
            throw std::invalid_argument("Input must be sorted!");
        if (sample.value < 0.0)
            flags &= ~FlagNonNegative;
        if (sample.value > 0.0)
            flags &= ~FlagNonPositive;
        if (i > 0 && sample.value < samples[i - 1].value)
            flags &= ~FlagNonDecreasing;
        if (i > 0 && sample.value > samples[i - 1].value)
            flags &= ~FlagNonIncreasing;
    }
    return flags;
}

void SignalSourceCustom::initialize(Flags modeFlags)
{
    m_cursor = 0;
    m_flags = sampleProperties(m_samples) | modeFlags;
    seek(0.0);
}

void SignalSourceCustom::seek(double t)
{
    const auto first = std::lower_bound(
        m_samples.begin(), m_samples.end(), t, [](const Sample& sample, double time) { return sample.time < time; });
    m_cursor = static_cast<std::size_t>(first - m_samples.begin());
    if (m_cursor < m_samples.size() && m_samples[m_cursor].time == t)
        ++m_cursor;
}

double SignalSourceCustom::nextTime()
{
    return m_cursor < m_samples.size() ? m_samples[m_cursor].time : infinity;
}

void SignalSourceCustom::advance()
{
    if (m_cursor < m_samples.size())
        ++m_cursor;
}

double SignalSourceCustom::currentTime()
{
    return m_cursor == 0 ? 0.0 : m_samples[m_cursor - 1].time;
}

double SignalSourceCustom::valueAt(double)
{
    return m_cursor == 0 ? notANumber : m_samples[m_cursor - 1].value;
}

// ------------------------------------------------------------ messages

SignalSourceMsgCom::SignalSourceMsgCom(const MessageStore& store, std::int32_t location, std::int32_t metric,
    CompressedSet<int> tags, CompressedSet<int> types, CompressedSet<int> communicators, double timeFactor,
    CompressedSet<int> narrowSizeTypes)
    : m_timeFactor(timeFactor)
    , m_communicators(std::move(communicators))
    , m_tags(std::move(tags))
    , m_types(std::move(types))
    , m_filtered(!m_communicators.isEmpty() || !m_tags.isEmpty() || !m_types.isEmpty())
    , m_events(&noMessageEvents)
    , m_messages(&noMessageRecords)
    , m_metric(metric)
    , m_narrowSizeTypes(std::move(narrowSizeTypes))
{
    if (const MessageStore::LocationMessages* messages = store.find(location)) {
        m_events = &messages->events;
        m_messages = &messages->records;
    }
    reset();
}

bool SignalSourceMsgCom::accepted(std::size_t event) const
{
    const MessageStore::MessageRecord& message = m_messages->at(m_events->at(event).recordId);
    return (m_tags.isEmpty() || !m_tags.contains(message.tag))
        && (m_communicators.isEmpty() || m_communicators.contains(message.communicator))
        && (m_types.isEmpty() || !m_types.contains(message.type));
}

double SignalSourceMsgCom::sizeOf(const MessageStore::MessageEvent& event) const
{
    const MessageStore::MessageRecord& message = m_messages->at(event.recordId);
    if (m_narrowSizeTypes.contains(message.type))
        return static_cast<double>(message.size & 0xffffffffu);
    return static_cast<double>(message.size);
}

std::size_t SignalSourceMsgCom::nextAccepted(std::size_t from) const
{
    const std::size_t count = m_events->size();
    if (!m_filtered)
        return std::min(from, count);
    while (from < count && !accepted(from))
        ++from;
    return from;
}

void SignalSourceMsgCom::reset()
{
    m_pendingEnds.clear();
    m_currentTime = 0.0;
    m_value = 0.0;
    m_nextIndex = 1;
    m_nextTime = infinity;
    if (m_events->empty())
        return;
    const std::size_t first = nextAccepted(0);
    m_nextIndex = first + 1;
    if (first < m_events->size())
        m_nextTime = (*m_events)[first].sendTime;
}

void SignalSourceMsgCom::advance()
{
    const std::size_t count = m_events->size();
    const std::size_t pending = m_nextIndex - 1;
    const double eventTime = pending < count ? (*m_events)[pending].sendTime : infinity;
    if (!m_pendingEnds.empty() && timeLess(m_pendingEnds.begin()->first, eventTime)) {
        // An end comes first; on equal times the new message is counted first.
        const auto earliest = m_pendingEnds.begin();
        m_currentTime = earliest->first;
        m_value = std::max(0.0, m_value - earliest->second);
        m_pendingEnds.erase(earliest);
        m_nextTime = eventTime;
    } else if (pending < count) {
        const MessageStore::MessageEvent& event = (*m_events)[pending];
        const double v = event.sendTime;
        const double duration = event.duration;
        const double held = duration > 0.0 ? duration : 0.0;
        m_currentTime = v;
        switch (m_metric) {
        case 0:
            m_value += 1.0;
            m_pendingEnds[v + held] += 1.0;
            break;
        case 1: {
            const double size = sizeOf(event);
            m_value += size;
            m_pendingEnds[v + held] += size;
            break;
        }
        case 2:
            if (duration > 0.0) {
                const double rate = sizeOf(event) / (duration * m_timeFactor);
                m_value += rate;
                m_pendingEnds[v + duration] += rate;
            }
            break;
        case 3: {
            const double transfer = duration * m_timeFactor;
            m_value = transfer;
            m_pendingEnds[v + 1.0] = transfer;
            break;
        }
        default:
            break;
        }
        const std::size_t next = nextAccepted(pending + 1);
        m_nextIndex = next + 1;
        m_nextTime = next < count ? (*m_events)[next].sendTime : infinity;
    } else {
        return;
    }
    if (!m_pendingEnds.empty() && timeLess(m_pendingEnds.begin()->first, m_nextTime))
        m_nextTime = m_pendingEnds.begin()->first;
}

void SignalSourceMsgCom::seek(double t)
{
    if (!(t > m_currentTime))
        reset();
    while (t > m_currentTime && t >= m_nextTime && m_nextTime < infinity)
        advance();
}

Signal::Flags SignalSourceMsgCom::flags()
{
    return (m_metric >= 0 && m_metric <= 3) ? (FlagNonNegative | ModeHeld) : 0;
}

// ----------------------------------------------------- active intervals

void ActiveIntervalSet::insert(double start, double end, double value)
{
    m_entries.emplace(end, Entry { start, value });
    if ((m_kind == 2 || m_kind == 5) && !std::isnan(value)) {
        m_total += value;
        ++m_count;
    }
}

std::pair<double, double> ActiveIntervalSet::top() const
{
    if (m_entries.empty())
        throw std::invalid_argument("No element to return!");
    return { m_entries.begin()->first, m_entries.begin()->second.value };
}

void ActiveIntervalSet::pop()
{
    if (m_entries.empty())
        throw std::invalid_argument("No element to return!");
    const double value = m_entries.begin()->second.value;
    m_entries.erase(m_entries.begin());
    if ((m_kind == 2 || m_kind == 5) && !std::isnan(value)) {
        m_total -= value;
        --m_count;
        if (!std::isfinite(m_total)) {
            m_total = 0.0;
            m_count = 0;
            for (const auto& [end, entry] : m_entries) {
                if (!std::isnan(entry.value)) {
                    m_total += entry.value;
                    ++m_count;
                }
            }
        }
    }
}

double ActiveIntervalSet::value() const
{
    constexpr double nan = Signal::notANumber;
    switch (m_kind) {
    case 2:
        return m_count == 0 ? nan : m_total;
    case 5:
        return m_total / static_cast<double>(m_count);
    case 0:
    case 1: {
        const Entry* chosen = nullptr;
        for (const auto& [end, entry] : m_entries) {
            if (chosen == nullptr
                || (m_kind == 0 ? timeLess(entry.start, chosen->start) : !timeLess(entry.start, chosen->start)))
                chosen = &entry;
        }
        return chosen == nullptr ? nan : chosen->value;
    }
    case 3:
    case 4: {
        double result = nan;
        for (const auto& [end, entry] : m_entries) {
            if (std::isnan(entry.value))
                continue;
            if (std::isnan(result) || (m_kind == 3 ? entry.value < result : entry.value > result))
                result = entry.value;
        }
        return result;
    }
    default:
        return nan;
    }
}

void ActiveIntervalSet::clear()
{
    m_entries.clear();
    m_total = 0.0;
    m_count = 0;
}

// ------------------------------------------------------------ file I/O

SignalSourceFileIO::SignalSourceFileIO(const IoEventStore& store, const LocationTable& locations, std::int32_t location,
    std::int32_t metric, CompressedSet<int> handles, std::vector<std::int32_t> flagIds,
    CompressedSet<int> operationTypes, std::int32_t paradigm, std::int32_t attributeId, std::int32_t aggregationKind,
    double timeFactor)
    : m_timeFactor(timeFactor)
    , m_metric(metric)
    , m_handles(std::move(handles))
    , m_operationTypes(std::move(operationTypes))
    , m_attributeId(attributeId)
    , m_operations(&noOperations)
    , m_attributes(&noAttributes)
    , m_active(aggregationKind)
{
    if (const IoEventStore::IoEventGroup* group = findIoRecord(store, locations, location)) {
        if (const auto list = group->lists.find(paradigm); list != group->lists.end())
            m_operations = &list->second;
        if (const auto table = group->attributeTables.find(paradigm); table != group->attributeTables.end())
            m_attributes = &table->second;
    }
    if (!flagIds.empty()) {
        m_flagMask = 0;
        for (const std::int32_t id : flagIds) {
            if (const auto bit = store.flagBits().find(id); bit != store.flagBits().end())
                m_flagMask |= std::int64_t { 1 } << bit->second;
        }
    }
    seek(0.0);
}

bool SignalSourceFileIO::accepted(std::size_t operation) const
{
    const IoEventStore::IoEventRecord& record = m_operations->at(operation);
    return (m_handles.isEmpty() || m_handles.contains(record.handle))
        && (m_flagMask == -1 || (static_cast<std::int64_t>(record.flags) & m_flagMask) != 0)
        && (m_operationTypes.isEmpty() || m_operationTypes.contains(record.operation));
}

void SignalSourceFileIO::schedule()
{
    // The first accepted operation after the current one; kept while the
    // current operation stays, so ends do not rescan.
    if (m_nextOperation <= m_currentOperation) {
        auto next = static_cast<std::size_t>(m_currentOperation + 1);
        while (next < m_operations->size() && !accepted(next))
            ++next;
        m_nextOperation = static_cast<std::int64_t>(next);
    }
    const auto next = static_cast<std::size_t>(m_nextOperation);
    if (next < m_operations->size()) {
        const double start = (*m_operations)[next].start;
        if (!m_active.empty() && m_active.top().first < start) {
            m_nextTime = m_active.top().first;
            m_step = 1;
        } else {
            m_nextTime = start;
            m_step = 0;
        }
    } else if (!m_active.empty()) {
        m_nextTime = m_active.top().first;
        m_step = 1;
    } else {
        m_nextTime = infinity;
        m_step = 2;
    }
}

void SignalSourceFileIO::restart()
{
    m_running = 0.0;
    m_step = 2;
    m_currentOperation = -1;
    m_nextOperation = -1;
    m_active.clear();
    m_currentTime = 0.0;
    schedule();
}

void SignalSourceFileIO::advance()
{
    if (m_step == 2)
        return;
    if (m_step == 1) {
        const auto [end, value] = m_active.top();
        if (m_metric >= 0 && m_metric <= 2)
            m_running -= value;
        m_active.pop();
        m_currentTime = end;
    } else {
        m_currentOperation = m_nextOperation;
        const auto index = static_cast<std::size_t>(m_currentOperation);
        const IoEventStore::IoEventRecord& operation = m_operations->at(index);
        const double duration = operation.end - operation.start;
        const double bytes
            = operation.bytes == std::numeric_limits<std::uint64_t>::max() ? 0.0 : static_cast<double>(operation.bytes);
        switch (m_metric) {
        case 0:
            m_running += 1.0;
            m_active.insert(operation.start, operation.end, 1.0);
            break;
        case 1:
            m_running += bytes;
            m_active.insert(operation.start, operation.end, bytes);
            break;
        case 2: {
            const double rate = bytes / ((duration >= 1.0 ? duration : 1.0) * m_timeFactor);
            m_running += rate;
            m_active.insert(operation.start, operation.end, rate);
            break;
        }
        case 3:
            m_running += 1.0;
            break;
        case 4: {
            double value = notANumber;
            if (const AttributeList* attributes = m_attributes->find(index)) {
                for (const auto& [id, attribute] : *attributes) {
                    if (id == m_attributeId) {
                        value = attribute;
                        break;
                    }
                }
            }
            m_active.insert(operation.start, operation.end, value);
            break;
        }
        default:
            m_active.insert(operation.start, operation.end, 0.0);
            break;
        }
        m_currentTime = operation.start;
    }
    schedule();
}

void SignalSourceFileIO::seek(double t)
{
    if (!(t > m_currentTime))
        restart();
    while (t > m_currentTime && t >= m_nextTime && m_nextTime < infinity)
        advance();
}

double SignalSourceFileIO::valueAt(double)
{
    switch (m_metric) {
    case 0:
    case 3:
        return m_running;
    case 1:
    case 2:
    case 4:
        return m_active.value();
    default:
        return notANumber;
    }
}

Signal::Flags SignalSourceFileIO::flags()
{
    switch (m_metric) {
    case 0:
    case 1:
    case 2:
        return FlagNonNegative | ModeHeld;
    case 3:
        return FlagNonNegative | FlagNonDecreasing | ModeHeld;
    case 4:
        return ModeHeld;
    default:
        return 0;
    }
}
