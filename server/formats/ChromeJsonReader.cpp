#include "formats/ChromeJsonReader.h"

#include "serialization/CtpError.h"

#include <rapidjson/error/en.h>
#include <rapidjson/reader.h>

#include <charconv>
#include <cmath>
#include <cstring>
#include <iomanip>
#include <sstream>
#include <string_view>
#include <unordered_map>

namespace {

constexpr double maxExactInteger = 9007199254740992.0; // 2^53

// RapidJSON's input stream over a std::istream, through our own buffer so
// that the end of the input and a read error can be told apart from a NUL
// byte in the text.
class BufferedInput {
public:
    using Ch = char;

    BufferedInput(std::istream& input, std::size_t size)
        : m_input(input)
        , m_buffer(size)
    {
    }

    Ch Peek()
    {
        if (m_current == m_end)
            fill();
        return m_current == m_end ? '\0' : *m_current;
    }
    Ch Take()
    {
        const Ch c = Peek();
        if (m_current != m_end) {
            ++m_current;
            ++m_count;
        }
        return c;
    }
    std::size_t Tell() const { return m_count; }
    Ch* PutBegin() { return nullptr; }
    void Put(Ch) { }
    void Flush() { }
    std::size_t PutEnd(Ch*) { return 0; }

    bool atEnd()
    {
        Peek();
        return m_current == m_end;
    }

private:
    void fill()
    {
        if (m_exhausted)
            return;
        m_input.read(m_buffer.data(), static_cast<std::streamsize>(m_buffer.size()));
        const auto got = static_cast<std::size_t>(m_input.gcount());
        m_current = m_buffer.data();
        m_end = m_current + got;
        if (got == 0)
            m_exhausted = true;
    }

    std::istream& m_input;
    std::vector<char> m_buffer;
    const char* m_current = nullptr;
    const char* m_end = nullptr;
    std::size_t m_count = 0;
    bool m_exhausted = false;
};

enum class EventKey { Name, Category, Phase, Ts, Dur, Pid, Tid, Id, Scope, Bp, Args, Ignored };

const std::unordered_map<std::string_view, EventKey>& eventKeys()
{
    static const std::unordered_map<std::string_view, EventKey> keys = { { "name", EventKey::Name },
        { "cat", EventKey::Category }, { "ph", EventKey::Phase }, { "ts", EventKey::Ts }, { "dur", EventKey::Dur },
        { "pid", EventKey::Pid }, { "tid", EventKey::Tid }, { "id", EventKey::Id }, { "s", EventKey::Scope },
        { "bp", EventKey::Bp }, { "args", EventKey::Args }, { "rid", EventKey::Ignored }, { "hid", EventKey::Ignored },
        { "rpid", EventKey::Ignored }, { "roid", EventKey::Ignored }, { "tdur", EventKey::Ignored },
        { "tts", EventKey::Ignored }, { "id2", EventKey::Ignored }, { "scope", EventKey::Ignored },
        { "cname", EventKey::Ignored }, { "sf", EventKey::Ignored }, { "stack", EventKey::Ignored },
        { "esf", EventKey::Ignored }, { "estack", EventKey::Ignored }, { "flow_in", EventKey::Ignored },
        { "flow_out", EventKey::Ignored }, { "bind_id", EventKey::Ignored } };
    return keys;
}

bool isSkippedTopLevelMember(std::string_view key)
{
    return key == "traceEvents" || key == "displayTimeUnit" || key == "systemTraceEvents" || key == "stackFrames"
        || key == "callingContexts" || key == "samples" || key == "controllerTraceDataKey";
}

// The SAX handler: a small state machine over a stack of open containers.
class Handler {
public:
    enum class Kind { EventList, TopObject, Event, Args, Member, Skip };

    struct Frame {
        Frame(Kind k, bool array, std::size_t i = 0, std::string p = {})
            : kind(k)
            , isArray(array)
            , index(i)
            , path(std::move(p))
        {
        }
        Kind kind;
        bool isArray;
        std::size_t index = 0;
        std::string path;
        std::string key;
    };

    Handler(const BufferedInput& input, const ChromeJsonReader::EventCallback& onEvent,
        const ChromeJsonReader::MemberCallback& onMember, const ChromeJsonReader::AbortCallback& abort)
        : m_input(input)
        , m_onEvent(onEvent)
        , m_onMember(onMember)
        , m_abort(abort)
    {
    }

    bool Null() { return scalar(ChromeJsonValue {}); }
    bool Bool(bool b) { return scalar(ChromeJsonValue { b }); }
    bool Int(int i) { return scalar(ChromeJsonValue { std::int64_t { i } }); }
    bool Uint(unsigned u) { return scalar(ChromeJsonValue { std::uint64_t { u } }); }
    bool Int64(std::int64_t i) { return scalar(ChromeJsonValue { i }); }
    bool Uint64(std::uint64_t u) { return scalar(ChromeJsonValue { u }); }
    bool Double(double d) { return scalar(ChromeJsonValue { d }); }
    bool RawNumber(const char*, rapidjson::SizeType, bool) { return fail("Unexpected raw number."); }
    bool String(const char* text, rapidjson::SizeType length, bool)
    {
        if (length > ChromeJsonReader::maxStringLength)
            return fail("A JSON string is longer than the reader accepts.");
        return scalar(ChromeJsonValue { std::string(text, length) });
    }
    bool Key(const char* text, rapidjson::SizeType length, bool)
    {
        if (length > ChromeJsonReader::maxStringLength)
            return fail("A JSON member name is longer than the reader accepts.");
        m_stack.back().key.assign(text, length);
        return true;
    }
    bool StartObject() { return open(false); }
    bool StartArray() { return open(true); }
    bool EndObject(rapidjson::SizeType) { return close(); }
    bool EndArray(rapidjson::SizeType) { return close(); }

    const std::string& failure() const { return m_failure; }
    bool aborted() const { return m_aborted; }
    bool bareArray() const { return m_bareArray; }
    bool scalarDocument() const { return m_scalarDocument; }
    std::size_t depth() const { return m_stack.size(); }
    std::uint64_t events() const { return m_events; }

private:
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
        if (m_stack.size() >= ChromeJsonReader::maxDepth)
            return fail(
                "The JSON document is nested deeper than " + std::to_string(ChromeJsonReader::maxDepth) + " levels.");
        if (m_stack.empty()) {
            m_bareArray = isArray;
            m_stack.push_back({ isArray ? Kind::EventList : Kind::TopObject, isArray });
            return true;
        }
        Frame& parent = m_stack.back();
        switch (parent.kind) {
        case Kind::TopObject:
            if (parent.key == "traceEvents" && isArray)
                m_stack.push_back({ Kind::EventList, true });
            else if (isSkippedTopLevelMember(parent.key))
                m_stack.push_back({ Kind::Skip, isArray });
            else
                m_stack.push_back({ Kind::Member, isArray, 0, parent.key });
            return true;
        case Kind::EventList:
            if (isArray) {
                m_stack.push_back({ Kind::Skip, true });
                return true;
            }
            m_event.clear();
            m_event.ordinal = m_events;
            m_stack.push_back({ Kind::Event, false });
            return true;
        case Kind::Event: {
            const auto found = eventKeys().find(parent.key);
            if (found != eventKeys().end() && found->second == EventKey::Args)
                m_stack.push_back({ Kind::Args, isArray });
            else {
                if (found == eventKeys().end())
                    noteUnknownKey(parent.key);
                m_stack.push_back({ Kind::Skip, isArray });
            }
            return true;
        }
        case Kind::Args:
        case Kind::Member: {
            std::string path = childPath(parent);
            const Kind kind = parent.kind;
            if (path.size() > ChromeJsonReader::maxPathLength) {
                if (kind == Kind::Args)
                    m_event.argsTruncated = true;
                m_stack.push_back({ Kind::Skip, isArray });
            } else
                m_stack.push_back({ kind, isArray, 0, std::move(path) });
            return true;
        }
        case Kind::Skip:
            m_stack.push_back({ Kind::Skip, isArray });
            return true;
        }
        return true;
    }

    bool close()
    {
        const Kind kind = m_stack.back().kind;
        m_stack.pop_back();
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

    void noteUnknownKey(const std::string& key)
    {
        if (m_event.unknownKeys.size() < 16)
            m_event.unknownKeys.push_back(key.substr(0, 256));
    }

    bool scalar(ChromeJsonValue value)
    {
        if (m_stack.empty()) {
            m_scalarDocument = true;
            return true;
        }
        Frame& frame = m_stack.back();
        switch (frame.kind) {
        case Kind::TopObject:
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
            if (m_event.args.size() >= ChromeJsonReader::maxArgsPerEvent
                || path.size() > ChromeJsonReader::maxPathLength)
                m_event.argsTruncated = true;
            else
                m_event.args.emplace_back(std::move(path), std::move(value));
            return true;
        }
        case Kind::Event:
            return eventField(frame.key, std::move(value));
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

    bool eventField(const std::string& key, ChromeJsonValue value)
    {
        const auto found = eventKeys().find(key);
        if (found == eventKeys().end()) {
            noteUnknownKey(key);
            return true;
        }
        ChromeRawEvent& e = m_event;
        auto text = [&value]() -> std::string { return value.isText() ? *value.text() : value.toString(); };
        switch (found->second) {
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
        case EventKey::Ts:
            e.ts = std::move(value);
            break;
        case EventKey::Dur:
            e.dur = std::move(value);
            break;
        case EventKey::Pid:
            e.pid = std::move(value);
            break;
        case EventKey::Tid:
            e.tid = std::move(value);
            break;
        case EventKey::Id:
            e.id = std::move(value);
            break;
        case EventKey::Scope:
            e.scope = std::move(value);
            break;
        case EventKey::Bp:
            e.bp = std::move(value);
            break;
        case EventKey::Args:
            e.args.emplace_back("args", std::move(value));
            break;
        case EventKey::Ignored:
            break;
        }
        return true;
    }

    const BufferedInput& m_input;
    const ChromeJsonReader::EventCallback& m_onEvent;
    const ChromeJsonReader::MemberCallback& m_onMember;
    const ChromeJsonReader::AbortCallback& m_abort;
    std::vector<Frame> m_stack;
    ChromeRawEvent m_event;
    std::uint64_t m_events = 0;
    std::size_t m_members = 0;
    std::string m_failure;
    bool m_aborted = false;
    bool m_bareArray = false;
    bool m_scalarDocument = false;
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
        if (!std::isfinite(*d) || std::trunc(*d) != *d || std::fabs(*d) > maxExactInteger)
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

void ChromeRawEvent::clear()
{
    phase.clear();
    hasPhase = false;
    name.clear();
    category.clear();
    ts = dur = pid = tid = id = scope = bp = ChromeJsonValue {};
    args.clear();
    argsTruncated = false;
    unknownKeys.clear();
    ordinal = 0;
}

ChromeJsonReader::ChromeJsonReader(std::istream& input)
    : m_input(input)
{
}

std::uint64_t ChromeJsonReader::position() const
{
    return m_position;
}

ChromeJsonReader::Result ChromeJsonReader::read(
    const EventCallback& onEvent, const MemberCallback& onMember, const AbortCallback& abort)
{
    Result result;
    BufferedInput input(m_input, bufferSize);
    Handler handler(input, onEvent, onMember, abort);
    rapidjson::Reader reader;
    constexpr unsigned flags = rapidjson::kParseIterativeFlag | rapidjson::kParseNanAndInfFlag;
    const rapidjson::ParseResult parsed = reader.Parse<flags>(input, handler);
    m_position = input.Tell();
    result.events = handler.events();

    // A read error of the input (a truncated or corrupt compressed file)
    // must never pass as the end of a shorter trace.
    if (m_input.bad())
        throw Ctp::Error(Ctp::Error::TraceReadFailed,
            "The trace file cannot be read to its end (truncated or corrupt) after " + std::to_string(handler.events())
                + " events.");
    if (!parsed.IsError()) {
        result.document = !handler.scalarDocument();
        return result;
    }
    if (handler.aborted()) {
        result.document = true;
        result.aborted = true;
        return result;
    }
    if (!handler.failure().empty())
        throw Ctp::Error(Ctp::Error::TraceReadFailed, handler.failure());
    if (parsed.Code() == rapidjson::kParseErrorDocumentEmpty)
        return result;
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
