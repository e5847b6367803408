// The trace-event JSON reader on its own: which events and top-level
// scalars it hands on, how it flattens arguments, and which damage it
// accepts (only a bare event array without its closing bracket).

#include "formats/ChromeJsonReader.h"
#include "formats/ChromeTraceParser.h"

#include "serialization/CtpError.h"

#include <gtest/gtest.h>

#include <limits>
#include <sstream>
#include <string>
#include <vector>

namespace {

struct Outcome {
    bool document = false;
    bool unterminated = false;
    bool failed = false;
    // Per event: "phase name" then "key=value" per argument and "?key" per
    // unknown key.
    std::vector<std::string> events;
    std::vector<std::string> members;
    // Per stack frame: "key name/category^parent", arguments and unknown
    // keys as for events; "!" marks "name" before "category".
    std::vector<std::string> frames;
    std::uint64_t framesDropped = 0;
};

Outcome read(const std::string& text)
{
    std::istringstream input(text);
    ChromeJsonReader reader(input);
    Outcome outcome;
    try {
        const auto result = reader.read(
            [&](ChromeRawEvent& event) {
                std::string line = event.phase + " " + event.name;
                for (const auto& [path, value] : event.args)
                    line += " " + path + "=" + value.toString();
                for (const std::string& key : event.unknownKeys)
                    line += " ?" + key;
                outcome.events.push_back(line);
            },
            [&](const std::string& path, const ChromeJsonValue& value) {
                outcome.members.push_back(path + "=" + value.toString());
            },
            {},
            [&](ChromeStackFrame& frame) {
                std::string line = frame.key;
                line.append(frame.isObject ? " " : " scalar ").append(frame.name).append("/").append(frame.category);
                if (frame.nameBeforeCategory)
                    line.append("!");
                if (frame.hasParent)
                    line.append("^").append(frame.parent.toString());
                for (const auto& [path, value] : frame.args)
                    line += " " + path + "=" + value.toString();
                for (const std::string& key : frame.unknownKeys)
                    line += " ?" + key;
                outcome.frames.push_back(line);
            });
        outcome.document = result.document;
        outcome.framesDropped = result.framesDropped;
        outcome.unterminated = result.unterminated;
    } catch (const Ctp::Error&) {
        outcome.failed = true;
    }
    return outcome;
}

struct Row {
    std::string name;
    std::string json;
    bool document;
    bool unterminated;
    bool failed;
    std::vector<std::string> events;
    std::vector<std::string> members;
};

TEST(ChromeJsonReaderTest, ReadsWhatTheFormatAllowsAndRefusesDamage)
{
    const std::vector<Row> rows = {
        { "arguments flatten to paths", R"([{"ph":"X","name":"f","args":{"a":{"b":1},"c":[2,{"d":true}],"e":null}}])",
            true, false, false, { "X f a.b=1 c[0]=2 c[1].d=1 e=null" }, {} },
        { "scalar arguments", R"([{"ph":"C","name":"n","args":5}])", true, false, false, { "C n args=5" }, {} },
        { "unknown keys are noted, containers of known keys skipped",
            R"([{"ph":"B","foo":{"x":1},"id2":{"a":1},"name":"g","bar":2}])", true, false, false, { "B g ?foo ?bar" },
            {} },
        { "other top-level members are scalars by path",
            R"({"meta":{"host":"a","n":[2,3]},"displayTimeUnit":"ns","traceEvents":[{"ph":"i","name":"x"}],"v":1.5})",
            true, false, false, { "i x" }, { "meta.host=a", "meta.n[0]=2", "meta.n[1]=3", "v=1.5" } },
        { "elements that are no objects are passed over", R"([1,"x",[{"ph":"B","name":"inner"}],{"ph":"E"}])", true,
            false, false, { "E " }, {} },
        { "an empty event list", "[]", true, false, false, {}, {} },
        { "a single number is no document", "5", false, false, false, {}, {} },
        { "empty input is no document", "  ", false, false, false, {}, {} },
        { "a bare array without its bracket", R"([{"ph":"X","name":"a"},{"ph":"X","name":"b"})", true, true, false,
            { "X a", "X b" }, {} },
        { "the same with a trailing comma", "[{\"ph\":\"X\",\"name\":\"a\"},\n", true, true, false, { "X a" }, {} },
        { "an array cut inside an event", R"([{"ph":"X","name":"a"},{"ph":"X")", false, false, true, { "X a" }, {} },
        { "an object document without its ends", R"({"traceEvents":[{"ph":"X","name":"a"})", false, false, true,
            { "X a" }, {} },
        { "a NUL byte inside the text", std::string("[{\"ph\":\"X\"}\0,{}]", 16), false, false, true, { "X " }, {} },
        { "nesting beyond the limit", "[{\"args\":" + std::string(200, '[') + std::string(200, ']') + "}]", false,
            false, true, {}, {} },
        { "NaN and infinities are numbers", R"([{"ph":"X","args":{"a":NaN,"b":-Infinity}}])", true, false, false,
            { "X  a=nan b=-inf" }, {} },
        { "garbage after the document", "[] []", false, false, true, {}, {} },
        { "a NUL byte after the document", std::string("[]\0[]", 5), false, false, true, {}, {} },
        { "a NUL byte before any value", std::string(" \0[]", 4), false, false, true, {}, {} },
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        const Outcome outcome = read(row.json);
        EXPECT_EQ(outcome.failed, row.failed);
        if (!row.failed) {
            EXPECT_EQ(outcome.document, row.document);
            EXPECT_EQ(outcome.unterminated, row.unterminated);
        }
        EXPECT_EQ(outcome.events, row.events);
        EXPECT_EQ(outcome.members, row.members);
    }
}

TEST(ChromeJsonReaderTest, StackFramesAreHandedOnWithoutATree)
{
    struct FrameRow {
        std::string name;
        std::string json;
        bool failed;
        std::vector<std::string> frames;
        std::vector<std::string> events = {};
    };
    const std::vector<FrameRow> rows = {
        { "fields, arguments and unknown keys",
            R"({"callingContexts":{"1":{"category":"c","name":"a","parent":"0x2","args":{"x":{"y":1}},"z":[1],"w":2}},
               "traceEvents":[{"ph":"X","name":"e"}]})",
            false, { "1 a/c^0x2 x.y=1 ?z ?w" }, { "X e" } },
        { "name before category is noted", R"({"callingContexts":{"7":{"name":"a","category":"c"}}})", false,
            { "7 a/c!" } },
        { "scalar frames and frames after the events",
            R"({"traceEvents":[],"callingContexts":{"1":null,"2":{"args":3,"parent":1}}})", false,
            { "1 scalar /", "2 /^1 args=3" } },
        { "a frame given as an array fails", R"({"callingContexts":{"1":[{"name":"a"}]}})", true, {} },
        { "a dictionary that is an array is skipped", R"({"callingContexts":[{"name":"a"}]})", false, {} },
    };
    for (const FrameRow& row : rows) {
        SCOPED_TRACE(row.name);
        const Outcome outcome = read(row.json);
        EXPECT_EQ(outcome.failed, row.failed);
        EXPECT_EQ(outcome.frames, row.frames);
        EXPECT_EQ(outcome.events, row.events);
    }
    // Frames beyond the cap are counted, never kept.
    std::string many = R"({"callingContexts":{)";
    for (std::size_t i = 0; i < ChromeJsonReader::maxStackFrames + 3; ++i) {
        if (i > 0)
            many += ',';
        many.append("\"").append(std::to_string(i)).append("\":").append(i % 2 ? "{}" : "1");
    }
    many += "}}";
    const Outcome capped = read(many);
    EXPECT_FALSE(capped.failed);
    EXPECT_EQ(capped.frames.size(), ChromeJsonReader::maxStackFrames);
    EXPECT_EQ(capped.framesDropped, 3u);
}

TEST(ChromeJsonReaderTest, ValuesConvertByDefinedRules)
{
    double number = 0.0;
    EXPECT_TRUE(ChromeJsonValue { std::string("7") }.toNumber(number));
    EXPECT_EQ(number, 7.0);
    EXPECT_FALSE(ChromeJsonValue { std::string("nan") }.toNumber(number));
    EXPECT_FALSE(ChromeJsonValue { std::string("7x") }.toNumber(number));
    EXPECT_FALSE(ChromeJsonValue { std::numeric_limits<double>::infinity() }.toNumber(number));
    EXPECT_FALSE(ChromeJsonValue {}.toNumber(number));

    std::string key;
    // Integers keep every digit; a text id never equals a number id.
    EXPECT_TRUE(ChromeJsonValue { std::uint64_t { 18446744073709551615u } }.toIdKey(key));
    EXPECT_EQ(key, "18446744073709551615");
    std::string text;
    EXPECT_TRUE(ChromeJsonValue { std::string("1") }.toIdKey(text));
    EXPECT_NE(text, "1");
    EXPECT_TRUE(ChromeJsonValue { 3.0 }.toIdKey(key));
    EXPECT_EQ(key, "3");
    EXPECT_FALSE(ChromeJsonValue { 1.5 }.toIdKey(key));
    EXPECT_FALSE(ChromeJsonValue { 1e300 }.toIdKey(key));
    EXPECT_FALSE(ChromeJsonValue {}.toIdKey(key));

    // Exact integers only: nothing is truncated or wrapped.
    std::uint64_t u = 0;
    std::int64_t i = 0;
    EXPECT_TRUE(ChromeJsonValue { std::string("0X1f") }.toExactUnsigned(u));
    EXPECT_EQ(u, 31u);
    EXPECT_TRUE(ChromeJsonValue { 12.0 }.toExactUnsigned(u));
    EXPECT_EQ(u, 12u);
    EXPECT_FALSE(ChromeJsonValue { 12.5 }.toExactUnsigned(u));
    EXPECT_FALSE(ChromeJsonValue { std::int64_t { -1 } }.toExactUnsigned(u));
    EXPECT_FALSE(ChromeJsonValue { std::string("0x") }.toExactUnsigned(u));
    EXPECT_FALSE(ChromeJsonValue { std::string("12abc") }.toExactUnsigned(u));
    EXPECT_FALSE(ChromeJsonValue { true }.toExactUnsigned(u));
    EXPECT_TRUE(ChromeJsonValue { std::string("-5") }.toExactInteger(i));
    EXPECT_EQ(i, -5);
    EXPECT_TRUE(ChromeJsonValue { -3.0 }.toExactInteger(i));
    EXPECT_EQ(i, -3);
    EXPECT_FALSE(ChromeJsonValue { std::uint64_t { 18446744073709551615u } }.toExactInteger(i));
}

TEST(ChromeJsonReaderTest, FlatMapTakeKeepsTheOrderOfTheRest)
{
    ChromeTraceParser::FlatMap<int, double> map;
    EXPECT_FALSE(map.take(5));
    map.append(5, 1.0);
    map.append(7, 2.0);
    map.append(5, 3.0);
    EXPECT_EQ(map.take(5), 1.0);
    ASSERT_EQ(map.size(), 2u);
    EXPECT_EQ(map.entries()[0].key, 7);
    EXPECT_EQ(map.entries()[1].key, 5);
    EXPECT_EQ(map.entries()[1].value, 3.0);
    EXPECT_FALSE(map.take(9));
    EXPECT_EQ(map.size(), 2u);
}

} // namespace
