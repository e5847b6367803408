#include "formats/ChromeTraceParser.h"

#include "serialization/CtpError.h"
#include "worker/store/OwnerRule.h"
#include "worker/store/UniFmt.h"
#include "worker/store/WarningTableUpdate.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <iterator>
#include <limits>
#include <set>
#include <sstream>
#include <tuple>
#include <unordered_set>
#include <variant>

namespace {

const std::string processWideThreadKey = "\x01process";
constexpr std::int32_t cpuThreadLocationType = 1;
constexpr std::int32_t flowGroupType = 2;
constexpr std::int32_t pointTiming = 2;
// Argument value types.
constexpr std::int32_t noType = -1;
constexpr std::int32_t integerType = 0;
constexpr std::int32_t doubleType = 2;
constexpr std::int32_t textAttributeType = 7;
// The first argument key.
constexpr std::int32_t flowNameAttribute = 0;

// Merge precedence, strongest first: text, the store's type 6, duration,
// double, integer, the store's type 1, none.
int typeRank(std::int32_t type)
{
    switch (type) {
    case 7:
        return 0;
    case 6:
        return 1;
    case 8:
        return 2;
    case 2:
        return 3;
    case 0:
        return 4;
    case 1:
        return 5;
    default:
        return 6;
    }
}

// Keys that steer the reader instead of becoming attributes.
bool isReservedKey(const std::string& key)
{
    // Asked for every argument of every event: a scan of a dozen short
    // names beats a tree of strings.
    static constexpr std::string_view reserved[] = { "BeginNs", "DurationNs", "EndNs", "cc", "parent_pid", "labels",
        "timing", "name", "Name", "mode", "unit", "type" };
    return std::find(std::begin(reserved), std::end(reserved), key) != std::end(reserved);
}

// A text that is a whole number, in base 10 or another notation.
bool textNumber(const std::string& text, double& out, bool& integer)
{
    std::int64_t whole = 0;
    const char* end = text.data() + text.size();
    if (auto [ptr, error] = std::from_chars(text.data(), end, whole);
        error == std::errc() && ptr == end && !text.empty()) {
        out = static_cast<double>(whole);
        integer = true;
        return true;
    }
    integer = false;
    if (auto [ptr, error] = std::from_chars(text.data(), end, out); error == std::errc() && ptr == end && !text.empty())
        return std::isfinite(out);
    return false;
}

std::int32_t valueType(const ChromeJsonValue& value)
{
    if (value.isNull())
        return noType;
    if (const std::string* text = value.text()) {
        double number = 0.0;
        bool integer = false;
        if (!textNumber(*text, number, integer))
            return textAttributeType;
        return integer ? integerType : doubleType;
    }
    if (std::holds_alternative<double>(value.value))
        return doubleType;
    return integerType;
}

// The value as an attribute text: numbers as a stream prints them by
// default, booleans as 1 or 0.
std::string printed(const ChromeJsonValue& value)
{
    if (const std::string* text = value.text())
        return *text;
    if (const auto* d = std::get_if<double>(&value.value)) {
        std::ostringstream out;
        out << *d;
        return out.str();
    }
    return value.toString();
}

bool numberOf(const ChromeJsonValue& value, double& out)
{
    if (const std::string* text = value.text()) {
        bool integer = false;
        return textNumber(*text, out, integer);
    }
    if (const auto* b = std::get_if<bool>(&value.value)) {
        out = *b ? 1.0 : 0.0;
        return true;
    }
    return value.toNumber(out);
}

// An integer id that names the same key as its decimal text.
bool integerId(const ChromeJsonValue& value, std::int64_t& out)
{
    if (const auto* i = std::get_if<std::int64_t>(&value.value)) {
        out = *i;
        return true;
    }
    const auto* u = std::get_if<std::uint64_t>(&value.value);
    if (!u || *u > static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max()))
        return false;
    out = static_cast<std::int64_t>(*u);
    return true;
}

std::string phaseText(char phase)
{
    return std::string(1, phase);
}

std::string describe(const ChromeRawEvent& event)
{
    return "event #" + std::to_string(event.ordinal)
        + (event.name.empty() ? std::string() : " \"" + event.name.substr(0, 200) + "\"");
}

// The display form of an id key (texts carry a leading quote).
std::string displayOf(const std::string& key)
{
    return !key.empty() && key.front() == '"' ? key.substr(1) : key;
}

// The title and detail of the warning for a phase that is not read.
bool unsupportedPhase(char phase, std::string& title, std::string& detail)
{
    switch (phase) {
    case 'I':
    case 'S':
    case 'T':
    case 'p':
    case 'F':
        title = "Phase type " + phaseText(phase);
        detail = "Unsupported deprecated event";
        return true;
    case 'b':
    case 'n':
    case 'e':
        title = "Async event";
        detail = "Not supported.";
        return true;
    case 'P':
        title = "Sample event";
        break;
    case 'N':
        title = "Object create event";
        break;
    case 'O':
        title = "Object snapshot event";
        break;
    case 'D':
        title = "Object destroy event";
        break;
    case 'V':
        title = "Global memory dump";
        break;
    case 'v':
        title = "Process memory dump";
        break;
    case 'R':
        title = "Mark event";
        break;
    case 'c':
        title = "Clock synchronization event";
        break;
    case '(':
    case ')':
        title = "Context event";
        break;
    default:
        return false;
    }
    detail = "Not supported";
    return true;
}

} // namespace

ChromeTraceParser::ChromeTraceParser(UniFmt& store, bool definitionsPass, bool eventsPass, ChromeArgumentTables& tables)
    : m_store(store)
    , m_tables(tables)
    , m_definitionsPass(definitionsPass)
    , m_eventsPass(eventsPass)
    , m_workerCount(std::max<std::uint32_t>(1, store.session().workerCount()))
    , m_rank(store.session().workerRank())
    , m_master(store.session().isMaster())
{
    // Functions without a category belong here; as the first group it is 0.
    stateGroupId("Application");
    for (std::size_t i = 0; i < m_tables.keys.size(); ++i)
        m_argumentKeys.emplace(m_tables.keys[i].first, static_cast<std::int32_t>(i));
    for (std::size_t i = 0; i < m_tables.strings.size(); ++i)
        m_stringIds.emplace(m_tables.strings[i], static_cast<std::int32_t>(i));
    // The first key: flow messages carry their name under it.
    mergeArgumentType(argumentKeyId("Flow Event Name"), textAttributeType);
}

std::int32_t ChromeTraceParser::argumentKeyId(const std::string& key)
{
    auto [found, added] = m_argumentKeys.try_emplace(key, static_cast<std::int32_t>(m_tables.keys.size()));
    if (added)
        m_tables.keys.emplace_back(key, noType);
    return found->second;
}

void ChromeTraceParser::mergeArgumentType(std::int32_t key, std::int32_t type)
{
    std::int32_t& recorded = m_tables.keys[key].second;
    recorded = std::min(typeRank(recorded), typeRank(type)) == typeRank(recorded) ? recorded : type;
}

void ChromeTraceParser::readArguments(
    const std::vector<std::pair<std::string, ChromeJsonValue>>& args, bool keep, KeptArguments& kept)
{
    for (const auto& [path, value] : args) {
        const std::int32_t key = argumentKeyId(path);
        const std::int32_t type = valueType(value);
        const bool wasText = m_tables.keys[key].second == textAttributeType;
        mergeArgumentType(key, type);
        // Texts get their ids as they come, in file order on every worker;
        // so do numbers of keys that are texts already.
        std::int32_t text = -1;
        if (const std::string* valueText = value.text(); valueText && (type == textAttributeType || wasText))
            text = stringId(*valueText);
        else if (type == textAttributeType || wasText)
            text = stringId(printed(value));
        else
            noteValueBeforeText(key);
        if (!keep || isReservedKey(path) || value.isNull())
            continue;
        // A key that holds texts keeps them: the id is all the conversion needs.
        if (text >= 0) {
            KeptArgument argument {};
            argument.value.integer = text;
            argument.key = key;
            argument.kind = KeptArgument::Kind::StringId;
            kept.push_back(argument);
        } else
            kept.push_back(keptArgument(key, value));
    }
}

ChromeTraceParser::KeptArgument ChromeTraceParser::keptArgument(std::int32_t key, const ChromeJsonValue& value)
{
    using Kind = KeptArgument::Kind;
    KeptArgument argument {};
    argument.key = key;
    if (const auto* b = std::get_if<bool>(&value.value)) {
        argument.kind = Kind::Boolean;
        argument.value.integer = *b ? 1 : 0;
    } else if (const auto* i = std::get_if<std::int64_t>(&value.value)) {
        argument.kind = Kind::Integer;
        argument.value.integer = *i;
    } else if (const auto* u = std::get_if<std::uint64_t>(&value.value)) {
        argument.kind = Kind::Unsigned;
        argument.value.unsignedValue = *u;
    } else if (const auto* d = std::get_if<double>(&value.value)) {
        argument.kind = Kind::Double;
        argument.value.number = *d;
    } else if (const std::string* text = value.text()) {
        argument.kind = Kind::Text;
        argument.value.unsignedValue = m_keptTexts.size();
        m_keptTexts.push_back(*text);
    } else
        argument.kind = Kind::Null;
    return argument;
}

ChromeJsonValue ChromeTraceParser::valueOf(const KeptArgument& argument) const
{
    using Kind = KeptArgument::Kind;
    switch (argument.kind) {
    case Kind::Boolean:
        return ChromeJsonValue { argument.value.integer != 0 };
    case Kind::Integer:
        return ChromeJsonValue { argument.value.integer };
    case Kind::Unsigned:
        return ChromeJsonValue { argument.value.unsignedValue };
    case Kind::Double:
        return ChromeJsonValue { argument.value.number };
    case Kind::Text:
        return ChromeJsonValue { m_keptTexts[argument.value.unsignedValue] };
    case Kind::StringId:
        return ChromeJsonValue { m_tables.strings[static_cast<std::size_t>(argument.value.integer)] };
    case Kind::Null:
        break;
    }
    return ChromeJsonValue {};
}

ChromeTraceParser::ArgumentRange ChromeTraceParser::keepArguments(ThreadEvents& events)
{
    ArgumentRange range;
    if (m_readArguments.empty())
        return range;
    if (events.arguments.size() + m_readArguments.size() > std::numeric_limits<std::uint32_t>::max())
        throw Ctp::Error(Ctp::Error::TraceReadFailed, "A thread has more event arguments than the reader can keep.");
    range.first = static_cast<std::uint32_t>(events.arguments.size());
    range.count = static_cast<std::uint32_t>(m_readArguments.size());
    events.arguments.insert(events.arguments.end(), m_readArguments.begin(), m_readArguments.end());
    m_readArguments.clear();
    return range;
}

std::unordered_map<std::int32_t, double> ChromeTraceParser::convertArguments(
    const KeptArgument* begin, const KeptArgument* end, std::int32_t process)
{
    std::unordered_map<std::int32_t, double> result;
    for (const KeptArgument* argument = begin; argument != end; ++argument) {
        const std::int32_t key = argument->key;
        const std::int32_t type = m_tables.keys[key].second;
        if (type == textAttributeType && argument->kind == KeptArgument::Kind::StringId) {
            result.emplace(key, static_cast<double>(argument->value.integer));
            continue;
        }
        const ChromeJsonValue value = valueOf(*argument);
        if (type != textAttributeType) {
            double number = 0.0;
            if (numberOf(value, number))
                result.emplace(key, number);
            continue;
        }
        // A number that came before its key turned out to hold texts has
        // a string only when the same text occurs elsewhere.
        const auto found = m_stringIds.find(printed(value));
        if (found != m_stringIds.end())
            result.emplace(key, found->second);
        else
            warn(process, UniFmt::PropertyIgnored, "Argument value dropped", [&] {
                return m_tables.keys[key].first.substr(0, 200) + " = " + printed(value) + " (number of a text key)";
            });
    }
    return result;
}

ChromeTraceParser::FlatMap<int, double> ChromeTraceParser::argumentMap(const KeptArguments& arguments) const
{
    FlatMap<int, double> result;
    for (const KeptArgument& argument : arguments) {
        const std::int32_t key = argument.key;
        const ChromeJsonValue value = valueOf(argument);
        if (m_tables.keys[key].second == textAttributeType) {
            if (const auto found = m_stringIds.find(printed(value)); found != m_stringIds.end())
                result.append(key, found->second);
            continue;
        }
        double number = 0.0;
        if (numberOf(value, number))
            result.append(key, number);
    }
    return result;
}

std::string_view ChromeTraceParser::markName(const Mark& mark) const
{
    if (mark.function >= 0)
        return m_functions[mark.function].first;
    if (mark.endName >= 0)
        return m_functions[mark.endName].first;
    if (mark.endName == -1)
        return {};
    return m_keptTexts[static_cast<std::size_t>(-2 - mark.endName)];
}

std::optional<std::string_view> ChromeTraceParser::stringAttribute(
    const FlatMap<int, double>& arguments, int attribute) const
{
    if (attribute < 0 || static_cast<std::size_t>(attribute) >= m_tables.keys.size()
        || m_tables.keys[attribute].second != textAttributeType)
        return std::nullopt;
    const double* value = arguments.find(attribute);
    // A string id is a whole number inside the table; anything else names
    // no text.
    if (!value || !std::isfinite(*value) || std::trunc(*value) != *value || *value < 0.0
        || *value >= static_cast<double>(m_tables.strings.size()))
        return std::nullopt;
    return std::string_view(m_tables.strings[static_cast<std::size_t>(*value)]);
}

bool ChromeTraceParser::ownsProcess(std::int32_t process) const
{
    return m_ownedProcesses[static_cast<std::size_t>(process)];
}

void ChromeTraceParser::warn(
    std::int32_t process, std::int32_t type, const std::string& title, const std::function<std::string()>& detail)
{
    const bool mine = process >= 0 ? ownsProcess(process) : m_master;
    // Warnings about events belong to the pass that hands them over.
    if (!mine || !m_eventsPass)
        return;
    if (m_keepEvents)
        m_deferredWarnings.add(type, title, detail);
    else
        warnings::add(m_store.warnings(), type, title, detail, 1, -1.0);
}

void ChromeTraceParser::handleMember(const std::string& path, const ChromeJsonValue& value)
{
    // "otherData" is no comment; its "startTime" and "endTime"
    // (microseconds) widen the trace's time frame, in every pass, since
    // the frame's start is time 0.
    if (path.rfind("otherData", 0) == 0 && (path.size() == 9 || path[9] == '.' || path[9] == '[')) {
        double time = 0.0;
        if ((path == "otherData.startTime" || path == "otherData.endTime") && value.toNumber(time)
            && std::fabs(time) <= chromeMaxExactInteger)
            noteTime(time, time);
        return;
    }
    if (!m_definitionsPass)
        return;
    if (!m_commentHeaderWritten) {
        m_store.addComment("Trace Metadata:");
        m_commentHeaderWritten = true;
    }
    std::string text = value.toString();
    if (text.size() > 1024)
        text = text.substr(0, 1024) + "...";
    m_store.addComment(path + ": " + text);
}

std::int32_t ChromeTraceParser::processOf(const ChromeRawEvent& event, char phase)
{
    std::int64_t number = 0;
    const bool numbered = integerId(event.pid, number);
    if (numbered) {
        // Events of one process tend to come in runs.
        if (m_lastProcess >= 0 && number == m_lastProcessNumber)
            return m_lastProcess;
        if (const auto found = m_processByNumber.find(number); found != m_processByNumber.end()) {
            m_lastProcessNumber = number;
            return m_lastProcess = found->second;
        }
    }
    if (event.pid.isNull()) {
        warn(-1, UniFmt::EventIgnored, "Event without process id",
            [&] { return "Phase type: " + phaseText(phase) + ", " + describe(event); });
        return -1;
    }
    std::string key;
    if (!event.pid.toIdKey(key)) {
        warn(-1, UniFmt::RangeViolated, "Invalid process id",
            [&] { return "\"" + event.pid.toString() + "\" in " + describe(event); });
        return -1;
    }
    auto [found, added] = m_processByKey.try_emplace(key, static_cast<std::int32_t>(m_processes.size()));
    if (added) {
        Process process;
        process.displayKey = displayOf(key);
        process.textKey = key.front() == '"';
        m_processes.push_back(std::move(process));
        // The owner key of every thread is its process number (see
        // defineEverything), so the store's rule gives the same answer.
        m_ownedProcesses.push_back(OwnerRule {}.ownerOf(found->second, m_workerCount) == m_rank);
    }
    if (numbered)
        m_processByNumber.emplace(number, found->second);
    return found->second;
}

std::int32_t ChromeTraceParser::threadId(std::int32_t process, const std::string& key, const std::string& displayKey)
{
    auto [found, added] = m_threadByKey.try_emplace({ process, key }, static_cast<std::int32_t>(m_threads.size()));
    if (added) {
        Thread thread;
        thread.process = process;
        thread.displayKey = displayKey;
        thread.textKey = !key.empty() && key.front() == '"';
        m_threads.push_back(std::move(thread));
        m_processes[process].threads.push_back(found->second);
    }
    return found->second;
}

std::int32_t ChromeTraceParser::threadOf(
    const ChromeRawEvent& event, std::int32_t process, char phase, bool processWide)
{
    if (event.tid.isNull()) {
        if (processWide)
            return threadId(process, processWideThreadKey, std::string());
        warn(process, UniFmt::EventIgnored, "Event without thread id",
            [&] { return "Phase type: " + phaseText(phase) + ", " + describe(event); });
        return -1;
    }
    std::int64_t number = 0;
    const bool numbered = integerId(event.tid, number);
    // Events of one thread tend to come in runs.
    if (numbered && m_lastThread >= 0 && process == m_lastThreadProcess && number == m_lastThreadNumber)
        return m_lastThread;
    auto& byNumber = m_processes[process].threadByNumber;
    if (numbered) {
        if (const auto found = byNumber.find(number); found != byNumber.end()) {
            m_lastThreadProcess = process;
            m_lastThreadNumber = number;
            return m_lastThread = found->second;
        }
    }
    std::string key;
    if (!event.tid.toIdKey(key)) {
        warn(process, UniFmt::RangeViolated, "Invalid thread id",
            [&] { return "\"" + event.tid.toString() + "\" in " + describe(event); });
        return -1;
    }
    const std::int32_t thread = threadId(process, key, displayOf(key));
    if (numbered)
        byNumber.emplace(number, thread);
    return thread;
}

std::int32_t ChromeTraceParser::stateGroupId(const std::string& name)
{
    auto [found, added] = m_groupByName.try_emplace(name, static_cast<std::int32_t>(m_groups.size()));
    if (added)
        m_groups.push_back(name);
    return found->second;
}

std::int32_t ChromeTraceParser::functionId(const std::string& name, const std::string& category)
{
    const auto found = m_functionByName.find(name);
    if (found != m_functionByName.end())
        return found->second;
    // The category of a name's first event becomes its function group.
    const std::int32_t group = category.empty() ? 0 : stateGroupId(category);
    const auto id = static_cast<std::int32_t>(m_functions.size());
    m_functions.emplace_back(name, group);
    m_functionByName.emplace(name, id);
    return id;
}

std::int32_t ChromeTraceParser::counterId(const std::string& name)
{
    auto [found, added] = m_counterByName.try_emplace(name, static_cast<std::int32_t>(m_counters.size()));
    if (added) {
        m_counters.push_back(name);
        m_counterThreads.emplace_back();
    }
    return found->second;
}

std::int32_t ChromeTraceParser::stringId(const std::string& text)
{
    auto [found, added] = m_stringIds.try_emplace(text, static_cast<std::int32_t>(m_tables.strings.size()));
    if (added)
        m_tables.strings.push_back(text);
    return found->second;
}

std::string ChromeTraceParser::displayName(
    const std::string& name, const std::string& labels, const std::string& key, bool textKey, const char* prefix)
{
    std::string result = name;
    if (!labels.empty())
        result = result.empty() ? labels : result + ": " + labels;
    if (result.empty())
        result = textKey ? key : prefix + key;
    return result;
}

bool ChromeTraceParser::timeOf(
    const ChromeRawEvent& event, const ChromeJsonValue& value, const char* what, std::int32_t process, double& out)
{
    if (value.isNull()) {
        warn(process, UniFmt::EventIgnored, std::string("Event without ") + what,
            [&] { return "Phase type: " + event.phase + ", " + describe(event); });
        return false;
    }
    // Microseconds beyond 2^53 cannot be told apart any more, NaN and the
    // infinities order nothing: such an event is dropped.
    if (!value.toNumber(out) || std::fabs(out) > chromeMaxExactInteger) {
        warn(process, UniFmt::RangeViolated, std::string("Invalid ") + what,
            [&] { return "\"" + value.toString() + "\" in " + describe(event); });
        return false;
    }
    return true;
}

void ChromeTraceParser::noteTime(double start, double end)
{
    if (!m_anyTime) {
        m_minTs = start;
        m_maxTs = end;
        m_anyTime = true;
        return;
    }
    m_minTs = std::min(m_minTs, start);
    m_maxTs = std::max(m_maxTs, end);
}

void ChromeTraceParser::handleEvent(const ChromeRawEvent& event)
{
    // Without a one-character phase an object is no event: passed over.
    if (!event.hasPhase || event.phase.size() != 1)
        return;
    const char phase = event.phase.front();
    // Arguments are typed on every worker, whoever handles the event.
    m_readArguments.clear();
    if (phase != 'C')
        readArguments(event.args, phase == 'B' || phase == 'X' || phase == 'r', m_readArguments);
    std::string title, detail;
    const bool located = phase == 'B' || phase == 'E' || phase == 'X' || phase == 'C' || phase == 'M' || phase == 's'
        || phase == 't' || phase == 'f' || phase == 'r';
    if (!located) {
        // Instants have nothing to store; the rest is not supported. Their
        // process only decides who reports them.
        std::int32_t process = -1;
        std::string key;
        if (event.pid.toIdKey(key)) {
            const auto found = m_processByKey.find(key);
            process = found != m_processByKey.end() ? found->second : -1;
        }
        if (phase == 'i')
            return;
        if (unsupportedPhase(phase, title, detail))
            warn(process, UniFmt::EventIgnored, title, [&] { return detail; });
        else
            warn(process, UniFmt::EventIgnored, "Unknown phase type", [&] { return phaseText(phase); });
        return;
    }

    // I/O resources belong to the whole trace, not to a process.
    if (phase == 'M'
        && (event.name == "resource_paradigm" || event.name == "resource_operation_name"
            || event.name == "resource_path" || event.name == "resource_handle_name")) {
        handleResourceMetadata(event);
        return;
    }
    const std::int32_t process = processOf(event, phase);
    if (process < 0)
        return;
    for (const std::string& key : event.unknownKeys)
        warn(process, UniFmt::PropertyIgnored, key, [&] { return "Unknown event key for phase " + phaseText(phase); });
    if (event.argsTruncated)
        warn(process, UniFmt::PropertyIgnored, "Arguments truncated",
            [&] { return "Too many or too deeply nested arguments in " + describe(event); });

    if (phase == 'M') {
        handleMetadata(event, process);
        return;
    }
    double ts = 0.0;
    if (!timeOf(event, event.ts, "timestamp", process, ts))
        return;

    if (phase == 's' || phase == 't' || phase == 'f') {
        handleFlow(event, phase, process, ts);
        return;
    }
    if (phase == 'r') {
        handleIoEvent(event, process, ts);
        return;
    }
    if (phase == 'C') {
        const std::int32_t thread = threadOf(event, process, phase, true);
        if (thread < 0)
            return;
        noteTime(ts, ts);
        for (const auto& [path, value] : event.args) {
            double number = 0.0;
            if (!value.toNumber(number)) {
                warn(process, UniFmt::PropertyIgnored, "Counter value is not a number",
                    [&] { return path + " in " + describe(event); });
                continue;
            }
            const std::int32_t counter = counterId(path == "args" ? event.name : event.name + "." + path);
            m_counterThreads[counter].insert(thread);
            if (m_eventsPass && ownsProcess(process))
                ownEvents(thread).samples.push_back({ ts, counter, number });
        }
        return;
    }

    // "B", "E", "X"
    const std::int32_t thread = threadOf(event, process, phase);
    if (thread < 0)
        return;
    double end = ts;
    if (phase == 'X' && !endOf(event, process, ts, end))
        return;
    noteTime(ts, end);
    const std::int32_t function = phase == 'E' ? -1 : functionId(event.name, event.category);
    if (!m_eventsPass || !ownsProcess(process))
        return;
    const ContextArgument context = contextOf(event, process);
    ThreadEvents& own = ownEvents(thread);
    const ArgumentRange arguments = keepArguments(own);
    if (phase == 'X') {
        own.slices.push_back({ ts, end, function, event.ordinal, arguments, context });
        return;
    }
    // A begin's name is its function's; an end names a function or keeps
    // its text.
    std::int32_t endName = -1;
    if (phase == 'E' && !event.name.empty()) {
        if (const auto found = m_functionByName.find(event.name); found != m_functionByName.end())
            endName = found->second;
        else {
            endName = -2 - static_cast<std::int32_t>(m_keptTexts.size());
            m_keptTexts.push_back(event.name);
        }
    }
    own.marks.push_back({ ts, event.ordinal, function, endName, arguments, context });
}

ChromeTraceParser::ThreadEvents& ChromeTraceParser::ownEvents(std::int32_t thread)
{
    // Events of one thread tend to come in runs; the map's nodes stay put.
    if (thread != m_lastOwnThread) {
        m_lastOwnEvents = &m_ownEvents[thread];
        m_lastOwnThread = thread;
    }
    return *m_lastOwnEvents;
}

bool ChromeTraceParser::endOf(const ChromeRawEvent& event, std::int32_t process, double start, double& end)
{
    double duration = 0.0;
    if (!timeOf(event, event.dur, "duration", process, duration))
        return false;
    if (duration < 0.0) {
        warn(process, UniFmt::RangeViolated, "Negative duration", [&] { return describe(event); });
        return false;
    }
    end = start + duration;
    if (std::fabs(end) > chromeMaxExactInteger) {
        warn(process, UniFmt::RangeViolated, "Invalid duration", [&] { return describe(event); });
        return false;
    }
    return true;
}

ChromeTraceParser::ContextArgument ChromeTraceParser::contextOf(const ChromeRawEvent& event, std::int32_t process)
{
    for (const auto& [path, value] : event.args) {
        if (path != "cc")
            continue;
        std::uint64_t context = 0;
        if (value.toExactUnsigned(context))
            return { context, true };
        warn(process, UniFmt::RangeViolated, "Invalid calling context",
            [&] { return "\"" + value.toString().substr(0, 200) + "\" in " + describe(event); });
        return {};
    }
    return {};
}

bool ChromeTraceParser::resourceId(
    const ChromeRawEvent& event, const ChromeJsonValue& value, const char* what, std::int32_t& out)
{
    out = -1;
    if (value.isNull())
        return true;
    std::int64_t id = 0;
    if (value.toExactInteger(id) && id >= std::numeric_limits<std::int32_t>::min()
        && id <= std::numeric_limits<std::int32_t>::max()) {
        out = static_cast<std::int32_t>(id);
        return true;
    }
    warn(-1, UniFmt::RangeViolated, std::string("Invalid ") + what,
        [&] { return "\"" + value.toString().substr(0, 200) + "\" in " + describe(event); });
    return false;
}

void ChromeTraceParser::handleIoEvent(const ChromeRawEvent& event, std::int32_t process, double ts)
{
    const std::int32_t thread = threadOf(event, process, 'r');
    if (thread < 0)
        return;
    double end = ts;
    std::int32_t handle = -1;
    std::int32_t operation = -1;
    if (!endOf(event, process, ts, end) || !resourceId(event, event.hid, "handle id", handle)
        || !resourceId(event, event.roid, "operation id", operation))
        return;
    noteTime(ts, end);
    if (!m_eventsPass || !ownsProcess(process))
        return;
    ThreadEvents& own = ownEvents(thread);
    own.io.push_back({ ts, end, event.ordinal, handle, operation, keepArguments(own) });
}

void ChromeTraceParser::handleResourceMetadata(const ChromeRawEvent& event)
{
    ResourceDefinition resource;
    resource.kind = event.name;
    if (!resourceId(event, event.rpid, "resource paradigm id", resource.paradigm)
        || !resourceId(event, event.rid, "resource id", resource.file)
        || !resourceId(event, event.hid, "handle id", resource.handle)
        || !resourceId(event, event.roid, "operation id", resource.operation) || !m_definitionsPass)
        return;
    for (const auto& [path, value] : event.args)
        resource.arguments.push_back(keptArgument(argumentKeyId(path), value));
    m_resources.push_back(std::move(resource));
}

void ChromeTraceParser::handleStackFrame(ChromeStackFrame& frame)
{
    std::uint64_t id = 0;
    if (!parseIdText(frame.key, id))
        throw Ctp::Error(Ctp::Error::TraceReadFailed,
            "The JSON value '" + frame.key.substr(0, 200) + "' cannot be converted to a number!");
    // Every pass numbers the frames' names and groups as the definitions
    // pass does, so that the events pass finds the same function ids.
    StackFrame read;
    if (frame.hasCategory && !frame.category.empty())
        stateGroupId(frame.category);
    if (frame.nameBeforeCategory)
        read.functionId = functionId(frame.name, frame.category);
    if (!frame.name.empty())
        read.functionId = functionId(frame.name, std::string());
    readArguments(frame.args, true, read.args);
    for (const std::string& key : frame.unknownKeys)
        warn(-1, UniFmt::PropertyIgnored, key, [] { return std::string("Unknown event key for stackFrame"); });
    if (frame.argsTruncated)
        warn(-1, UniFmt::PropertyIgnored, "Arguments truncated",
            [&] { return "Too many or too deeply nested arguments in stack frame " + frame.key.substr(0, 200); });
    if (frame.hasParent && !frame.parent.isNull()) {
        if (frame.parent.toExactUnsigned(read.parent))
            read.hasParent = true;
        else
            warn(-1, UniFmt::RangeViolated, "Invalid stack frame parent", [&] {
                return "\"" + frame.parent.toString().substr(0, 200) + "\" in stack frame " + frame.key.substr(0, 200);
            });
    }
    if (m_definitionsPass)
        placeStackFrame(id, std::move(read));
}

void ChromeTraceParser::noteDroppedFrames(std::uint64_t count)
{
    if (count > 0)
        warn(-1, UniFmt::PropertyIgnored, "Stack frames dropped", [&] {
            return std::to_string(count) + " stack frames beyond the first "
                + std::to_string(ChromeJsonReader::maxStackFrames);
        });
}

void ChromeTraceParser::placeStackFrame(std::uint64_t id, StackFrame frame)
{
    // The first frame read under an id wins, also over a waiting one.
    if (m_pendingIndex.count(id) || m_tables.callingContexts.count(id))
        return;
    if (frame.hasParent && !m_tables.callingContexts.count(frame.parent)) {
        m_pendingIndex.emplace(id, m_pendingFrames.size());
        m_pendingFrames.emplace_back(id, std::move(frame));
        return;
    }
    defineStackFrame(id, frame);
}

void ChromeTraceParser::defineStackFrame(std::uint64_t id, const StackFrame& frame)
{
    auto& contexts = m_tables.callingContexts;
    if (!contexts.try_emplace(id, m_nextCallingContextId).second)
        return;
    // A context is never its own parent.
    std::int32_t parent = -1;
    if (frame.hasParent && frame.parent != id) {
        if (const auto found = contexts.find(frame.parent); found != contexts.end())
            parent = found->second;
    }
    m_contextDefinitions.push_back({ m_nextCallingContextId, frame.functionId, parent, frame.args });
    ++m_nextCallingContextId;
}

void ChromeTraceParser::definePendingFrames()
{
    // Each waiting frame with its waiting ancestors, topmost first; a
    // chain that leads back into itself ends at the repeated id, one that
    // reaches a defined frame ends there.
    std::vector<std::uint64_t> chain;
    std::unordered_set<std::uint64_t> inChain;
    for (std::size_t i = 0; i < m_pendingFrames.size(); ++i) {
        chain.clear();
        inChain.clear();
        std::uint64_t current = m_pendingFrames[i].first;
        while (!m_tables.callingContexts.count(current) && inChain.insert(current).second) {
            const auto found = m_pendingIndex.find(current);
            if (found == m_pendingIndex.end())
                break;
            chain.push_back(current);
            const StackFrame& frame = m_pendingFrames[found->second].second;
            if (!frame.hasParent)
                break;
            current = frame.parent;
        }
        for (auto it = chain.rbegin(); it != chain.rend(); ++it)
            defineStackFrame(*it, m_pendingFrames[m_pendingIndex.at(*it)].second);
    }
    m_pendingFrames.clear();
    m_pendingIndex.clear();
}

void ChromeTraceParser::handleMetadata(const ChromeRawEvent& event, std::int32_t process)
{
    auto argument = [&](const char* key) -> const ChromeJsonValue* {
        for (const auto& [path, value] : event.args) {
            if (path == key)
                return &value;
        }
        return nullptr;
    };
    auto textOf = [](const ChromeJsonValue& value) { return value.isText() ? *value.text() : value.toString(); };
    // The first definition stays; a different later one is reported.
    auto setOnce = [&](std::string& target, bool& isSet, const char* key, const char* what) {
        const ChromeJsonValue* value = argument(key);
        if (!value) {
            warn(process, UniFmt::PropertyIgnored, std::string(what) + " without value",
                [&] { return describe(event); });
            return;
        }
        const std::string text = textOf(*value).substr(0, 4096);
        if (!isSet) {
            target = text;
            isSet = true;
        } else if (target != text)
            warn(process, UniFmt::PropertyRedefined, std::string(what) + " redefined",
                [&] { return "\"" + text + "\" ignored, \"" + target + "\" kept"; });
    };
    Process& record = m_processes[process];
    if (event.name == "process_name") {
        setOnce(record.name, record.named, "name", "Process name");
        std::string parent;
        if (const ChromeJsonValue* value = argument("parent_pid");
            value && value->toIdKey(parent) && record.parentKey.empty())
            record.parentKey = parent;
    } else if (event.name == "process_labels")
        setOnce(record.labels, record.labelled, "labels", "Process labels");
    else if (event.name == "thread_name") {
        const std::int32_t thread = threadOf(event, process, 'M');
        if (thread >= 0)
            setOnce(m_threads[thread].name, m_threads[thread].named, "name", "Thread name");
    } else if (event.name != "process_sort_index" && event.name != "thread_sort_index"
        && event.name != "process_uptime_seconds" && event.name != "num_cpus"
        && event.name != "trace_buffer_overflowed")
        warn(process, UniFmt::PropertyIgnored, "Unknown metadata", [&] { return event.name.substr(0, 200); });
}

void ChromeTraceParser::handleFlow(const ChromeRawEvent& event, char phase, std::int32_t process, double ts)
{
    const std::int32_t thread = threadOf(event, process, phase);
    if (thread < 0)
        return;
    std::string key;
    if (!event.id.toIdKey(key)) {
        warn(process, UniFmt::EventIgnored, "Flow event without id", [&] { return describe(event); });
        return;
    }
    noteTime(ts, ts);
    auto [found, added]
        = m_flowCategoryByName.try_emplace(event.category, static_cast<std::int32_t>(m_flowCategories.size()));
    if (added)
        m_flowCategories.emplace_back(event.category, ThreadSet {});
    const std::int32_t category = found->second;
    m_flowCategories[category].second.insert(thread);
    const FlowPoint point { phase, thread, ts, stringId(event.name) };
    if (!m_eventsPass)
        return;
    // Flows of one scope pair only within that thread or process.
    const std::string* scopeText = event.scope.text();
    std::int64_t scope = -1;
    if (scopeText && *scopeText == "t")
        scope = thread;
    else if (scopeText && *scopeText == "p")
        scope = -2 - std::int64_t { process };
    // Paired in file order: the first with the second, the third with the
    // fourth.
    auto [open, fresh] = m_openFlows.try_emplace({ category, scope, std::move(key) }, point);
    if (fresh)
        return;
    const FlowPoint stored = open->second;
    m_openFlows.erase(open);
    matchFlowEvents(category, stored, point);
}

void ChromeTraceParser::matchFlowEvents(std::int32_t category, const FlowPoint& a, const FlowPoint& b)
{
    if ((a.phase == 's') == (b.phase == 's')) {
        for (const FlowPoint* point : { &a, &b })
            warn(m_threads[point->thread].process, UniFmt::EventIgnored, "Flow event",
                [] { return std::string("Unmatched flow event"); });
        return;
    }
    const FlowPoint& start = a.phase == 's' ? a : b;
    const FlowPoint& partner = a.phase == 's' ? b : a;
    // Built once, by the owner of the thread where the flow starts.
    if (ownsThread(start.thread))
        m_flowMessages.push_back({ category, start, partner });
}

void ChromeTraceParser::ThreadSet::insert(std::int32_t thread)
{
    const auto index = static_cast<std::size_t>(thread);
    if (m_members.size() <= index)
        m_members.resize(index + 1, false);
    m_members[index] = true;
}

std::vector<std::int32_t> ChromeTraceParser::ThreadSet::members() const
{
    std::vector<std::int32_t> result;
    for (std::size_t thread = 0; thread < m_members.size(); ++thread) {
        if (m_members[thread])
            result.push_back(static_cast<std::int32_t>(thread));
    }
    return result;
}

std::size_t ChromeTraceParser::FlowKeyHash::operator()(const FlowKey& key) const
{
    const std::size_t numbers = std::hash<std::uint64_t> {}(
        static_cast<std::uint64_t>(key.scope) * 31 + static_cast<std::uint32_t>(key.category));
    return numbers ^ (std::hash<std::string> {}(key.id) + 0x9e3779b97f4a7c15ULL + (numbers << 6) + (numbers >> 2));
}

std::int32_t ChromeTraceParser::locationOfThread(std::int32_t thread) const
{
    return static_cast<std::int32_t>(m_processes.size()) + thread;
}

void ChromeTraceParser::finishPass()
{
    // The events pass may have added strings (numbers of text keys).
    for (std::size_t i = 0; i < m_tables.strings.size(); ++i)
        m_store.defineAttributeString(static_cast<std::int32_t>(i), m_tables.strings[i]);
    if (m_definitionsPass) {
        definePendingFrames();
        defineEverything();
    }
    if (m_eventsPass && !m_keepEvents)
        storeEvents();
    for (std::size_t key = 0; key < m_valueBeforeText.size(); ++key)
        m_lateTextKey = m_lateTextKey || (m_valueBeforeText[key] && m_tables.keys[key].second == textAttributeType);
}

void ChromeTraceParser::noteValueBeforeText(std::int32_t key)
{
    if (m_valueBeforeText.size() <= static_cast<std::size_t>(key))
        m_valueBeforeText.resize(m_tables.keys.size(), false);
    m_valueBeforeText[key] = true;
}

void ChromeTraceParser::keepEventsForLater()
{
    m_keepEvents = m_eventsPass;
}

void ChromeTraceParser::storeKeptEvents()
{
    if (!m_keepEvents)
        return;
    m_keepEvents = false;
    m_deferredWarnings.replayInto(m_store.warnings());
    storeEvents();
}

void ChromeTraceParser::defineEverything()
{
    UniFmt& store = m_store;
    store.setClockPeriod(1e-9);
    if (m_anyTime) {
        store.setTimeRange(0.0, relative(m_maxTs));
        store.setStartUnixTime(m_minTs / 1e6);
    }
    for (std::size_t g = 0; g < m_groups.size(); ++g)
        store.defineStateGroup(static_cast<std::int32_t>(g), m_groups[g]);
    for (std::size_t f = 0; f < m_functions.size(); ++f) {
        const auto& [name, group] = m_functions[f];
        store.defineFunction(static_cast<std::int32_t>(f), FunctionDefinition { name, std::string(), group, -1 });
    }
    for (std::size_t key = 0; key < m_tables.keys.size(); ++key) {
        const auto& [name, type] = m_tables.keys[key];
        if (!isReservedKey(name))
            store.defineAttribute(static_cast<std::int32_t>(key), type, 0, name, "");
    }
    // Parents come before their children: each id is defined once.
    for (const ContextDefinition& context : m_contextDefinitions) {
        store.defineCallingContext(context.id, context.function, context.parent, false, -1);
        store.setCallingContextProperties(context.id, convertArguments(context.properties, -1));
    }
    m_contextDefinitions.clear();
    defineResources();
    for (std::size_t c = 0; c < m_counters.size(); ++c) {
        // Timing 2: each value holds at its point in time.
        store.defineCounter(static_cast<std::int32_t>(c), -1, m_counters[c], "", 0, pointTiming);
        std::vector<std::int32_t> locations;
        for (const std::int32_t thread : m_counterThreads[c].members())
            locations.push_back(locationOfThread(thread));
        store.defineCounterAssignment(static_cast<std::int32_t>(c), std::move(locations));
    }

    // Process numbers are the location-group ids and the owner keys; the
    // threads follow them, then one group per flow category.
    for (std::size_t t = 0; t < m_threads.size(); ++t)
        store.setOwnerKey(locationOfThread(static_cast<std::int32_t>(t)), m_threads[t].process);
    // Children by "parent_pid"; a process that names itself or an unknown
    // process has no parent.
    std::vector<std::vector<std::int32_t>> children(m_processes.size());
    std::vector<bool> hasParent(m_processes.size(), false);
    for (std::size_t p = 0; p < m_processes.size(); ++p) {
        const Process& process = m_processes[p];
        if (process.threads.empty() || process.parentKey.empty())
            continue;
        const auto parent = m_processByKey.find(process.parentKey);
        if (parent == m_processByKey.end() || parent->second == static_cast<std::int32_t>(p)
            || m_processes[parent->second].threads.empty())
            continue;
        children[parent->second].push_back(static_cast<std::int32_t>(p));
        hasParent[p] = true;
    }
    std::vector<std::int32_t> roots;
    for (std::size_t p = 0; p < m_processes.size(); ++p) {
        const Process& process = m_processes[p];
        if (process.threads.empty())
            continue;
        Ctp::Context::LocationGroup group;
        group.name = displayName(process.name, process.labels, process.displayKey, process.textKey, "Process ");
        for (const std::int32_t thread : process.threads)
            group.members.push_back(locationOfThread(thread));
        group.subGroups = children[p];
        store.defineLocationGroup(static_cast<std::int32_t>(p), std::move(group));
        if (!hasParent[p])
            roots.push_back(static_cast<std::int32_t>(p));
    }
    const auto firstFlowGroup = static_cast<std::int32_t>(m_processes.size() + m_threads.size());
    store.defineCommunicator(0, "Flow Events");
    for (std::size_t k = 0; k < m_flowCategories.size(); ++k) {
        Ctp::Context::LocationGroup group;
        group.name = m_flowCategories[k].first;
        group.type = flowGroupType;
        for (const std::int32_t thread : m_flowCategories[k].second.members())
            group.members.push_back(locationOfThread(thread));
        store.defineLocationGroup(firstFlowGroup + static_cast<std::int32_t>(k), std::move(group));
    }
    if (roots.size() == 1)
        store.setSystemTreeRoot(static_cast<std::uint32_t>(roots.front()));
    else if (roots.size() > 1) {
        const std::int32_t machine = firstFlowGroup + static_cast<std::int32_t>(m_flowCategories.size());
        Ctp::Context::LocationGroup group;
        group.name = "machine";
        group.subGroups = roots;
        store.defineLocationGroup(machine, std::move(group));
        store.setSystemTreeRoot(static_cast<std::uint32_t>(machine));
    }
    for (std::size_t t = 0; t < m_threads.size(); ++t) {
        const Thread& thread = m_threads[t];
        const std::int32_t location = locationOfThread(static_cast<std::int32_t>(t));
        if (!store.ownsLocation(location))
            continue;
        // The process-wide counters of a process have a thread of their own.
        std::string name = thread.displayKey.empty() && !thread.named
            ? std::string("Counters")
            : displayName(thread.name, std::string(), thread.displayKey, thread.textKey, "Thread ");
        store.defineLocation(location, std::move(name));
        store.setLocationType(location, cpuThreadLocationType);
    }
    store.finishDefinitions();
}

void ChromeTraceParser::defineResources()
{
    auto keyOf = [this](const char* name) {
        const auto found = m_argumentKeys.find(name);
        return found == m_argumentKeys.end() ? -1 : found->second;
    };
    const std::int32_t nameKey = keyOf("name");
    const std::int32_t altNameKey = keyOf("Name");
    for (const ResourceDefinition& resource : m_resources) {
        FlatMap<int, double> arguments = argumentMap(resource.arguments);
        std::optional<std::string_view> name = stringAttribute(arguments, nameKey);
        std::int32_t usedKey = nameKey;
        if (!name) {
            name = stringAttribute(arguments, altNameKey);
            usedKey = altNameKey;
        }
        if (!name)
            continue;
        if (resource.kind == "resource_paradigm")
            m_store.defineIoParadigm(resource.paradigm, std::string(*name), 0, 0);
        else if (resource.kind == "resource_operation_name")
            m_store.defineIoOperation(resource.operation, std::string(*name), false);
        else if (resource.kind == "resource_handle_name")
            m_store.defineIoHandle({ resource.handle, std::string(*name), resource.file, resource.paradigm, -1, -1 });
        else {
            m_store.defineIoFile(resource.file, std::string(*name), 1, -1);
            // The other arguments are the file's properties.
            arguments.take(usedKey);
            UniFmtTypes::PropertyMap properties;
            for (const auto& entry : arguments.entries())
                properties.emplace(entry.key, entry.value);
            m_store.setIoFileProperties(resource.file, properties);
        }
    }
    m_resources.clear();
}

void ChromeTraceParser::storeEvents()
{
    // Threads in number order: the same order on every worker count.
    std::vector<std::int32_t> threads;
    for (const auto& [thread, events] : m_ownEvents)
        threads.push_back(thread);
    std::sort(threads.begin(), threads.end());
    for (const std::int32_t thread : threads) {
        ThreadEvents& events = m_ownEvents[thread];
        if (m_store.loadsFunctionEvents()) {
            if (m_tables.callingContexts.empty())
                storeThreadStates(thread, events);
            else
                storeThreadContexts(thread, events);
        }
        if (m_store.loadsIoEvents())
            storeThreadIo(thread, events);
        std::stable_sort(
            events.samples.begin(), events.samples.end(), [](const Sample& a, const Sample& b) { return a.ts < b.ts; });
        for (const Sample& sample : events.samples)
            m_store.addCounterSample(
                { locationOfThread(thread), relative(sample.ts), sample.counter, sample.value, true });
        events = ThreadEvents {};
        m_store.exchangeDuringReading();
    }
    storeFlows();
    m_store.exchangeDuringReading();
}

void ChromeTraceParser::storeThreadStates(std::int32_t thread, ThreadEvents& events)
{
    const std::int32_t process = m_threads[thread].process;
    // Begin/end pairs in time order (file order among equal times): an end
    // closes the innermost open begin.
    std::stable_sort(
        events.marks.begin(), events.marks.end(), [](const Mark& a, const Mark& b) { return a.ts < b.ts; });
    std::vector<const Mark*> open;
    for (const Mark& mark : events.marks) {
        if (mark.function >= 0) {
            open.push_back(&mark);
            continue;
        }
        if (open.empty()) {
            warn(process, UniFmt::EventIgnored, "End event without begin",
                [&] { return "event #" + std::to_string(mark.ordinal); });
            continue;
        }
        const Mark& begin = *open.back();
        open.pop_back();
        const std::string_view name = markName(mark);
        if (!name.empty() && name != markName(begin))
            warn(process, UniFmt::EventMatchingIrregular, "End event does not match its begin", [&] {
                return "\"" + std::string(name.substr(0, 200)) + "\" closes \""
                    + std::string(markName(begin).substr(0, 200)) + "\" (event #" + std::to_string(mark.ordinal) + ")";
            });
        events.slices.push_back({ begin.ts, mark.ts, begin.function, begin.ordinal, begin.arguments, begin.context });
    }
    // What is still open ends with the trace.
    for (const Mark* begin : open) {
        warn(process, UniFmt::EventMatchingIrregular, "Begin event without end",
            [&] { return "event #" + std::to_string(begin->ordinal); });
        events.slices.push_back(
            { begin->ts, m_maxTs, begin->function, begin->ordinal, begin->arguments, begin->context });
    }

    // Outer slices first: earlier start, then later end, then file order.
    std::sort(events.slices.begin(), events.slices.end(), [](const Slice& a, const Slice& b) {
        if (a.start != b.start)
            return a.start < b.start;
        if (a.end != b.end)
            return a.end > b.end;
        return a.ordinal < b.ordinal;
    });
    const std::int32_t location = locationOfThread(thread);
    std::vector<double> ends;
    auto leave = [&] {
        UniFmtTypes::StackStateEvent event;
        event.location = location;
        event.time = relative(ends.back());
        event.function = UniFmtTypes::StackStateEvent::leaveFunction;
        m_store.addStackStateEvent(std::move(event));
        ends.pop_back();
    };
    for (Slice& slice : events.slices) {
        while (!ends.empty() && ends.back() <= slice.start)
            leave();
        // A slice that outlasts the one it starts in cannot nest: cut it.
        if (!ends.empty() && slice.end > ends.back()) {
            warn(process, UniFmt::EventMatchingIrregular, "Overlapping events clipped",
                [&] { return "event #" + std::to_string(slice.ordinal); });
            slice.end = ends.back();
        }
        UniFmtTypes::StackStateEvent event;
        event.location = location;
        event.time = relative(slice.start);
        event.function = slice.function;
        event.attributes = convertArguments(events, slice.arguments, process);
        m_store.addStackStateEvent(std::move(event));
        ends.push_back(slice.end);
    }
    while (!ends.empty())
        leave();
}

void ChromeTraceParser::storeThreadContexts(std::int32_t thread, ThreadEvents& events)
{
    struct Point {
        double time = 0.0;
        std::uint64_t ordinal = 0;
        // A complete event's leave follows its enter.
        bool laterHalf = false;
        bool enter = false;
        ContextArgument context;
    };
    std::vector<Point> points;
    points.reserve(events.marks.size() + 2 * events.slices.size());
    for (const Mark& mark : events.marks)
        points.push_back({ mark.ts, mark.ordinal, false, mark.function >= 0, mark.context });
    for (const Slice& slice : events.slices) {
        points.push_back({ slice.start, slice.ordinal, false, true, slice.context });
        points.push_back({ slice.end, slice.ordinal, true, false, slice.context });
    }
    // Time order; equal times keep file order.
    std::sort(points.begin(), points.end(), [](const Point& a, const Point& b) {
        return std::tie(a.time, a.ordinal, a.laterHalf) < std::tie(b.time, b.ordinal, b.laterHalf);
    });
    const std::int32_t process = m_threads[thread].process;
    const std::int32_t location = locationOfThread(thread);
    for (const Point& point : points) {
        // A trace with stack frames names its states only by them.
        if (!point.context.present)
            continue;
        const auto found = m_tables.callingContexts.find(point.context.id);
        if (found == m_tables.callingContexts.end()) {
            warn(process, UniFmt::EventIgnored, "State Event",
                [] { return std::string("Does not have a stack frame"); });
            continue;
        }
        UniFmtTypes::TreeStateEvent event;
        event.location = location;
        event.time = relative(point.time);
        event.callingContext = found->second;
        event.kind = point.enter ? UniFmtTypes::TreeStateEvent::enterKind : UniFmtTypes::TreeStateEvent::leaveKind;
        m_store.addTreeStateEvent(std::move(event));
    }
}

void ChromeTraceParser::storeThreadIo(std::int32_t thread, ThreadEvents& events)
{
    std::stable_sort(events.io.begin(), events.io.end(),
        [](const IoOperation& a, const IoOperation& b) { return a.start < b.start; });
    const std::int32_t process = m_threads[thread].process;
    for (const IoOperation& operation : events.io) {
        UniFmtTypes::IoEvent event;
        event.location = locationOfThread(thread);
        event.startTime = relative(operation.start);
        event.endTime = relative(operation.end);
        event.handle = operation.handle;
        event.operation = operation.operation;
        event.attributes = convertArguments(events, operation.arguments, process);
        m_store.addIoEvent(std::move(event));
    }
}

void ChromeTraceParser::storeFlows()
{
    // Flows left open at the end are dropped silently.
    const auto firstFlowGroup = static_cast<std::int32_t>(m_processes.size() + m_threads.size());
    for (const FlowMessage& flow : m_flowMessages) {
        UniFmtTypes::MessageData message;
        message.communicator = firstFlowGroup + flow.category;
        message.type = UniFmtTypes::MessageData::pointToPoint;
        message.tag = 0;
        message.attributes[flowNameAttribute] = flow.start.nameId;
        message.origin.location = locationOfThread(flow.start.thread);
        message.origin.time = relative(flow.start.ts);
        message.destination.location = locationOfThread(flow.partner.thread);
        message.destination.time = relative(flow.partner.ts);
        m_store.addMessage(std::move(message));
    }
    m_flowMessages.clear();
}
