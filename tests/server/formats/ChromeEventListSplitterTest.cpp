// The cut of a trace-event document into the text around its event list
// and blocks of whole events: whatever the block size, the blocks hold the
// list's elements exactly once and in order, with their object counts, and
// what the scan cannot vouch for makes it give up.

#include "formats/ChromeEventListSplitter.h"

#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

namespace {

struct Cut {
    bool found = false;
    bool unsupported = false;
    std::string prefix;
    // The blocks' elements without their wrapping, joined by commas.
    std::string elements;
    std::uint64_t objects = 0;
    std::string suffix;
    bool unterminated = false;
    std::size_t blocks = 0;
};

Cut cut(const std::string& text, std::size_t blockSize)
{
    std::istringstream input(text);
    ChromeEventListSplitter splitter(input, blockSize);
    Cut result;
    result.found = splitter.findEventList();
    if (!result.found)
        return result;
    result.prefix = splitter.prefix();
    const std::string opening = splitter.bareArray() ? "[" : "{\"traceEvents\":[";
    const std::string closing = splitter.bareArray() ? "]" : "]}";
    ChromeEventListSplitter::Block block;
    for (;;) {
        const ChromeEventListSplitter::Step step = splitter.next(block);
        if (step == ChromeEventListSplitter::Step::Unsupported) {
            result.unsupported = true;
            return result;
        }
        if (step == ChromeEventListSplitter::Step::End)
            break;
        EXPECT_EQ(block.text.substr(0, opening.size()), opening);
        EXPECT_EQ(block.text.substr(block.text.size() - closing.size()), closing);
        if (result.blocks++ > 0)
            result.elements += ",";
        result.elements += block.text.substr(opening.size(), block.text.size() - opening.size() - closing.size());
        result.objects += block.objects;
    }
    result.suffix = splitter.suffix();
    result.unterminated = splitter.unterminated();
    return result;
}

struct Case {
    const char* name;
    std::string text;
    std::string prefix;
    std::string elements;
    std::uint64_t objects;
    std::string suffix;
    bool unterminated;
};

// Texts long enough that the scan's sixteen-byte steps meet quotes,
// escapes and brackets at every offset.
const std::string tricky = R"({"ph":"X","name":"a\"},{\\","args":{"v":[{"x":"]"},{"y":"\\\"["}]}})";

TEST(ChromeEventListSplitterTest, BlocksHoldEveryElementOnceWhateverTheirSize)
{
    const std::vector<Case> cases = {
        { "BareArray", R"([{"ph":"B"},{"ph":"E"}])", "[", R"({"ph":"B"},{"ph":"E"})", 2, "", false },
        { "ObjectWithMembersAround", R"( {"a":{"traceEvents":1},"traceEvents":[{"ph":"i"}, 7 ,{"ph":"i"}],"b":[1]} )",
            R"( {"a":{"traceEvents":1},"traceEvents":[)", R"({"ph":"i"}, 7 ,{"ph":"i"})", 2, R"(,"b":[1]} )", false },
        { "EscapesAndBracketsInTexts", "[" + tricky + ",\n" + tricky + "," + tricky + "]", "[",
            tricky + ",\n" + tricky + "," + tricky, 3, "", false },
        { "EmptyList", R"({"traceEvents":[ ]})", R"({"traceEvents":[)", " ", 0, "}", false },
        { "BareArrayCutShort", R"([{"ph":"B"},{"ph":"E"})", "[", R"({"ph":"B"},{"ph":"E"})", 2, "", true },
        { "BareArrayEndingInAComma", "[{\"ph\":\"B\"},\n", "[", R"({"ph":"B"})", 1, "", true },
    };
    for (const Case& c : cases) {
        for (const std::size_t blockSize :
            { std::size_t { 1 }, std::size_t { 7 }, std::size_t { 64 }, std::size_t { 4096 } }) {
            SCOPED_TRACE(std::string(c.name) + ", block size " + std::to_string(blockSize));
            const Cut result = cut(c.text, blockSize);
            ASSERT_TRUE(result.found);
            ASSERT_FALSE(result.unsupported);
            EXPECT_EQ(result.prefix, c.prefix);
            EXPECT_EQ(result.elements, c.elements);
            EXPECT_EQ(result.objects, c.objects);
            EXPECT_EQ(result.suffix, c.suffix);
            EXPECT_EQ(result.unterminated, c.unterminated);
            if (blockSize == 1 && c.objects > 1) {
                EXPECT_GT(result.blocks, 1U);
            }
        }
    }
}

TEST(ChromeEventListSplitterTest, GivesUpOnWhatItCannotVouchFor)
{
    // No event list at all, or one the scan cannot find or finish.
    const std::vector<std::pair<const char*, std::string>> noList = {
        { "Scalar", "17" },
        { "ObjectWithoutEvents", R"({"otherData":{}})" },
        { "EventsNoArray", R"({"traceEvents":{}})" },
        { "EscapedMemberName", R"({"trace\u0045vents":[{"ph":"B"}]})" },
        { "Empty", "" },
    };
    for (const auto& [name, text] : noList) {
        SCOPED_TRACE(name);
        EXPECT_FALSE(cut(text, 16).found);
    }
    const std::vector<std::pair<const char*, std::string>> broken = {
        { "ObjectListCutShort", R"({"traceEvents":[{"ph":"B"},{"ph":"E"})" },
        { "CutInsideAText", R"([{"ph":"B"},{"ph":"E)" },
        { "StrayClosingBrace", R"([{"ph":"B"}},{"ph":"E"}])" },
    };
    for (const auto& [name, text] : broken) {
        SCOPED_TRACE(name);
        const Cut result = cut(text, 4);
        EXPECT_TRUE(result.found);
        EXPECT_TRUE(result.unsupported);
    }
}

} // namespace
