#include "formats/ChromeJsonReader.h"

#include "formats/ChromeJsonInput.h"

#include "serialization/CtpError.h"

#include <rapidjson/error/en.h>
#include <rapidjson/reader.h>

#include <charconv>
#include <cmath>
#include <cstring>
#include <iomanip>
#include <limits>
#include <sstream>
#include <string_view>
#include <unordered_map>

namespace {

enum class EventKey { Name, Category, Phase, Ts, Dur, Pid, Tid, Id, Scope, Bp, Args, Rpid, Rid, Hid, Roid, Ignored };

struct EventKeyName {
    std::string_view name;
    EventKey key;
};

// Every member of every event is looked up here: a short scan over the
// lengths beats hashing the name.
constexpr EventKeyName eventKeyNames[] = { { "ph", EventKey::Phase }, { "ts", EventKey::Ts }, { "pid", EventKey::Pid },
    { "tid", EventKey::Tid }, { "name", EventKey::Name }, { "cat", EventKey::Category }, { "dur", EventKey::Dur },
    { "args", EventKey::Args }, { "id", EventKey::Id }, { "s", EventKey::Scope }, { "bp", EventKey::Bp },
    { "rid", EventKey::Rid }, { "hid", EventKey::Hid }, { "rpid", EventKey::Rpid }, { "roid", EventKey::Roid },
    { "tdur", EventKey::Ignored }, { "tts", EventKey::Ignored }, { "id2", EventKey::Ignored },
    { "scope", EventKey::Ignored }, { "cname", EventKey::Ignored }, { "sf", EventKey::Ignored },
    { "stack", EventKey::Ignored }, { "esf", EventKey::Ignored }, { "estack", EventKey::Ignored },
    { "flow_in", EventKey::Ignored }, { "flow_out", EventKey::Ignored }, { "bind_id", EventKey::Ignored } };

// False for a member name the format does not know.
bool eventKeyOf(std::string_view name, EventKey& key)
{
    for (const EventKeyName& entry : eventKeyNames) {
        if (entry.name.size() == name.size() && entry.name.front() == name.front() && entry.name == name) {
            key = entry.key;
            return true;
        }
    }
    return false;
}

enum class FrameKey { Name, Category, Parent, Args };

const std::unordered_map<std::string_view, FrameKey>& frameKeys()
{
    static const std::unordered_map<std::string_view, FrameKey> keys = { { "name", FrameKey::Name },
        { "category", FrameKey::Category }, { "parent", FrameKey::Parent }, { "args", FrameKey::Args } };
    return keys;
}

bool isSkippedTopLevelMember(std::string_view key)
{
    return key == "traceEvents" || key == "displayTimeUnit" || key == "systemTraceEvents" || key == "stackFrames"
        || key == "callingContexts" || key == "samples" || key == "controllerTraceDataKey";
}

std::string textOf(const ChromeJsonValue& value)
{
    return value.isText() ? *value.text() : value.toString();
}

using ValueKind = ChromeJsonReader::ValueKind;

ValueKind kindOf(const ChromeJsonValue& value)
{
    struct Kind {
        ValueKind operator()(std::monostate) const { return ValueKind::Null; }
        ValueKind operator()(bool) const { return ValueKind::Boolean; }
        ValueKind operator()(const std::string&) const { return ValueKind::Text; }
        ValueKind operator()(double) const { return ValueKind::Number; }
        ValueKind operator()(std::int64_t) const { return ValueKind::Number; }
        ValueKind operator()(std::uint64_t) const { return ValueKind::Number; }
    };
    return std::visit(Kind {}, value.value);
}

// The SAX handler: a small state machine over a stack of open containers.
class Handler {
public:
    // Frames: the "callingContexts" dictionary; Frame: one frame object.
    enum class Kind { EventList, TopObject, Event, Args, Member, Frames, Frame, Skip };

    struct Frame {
        Kind kind = Kind::Skip;
        bool isArray = false;
        std::size_t index = 0;
        std::string path;
        std::string key;
    };

    Handler(const ChromeJsonInput& input, const ChromeJsonReader::EventCallback& onEvent,
        const ChromeJsonReader::MemberCallback& onMember, const ChromeJsonReader::AbortCallback& abort,
        const ChromeJsonReader::FrameCallback& onFrame, const std::uint64_t& eventsElsewhere)
        : m_input(input)
        , m_eventsElsewhere(eventsElsewhere)
        , m_onEvent(onEvent)
        , m_onMember(onMember)
        , m_abort(abort)
        , m_onFrame(onFrame)
    {
        // Never more: open() refuses deeper nesting, and a frame's texts
        // may be handed to the frame above it.
        m_open.resize(ChromeJsonReader::maxDepth);
    }

    bool Null() { return scalar(ChromeJsonValue {}); }
    bool Bool(bool b) { return scalar(ChromeJsonValue { b }); }
    bool Int(int i) { return number(std::int64_t { i }); }
    bool Uint(unsigned u) { return number(std::uint64_t { u }); }
    bool Int64(std::int64_t i) { return number(i); }
    bool Uint64(std::uint64_t u) { return number(u); }
    bool Double(double d) { return number(d); }
    bool RawNumber(const char*, rapidjson::SizeType, bool) { return fail("Unexpected raw number."); }
    bool String(const char* text, rapidjson::SizeType length, bool)
    {
        if (length > ChromeJsonReader::maxStringLength)
            return fail("A JSON string is longer than the reader accepts.");
        // The texts of every event go straight into their fields, which
        // keep their buffers from event to event.
        if (m_depth > 0 && top().kind == Kind::Event && eventText(text, length))
            return true;
        return scalar(ChromeJsonValue { std::string(text, length) });
    }
    bool Key(const char* text, rapidjson::SizeType length, bool)
    {
        if (length > ChromeJsonReader::maxStringLength)
            return fail("A JSON member name is longer than the reader accepts.");
        Frame& frame = top();
        // An event's members are looked up once, here; only a name the
        // format does not know is kept, for its warning.
        if (frame.kind == Kind::Event) {
            m_eventKeyKnown = eventKeyOf(std::string_view(text, length), m_eventKey);
            if (!m_eventKeyKnown)
                frame.key.assign(text, length);
            return true;
        }
        frame.key.assign(text, length);
        if (frame.kind == Kind::TopObject && isSkippedTopLevelMember(frame.key))
            m_formatMember = true;
        return true;
    }
    bool StartObject() { return open(false); }
    bool StartArray() { return open(true); }
    bool EndObject(rapidjson::SizeType) { return close(); }
    bool EndArray(rapidjson::SizeType) { return close(); }

    const std::string& failure() const { return m_failure; }
    bool aborted() const { return m_aborted; }
    bool bareArray() const { return m_bareArray; }
    ValueKind topLevel() const { return m_topLevel; }
    ValueKind eventList() const { return m_eventList; }
    bool formatMember() const { return m_formatMember; }
    std::size_t depth() const { return m_depth; }
    std::uint64_t events() const { return m_events; }
    std::uint64_t framesDropped() const { return m_framesDropped; }

private:
    Frame& top() { return m_open[m_depth - 1]; }

    // The numbers of an event (times, ids) go straight into their fields.
    template <typename Number> bool number(Number value)
    {
        if (m_depth > 0 && top().kind == Kind::Event && m_eventKeyKnown) {
            if (ChromeJsonValue* field = eventScalarField(m_eventKey)) {
                field->value = value;
                return true;
            }
        }
        return scalar(ChromeJsonValue { value });
    }

    void push(Kind kind, bool isArray, std::string_view path = {})
    {
        Frame& frame = m_open[m_depth++];
        frame.kind = kind;
        frame.isArray = isArray;
        frame.index = 0;
        frame.path.assign(path);
        frame.key.clear();
    }

    bool fail(std::string text)
    {
        m_failure = std::move(text);
        return false;
    }

    // The path of the next value inside a flattened container.
    std::string childPath(Frame& frame)
    {
        if (frame.isArray)
            return frame.path + "[" + std::to_string(frame.index++) + "]";
        if (frame.path.empty())
            return frame.key;
        return frame.path + "." + frame.key;
    }

    bool open(bool isArray)
    {
        if (m_depth >= ChromeJsonReader::maxDepth)
            return fail(
                "The JSON document is nested deeper than " + std::to_string(ChromeJsonReader::maxDepth) + " levels.");
        if (m_depth == 0) {
            m_bareArray = isArray;
            m_topLevel = isArray ? ValueKind::Array : ValueKind::Object;
            push(isArray ? Kind::EventList : Kind::TopObject, isArray);
            return true;
        }
        Frame& parent = top();
        switch (parent.kind) {
        case Kind::TopObject:
            if (parent.key == "traceEvents")
                noteEventList(isArray ? ValueKind::Array : ValueKind::Object);
            if (parent.key == "traceEvents" && isArray)
                push(Kind::EventList, true);
            else if (parent.key == "callingContexts" && !isArray && m_onFrame)
                push(Kind::Frames, false);
            else if (isSkippedTopLevelMember(parent.key))
                push(Kind::Skip, isArray);
            else
                push(Kind::Member, isArray, parent.key);
            return true;
        case Kind::EventList:
            if (isArray) {
                push(Kind::Skip, true);
                return true;
            }
            m_event.clear();
            m_event.ordinal = m_events + m_eventsElsewhere;
            push(Kind::Event, false);
            return true;
        case Kind::Event:
            if (m_eventKeyKnown && m_eventKey == EventKey::Args) {
                m_frameArgs = false;
                push(Kind::Args, isArray);
            } else {
                if (!m_eventKeyKnown)
                    noteUnknownKey(m_event.unknownKeys, parent.key);
                push(Kind::Skip, isArray);
            }
            return true;
        case Kind::Frames:
            // A frame is an object; an array has no key for its items.
            if (isArray)
                return fail("Expected a key before the stack frame data.");
            if (!countFrame()) {
                push(Kind::Skip, false);
                return true;
            }
            m_frame.clear();
            m_frame.key = parent.key;
            m_frame.isObject = true;
            push(Kind::Frame, false);
            return true;
        case Kind::Frame: {
            const auto found = frameKeys().find(parent.key);
            if (found != frameKeys().end() && found->second == FrameKey::Args) {
                m_frameArgs = true;
                push(Kind::Args, isArray);
            } else {
                if (found == frameKeys().end())
                    noteUnknownKey(m_frame.unknownKeys, parent.key);
                push(Kind::Skip, isArray);
            }
            return true;
        }
        case Kind::Args:
        case Kind::Member: {
            std::string path = childPath(parent);
            const Kind kind = parent.kind;
            if (path.size() > ChromeJsonReader::maxPathLength) {
                if (kind == Kind::Args)
                    argsTruncated() = true;
                push(Kind::Skip, isArray);
            } else
                push(kind, isArray, path);
            return true;
        }
        case Kind::Skip:
            push(Kind::Skip, isArray);
            return true;
        }
        return true;
    }

    bool close()
    {
        const Kind kind = top().kind;
        --m_depth;
        if (kind == Kind::Frame)
            m_onFrame(m_frame);
        if (kind == Kind::Event) {
            ++m_events;
            m_onEvent(m_event);
            if ((m_events & 1023) == 0 && m_abort && m_abort(m_input.Tell())) {
                m_aborted = true;
                return false;
            }
        }
        return true;
    }

    static void noteUnknownKey(std::vector<std::string>& keys, const std::string& key)
    {
        if (keys.size() < 16)
            keys.push_back(key.substr(0, 256));
    }

    std::vector<std::pair<std::string, ChromeJsonValue>>& args() { return m_frameArgs ? m_frame.args : m_event.args; }
    bool& argsTruncated() { return m_frameArgs ? m_frame.argsTruncated : m_event.argsTruncated; }

    // Counts one more frame; false once the cap is reached.
    bool countFrame()
    {
        if (m_frames >= ChromeJsonReader::maxStackFrames) {
            ++m_framesDropped;
            return false;
        }
        ++m_frames;
        return true;
    }

    void noteEventList(ValueKind kind)
    {
        if (m_eventList != ValueKind::Array)
            m_eventList = kind;
    }

    bool scalar(ChromeJsonValue value)
    {
        if (m_depth == 0) {
            m_topLevel = kindOf(value);
            return true;
        }
        Frame& frame = top();
        switch (frame.kind) {
        case Kind::TopObject:
            if (frame.key == "traceEvents")
                noteEventList(kindOf(value));
            if (!isSkippedTopLevelMember(frame.key))
                member(frame.key, value);
            return true;
        case Kind::Member: {
            const std::string path = childPath(frame);
            if (path.size() <= ChromeJsonReader::maxPathLength)
                member(path, value);
            return true;
        }
        case Kind::Args: {
            std::string path = childPath(frame);
            if (args().size() >= ChromeJsonReader::maxArgsPerEvent || path.size() > ChromeJsonReader::maxPathLength)
                argsTruncated() = true;
            else
                args().emplace_back(std::move(path), std::move(value));
            return true;
        }
        case Kind::Frames:
            // A scalar frame: a frame without name, parent or arguments.
            if (countFrame()) {
                m_frame.clear();
                m_frame.key = frame.key;
                m_onFrame(m_frame);
            }
            return true;
        case Kind::Frame:
            frameField(frame.key, std::move(value));
            return true;
        case Kind::Event:
            if (!m_eventKeyKnown) {
                noteUnknownKey(m_event.unknownKeys, frame.key);
                return true;
            }
            return eventField(m_eventKey, std::move(value));
        case Kind::EventList:
        case Kind::Skip:
            return true;
        }
        return true;
    }

    void member(const std::string& path, const ChromeJsonValue& value)
    {
        if (m_members >= ChromeJsonReader::maxComments)
            return;
        ++m_members;
        m_onMember(path, value);
    }

    bool eventText(const char* text, std::size_t length)
    {
        if (!m_eventKeyKnown)
            return false;
        switch (m_eventKey) {
        case EventKey::Name:
            m_event.name.assign(text, length);
            return true;
        case EventKey::Category:
            m_event.category.assign(text, length);
            return true;
        case EventKey::Phase:
            m_event.hasPhase = true;
            m_event.phase.assign(text, length);
            return true;
        default:
            return false;
        }
    }

    void frameField(const std::string& key, ChromeJsonValue value)
    {
        const auto found = frameKeys().find(key);
        if (found == frameKeys().end()) {
            noteUnknownKey(m_frame.unknownKeys, key);
            return;
        }
        ChromeStackFrame& f = m_frame;
        switch (found->second) {
        case FrameKey::Name:
            f.name = textOf(value);
            f.hasName = true;
            break;
        case FrameKey::Category:
            f.category = textOf(value);
            f.hasCategory = true;
            f.nameBeforeCategory = !f.name.empty();
            break;
        case FrameKey::Parent:
            f.parent = std::move(value);
            f.hasParent = true;
            break;
        case FrameKey::Args:
            f.args.emplace_back("args", std::move(value));
            break;
        }
    }

    // The field of a member that keeps any scalar as it is; none for the
    // texts, the arguments and the ignored members.
    ChromeJsonValue* eventScalarField(EventKey key)
    {
        ChromeRawEvent& e = m_event;
        switch (key) {
        case EventKey::Ts:
            return &e.ts;
        case EventKey::Dur:
            return &e.dur;
        case EventKey::Pid:
            return &e.pid;
        case EventKey::Tid:
            return &e.tid;
        case EventKey::Id:
            return &e.id;
        case EventKey::Scope:
            return &e.scope;
        case EventKey::Bp:
            return &e.bp;
        case EventKey::Rpid:
            return &e.rpid;
        case EventKey::Rid:
            return &e.rid;
        case EventKey::Hid:
            return &e.hid;
        case EventKey::Roid:
            return &e.roid;
        default:
            return nullptr;
        }
    }

    bool eventField(EventKey found, ChromeJsonValue value)
    {
        ChromeRawEvent& e = m_event;
        if (ChromeJsonValue* field = eventScalarField(found)) {
            *field = std::move(value);
            return true;
        }
        auto text = [&value]() { return textOf(value); };
        switch (found) {
        case EventKey::Name:
            e.name = text();
            break;
        case EventKey::Category:
            e.category = text();
            break;
        case EventKey::Phase:
            e.hasPhase = value.isText();
            e.phase = value.isText() ? *value.text() : std::string();
            break;
        case EventKey::Args:
            e.args.emplace_back("args", std::move(value));
            break;
        default:
            break;
        }
        return true;
    }

    const ChromeJsonInput& m_input;
    // Events of the list handed on by someone else before those read here.
    const std::uint64_t& m_eventsElsewhere;
    const ChromeJsonReader::EventCallback& m_onEvent;
    const ChromeJsonReader::MemberCallback& m_onMember;
    const ChromeJsonReader::AbortCallback& m_abort;
    const ChromeJsonReader::FrameCallback& m_onFrame;
    // The open containers, innermost at m_depth - 1. The frames stay
    // allocated, so that their texts keep their buffers from object to
    // object.
    std::vector<Frame> m_open;
    std::size_t m_depth = 0;
    ChromeRawEvent m_event;
    ChromeStackFrame m_frame;
    // The open "args" belong to the frame, not the event.
    bool m_frameArgs = false;
    // The member of the event object at hand, when the format knows it.
    EventKey m_eventKey = EventKey::Ignored;
    bool m_eventKeyKnown = false;
    std::uint64_t m_frames = 0;
    std::uint64_t m_framesDropped = 0;
    std::uint64_t m_events = 0;
    std::size_t m_members = 0;
    std::string m_failure;
    bool m_aborted = false;
    bool m_bareArray = false;
    ValueKind m_topLevel = ValueKind::Absent;
    ValueKind m_eventList = ValueKind::Absent;
    bool m_formatMember = false;
};

} // namespace

bool ChromeJsonValue::toNumber(double& out) const
{
    if (const auto* d = std::get_if<double>(&value))
        out = *d;
    else if (const auto* i = std::get_if<std::int64_t>(&value))
        out = static_cast<double>(*i);
    else if (const auto* u = std::get_if<std::uint64_t>(&value))
        out = static_cast<double>(*u);
    else if (const auto* t = std::get_if<std::string>(&value)) {
        const char* begin = t->data();
        const char* end = begin + t->size();
        while (begin != end && *begin == ' ')
            ++begin;
        double parsed = 0.0;
        const auto [ptr, error] = std::from_chars(begin, end, parsed);
        if (error != std::errc() || ptr != end || begin == end)
            return false;
        out = parsed;
    } else
        return false;
    return std::isfinite(out);
}

std::string ChromeJsonValue::toString() const
{
    struct Print {
        std::string operator()(std::monostate) const { return "null"; }
        std::string operator()(bool b) const { return b ? "1" : "0"; }
        std::string operator()(std::int64_t i) const { return std::to_string(i); }
        std::string operator()(std::uint64_t u) const { return std::to_string(u); }
        std::string operator()(double d) const
        {
            std::ostringstream out;
            out << std::setprecision(17) << d;
            return out.str();
        }
        std::string operator()(const std::string& s) const { return s; }
    };
    return std::visit(Print {}, value);
}

bool ChromeJsonValue::toIdKey(std::string& out) const
{
    if (const auto* i = std::get_if<std::int64_t>(&value)) {
        out = std::to_string(*i);
        return true;
    }
    if (const auto* u = std::get_if<std::uint64_t>(&value)) {
        out = std::to_string(*u);
        return true;
    }
    if (const auto* d = std::get_if<double>(&value)) {
        // Only a double that names one integer exactly.
        if (!std::isfinite(*d) || std::trunc(*d) != *d || std::fabs(*d) > chromeMaxExactInteger)
            return false;
        out = std::to_string(static_cast<std::int64_t>(*d));
        return true;
    }
    if (const auto* t = std::get_if<std::string>(&value)) {
        out = "\"" + *t;
        return true;
    }
    if (const auto* b = std::get_if<bool>(&value)) {
        out = *b ? "1" : "0";
        return true;
    }
    return false;
}

bool ChromeJsonValue::toExactUnsigned(std::uint64_t& out) const
{
    if (const auto* u = std::get_if<std::uint64_t>(&value)) {
        out = *u;
        return true;
    }
    if (const auto* i = std::get_if<std::int64_t>(&value)) {
        if (*i < 0)
            return false;
        out = static_cast<std::uint64_t>(*i);
        return true;
    }
    if (const auto* d = std::get_if<double>(&value)) {
        if (!std::isfinite(*d) || std::trunc(*d) != *d || *d < 0.0 || *d > chromeMaxExactInteger)
            return false;
        out = static_cast<std::uint64_t>(*d);
        return true;
    }
    if (const auto* t = std::get_if<std::string>(&value))
        return parseIdText(*t, out);
    return false;
}

bool ChromeJsonValue::toExactInteger(std::int64_t& out) const
{
    if (const auto* i = std::get_if<std::int64_t>(&value)) {
        out = *i;
        return true;
    }
    if (const auto* t = std::get_if<std::string>(&value); t && !t->empty() && t->front() == '-') {
        std::uint64_t magnitude = 0;
        if (!parseIdText(t->substr(1), magnitude) || magnitude > std::uint64_t { 1 } << 63)
            return false;
        out = static_cast<std::int64_t>(0 - magnitude);
        return true;
    }
    if (const auto* d = std::get_if<double>(&value); d && *d < 0.0) {
        if (!std::isfinite(*d) || std::trunc(*d) != *d || *d < -chromeMaxExactInteger)
            return false;
        out = static_cast<std::int64_t>(*d);
        return true;
    }
    std::uint64_t u = 0;
    if (!toExactUnsigned(u) || u > static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max()))
        return false;
    out = static_cast<std::int64_t>(u);
    return true;
}

bool parseIdText(const std::string& text, std::uint64_t& out)
{
    const bool hex = text.size() > 2 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X');
    const char* begin = text.data() + (hex ? 2 : 0);
    const char* end = text.data() + text.size();
    if (begin == end)
        return false;
    const auto [ptr, error] = std::from_chars(begin, end, out, hex ? 16 : 10);
    return error == std::errc() && ptr == end;
}

void ChromeStackFrame::clear()
{
    key.clear();
    isObject = false;
    name.clear();
    category.clear();
    hasName = hasCategory = nameBeforeCategory = hasParent = false;
    parent = ChromeJsonValue {};
    args.clear();
    argsTruncated = false;
    unknownKeys.clear();
}

void ChromeRawEvent::clear()
{
    phase.clear();
    hasPhase = false;
    name.clear();
    category.clear();
    for (ChromeJsonValue* value : { &ts, &dur, &pid, &tid, &id, &scope, &bp, &rpid, &rid, &hid, &roid })
        value->value.emplace<std::monostate>();
    args.clear();
    argsTruncated = false;
    unknownKeys.clear();
    ordinal = 0;
}

void ChromeRawEvent::swap(ChromeRawEvent& other) noexcept
{
    phase.swap(other.phase);
    std::swap(hasPhase, other.hasPhase);
    name.swap(other.name);
    category.swap(other.category);
    for (auto [mine, theirs] : { std::pair { &ts, &other.ts }, std::pair { &dur, &other.dur },
             std::pair { &pid, &other.pid }, std::pair { &tid, &other.tid }, std::pair { &id, &other.id },
             std::pair { &scope, &other.scope }, std::pair { &bp, &other.bp }, std::pair { &rpid, &other.rpid },
             std::pair { &rid, &other.rid }, std::pair { &hid, &other.hid }, std::pair { &roid, &other.roid } })
        mine->value.swap(theirs->value);
    args.swap(other.args);
    std::swap(argsTruncated, other.argsTruncated);
    unknownKeys.swap(other.unknownKeys);
    std::swap(ordinal, other.ordinal);
}

ChromeJsonReader::ChromeJsonReader(std::istream& input)
    : m_stream(&input)
    , m_source(ChromeJsonInput::sourceOf(input))
{
}

ChromeJsonReader::ChromeJsonReader(Source source)
    : m_source(std::move(source))
{
}

std::uint64_t ChromeJsonReader::position() const
{
    return m_position;
}

ChromeJsonReader::Result ChromeJsonReader::read(const EventCallback& onEvent, const MemberCallback& onMember,
    const AbortCallback& abort, const FrameCallback& onFrame)
{
    Result result;
    ChromeJsonInput input(m_source, bufferSize);
    Handler handler(input, onEvent, onMember, abort, onFrame, m_eventsElsewhere);
    rapidjson::Reader reader;
    constexpr unsigned flags = rapidjson::kParseIterativeFlag | rapidjson::kParseNanAndInfFlag;
    const rapidjson::ParseResult parsed = reader.Parse<flags>(input, handler);
    m_position = input.Tell();
    result.events = handler.events() + m_eventsElsewhere;
    result.framesDropped = handler.framesDropped();
    result.topLevel = handler.topLevel();
    result.eventList = handler.eventList();
    result.formatMember = handler.formatMember();

    // A read error of the input (a truncated or corrupt compressed file)
    // must never pass as the end of a shorter trace.
    if (m_stream && m_stream->bad())
        throw Ctp::Error(Ctp::Error::TraceReadFailed,
            "The trace file cannot be read to its end (truncated or corrupt) after " + std::to_string(handler.events())
                + " events.");
    // The parser takes a NUL byte for the end of the text: one with more
    // input behind it is damage, not the end.
    const auto failIfNotAtEnd = [&input](std::size_t offset) {
        if (!input.atEnd())
            throw Ctp::Error(Ctp::Error::TraceReadFailed,
                "The trace is not valid JSON: a NUL byte where the document should end (at byte "
                    + std::to_string(offset) + ").");
    };
    if (!parsed.IsError()) {
        failIfNotAtEnd(input.Tell());
        result.document = result.topLevel == ValueKind::Array || result.topLevel == ValueKind::Object;
        return result;
    }
    if (handler.aborted()) {
        result.document = true;
        result.aborted = true;
        return result;
    }
    if (!handler.failure().empty())
        throw Ctp::Error(Ctp::Error::TraceReadFailed, handler.failure());
    if (parsed.Code() == rapidjson::kParseErrorDocumentEmpty) {
        failIfNotAtEnd(parsed.Offset());
        return result;
    }
    // The format lets a bare event array end without its closing bracket:
    // accepted only when the input ended between two elements of it.
    const bool endBetweenElements = parsed.Code() == rapidjson::kParseErrorArrayMissCommaOrSquareBracket
        || parsed.Code() == rapidjson::kParseErrorValueInvalid;
    if (handler.bareArray() && handler.depth() == 1 && endBetweenElements && input.atEnd()
        && parsed.Offset() == input.Tell()) {
        result.document = true;
        result.unterminated = true;
        return result;
    }
    throw Ctp::Error(Ctp::Error::TraceReadFailed,
        std::string("The trace is not valid JSON: ") + rapidjson::GetParseError_En(parsed.Code()) + " (at byte "
            + std::to_string(parsed.Offset()) + ").");
}
