#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <istream>
#include <string>
#include <utility>
#include <variant>
#include <vector>

// The largest magnitude up to which a JSON number (a double) holds every
// integer exactly: 2^53.
inline constexpr double chromeMaxExactInteger = 9007199254740992.0;

// One JSON scalar as the trace-event reader keeps it. Integers keep their
// exact value; only "double" loses digits.
struct ChromeJsonValue {
    std::variant<std::monostate, bool, std::int64_t, std::uint64_t, double, std::string> value;

    bool isNull() const { return std::holds_alternative<std::monostate>(value); }
    bool isText() const { return std::holds_alternative<std::string>(value); }
    const std::string* text() const { return std::get_if<std::string>(&value); }
    // A finite number (numbers given as text count too); false for
    // anything else, NaN and the infinities.
    bool toNumber(double& out) const;
    // The value as printed in comments and messages.
    std::string toString() const;
    // A stable text key for an id given as number or text: integers print
    // exactly, a text gets a prefix so that "1" and 1 stay apart. False for
    // values that name nothing exactly (null, containers, NaN, fractions,
    // doubles beyond 2^53).
    bool toIdKey(std::string& out) const;
    // A whole number that fits the target exactly: integers, doubles
    // without a fraction and texts in decimal (or hexadecimal after "0x").
    // False for anything else, so that no id is ever truncated or wrapped.
    bool toExactInteger(std::int64_t& out) const;
    bool toExactUnsigned(std::uint64_t& out) const;
};

// A stack-frame id as a dictionary key gives it: decimal, or hexadecimal
// after "0x" or "0X", the whole text. False for anything else.
bool parseIdText(const std::string& text, std::uint64_t& out);

// One trace event object as read, before it is interpreted.
struct ChromeRawEvent {
    // The "ph" text; more or fewer than one character makes the event invalid.
    std::string phase;
    bool hasPhase = false;
    std::string name;
    std::string category;
    ChromeJsonValue ts, dur, pid, tid, id, scope, bp;
    // The resource ids of I/O events and their metadata: paradigm, file
    // ("rid"), handle and operation.
    ChromeJsonValue rpid, rid, hid, roid;
    // The scalars under "args", by path ("a.b", "c[0]").
    std::vector<std::pair<std::string, ChromeJsonValue>> args;
    bool argsTruncated = false;
    std::vector<std::string> unknownKeys;
    // Position of the event in the file's event list (0-based).
    std::uint64_t ordinal = 0;

    void clear();
    // Trades every field with other, buffers included: cheaper than a move,
    // as most values are null.
    void swap(ChromeRawEvent& other) noexcept;
};

// One member of the top-level "callingContexts" dictionary as read.
struct ChromeStackFrame {
    // The member name: the frame id as text.
    std::string key;
    // False when the value was a scalar: a frame without any field.
    bool isObject = false;
    std::string name;
    std::string category;
    bool hasName = false;
    bool hasCategory = false;
    // "name" came before "category": only then is the category the
    // function's group.
    bool nameBeforeCategory = false;
    ChromeJsonValue parent;
    bool hasParent = false;
    std::vector<std::pair<std::string, ChromeJsonValue>> args;
    bool argsTruncated = false;
    std::vector<std::string> unknownKeys;

    void clear();
};

// Reads a trace-event JSON document (a bare event array, or an object with
// "traceEvents") from a stream with RapidJSON's iterative SAX reader and
// hands every event object to a callback. The reader never builds a
// document tree: memory stays bounded by the caps below, whatever the file.
//
// Hostile input: nesting deeper than maxDepth, strings longer than
// maxStringLength and syntax errors fail the read with Ctp::Error 4, as does
// an input stream that reports a read error (a truncated gzip stream).
// The only damage accepted is what the format allows: a bare event array
// whose closing bracket (and possibly a trailing comma) is missing at the
// end of the input.
class ChromeJsonReader {
public:
    static constexpr std::size_t maxDepth = 128;
    static constexpr std::size_t maxStringLength = std::size_t { 16 } << 20;
    static constexpr std::size_t maxArgsPerEvent = 1024;
    static constexpr std::size_t maxPathLength = 1024;
    static constexpr std::size_t maxComments = 1000;
    // Stack frames read per document; later ones are counted, not read.
    static constexpr std::size_t maxStackFrames = std::size_t { 1 } << 20;
    static constexpr std::size_t bufferSize = 131072;

    using EventCallback = std::function<void(ChromeRawEvent&)>;
    // A scalar of a top-level member other than the event list, by path.
    using MemberCallback = std::function<void(const std::string& path, const ChromeJsonValue& value)>;
    // Asked now and then with the bytes read so far; true stops the read
    // quietly.
    using AbortCallback = std::function<bool(std::uint64_t position)>;
    // A member of "callingContexts", in file order.
    using FrameCallback = std::function<void(ChromeStackFrame&)>;

    // What a JSON value is, as far as telling a trace from something else
    // needs it.
    enum class ValueKind { Absent, Null, Boolean, Number, Text, Array, Object };

    struct Result {
        // False when the document is empty or a single scalar.
        bool document = false;
        // The top-level value; Absent when the input holds none.
        ValueKind topLevel = ValueKind::Absent;
        // For an object document: its "traceEvents" member (an array once
        // any of them is one), and whether it has any member the format
        // defines at the top level.
        ValueKind eventList = ValueKind::Absent;
        bool formatMember = false;
        bool aborted = false;
        // The bare array lacked its closing bracket.
        bool unterminated = false;
        std::uint64_t events = 0;
        // Stack frames beyond maxStackFrames, not read.
        std::uint64_t framesDropped = 0;
    };

    explicit ChromeJsonReader(std::istream& input);
    // Bytes from a function that fills a buffer (0 at the end); it is asked
    // for more only once the parser has taken every byte it gave.
    using Source = std::function<std::size_t(char* out, std::size_t size)>;
    explicit ChromeJsonReader(Source source);

    // onFrame gets the members of "callingContexts". A frame given as an
    // array fails the read (Ctp::Error 4); frames beyond maxStackFrames are
    // only counted (framesDropped).
    Result read(const EventCallback& onEvent, const MemberCallback& onMember, const AbortCallback& abort,
        const FrameCallback& onFrame = FrameCallback {});
    // Bytes consumed so far.
    std::uint64_t position() const;
    // Events of the list that were handed on elsewhere, before those still
    // to come: the ordinals of later events and the count in the result
    // follow them. May be called from the source during read().
    void countEventsElsewhere(std::uint64_t count) { m_eventsElsewhere += count; }

private:
    // Null for a source, which reports no read errors.
    std::istream* m_stream = nullptr;
    Source m_source;
    std::uint64_t m_position = 0;
    std::uint64_t m_eventsElsewhere = 0;
};
