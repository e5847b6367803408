// Warnings held back and replayed later must leave a table as recording
// them there directly would have: counts, the earliest details, and the
// cap on titles per type, also on top of what the table holds already.

#include "formats/ChromeDeferredWarnings.h"

#include "worker/store/WarningTableUpdate.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

struct Warning {
    std::int32_t type;
    std::string title;
    std::string detail;
};

struct ReplayCase {
    std::string name;
    // Recorded in the table before the held-back ones.
    std::vector<Warning> earlier;
    std::vector<Warning> held;
};

std::vector<Warning> numbered(std::int32_t type, const std::string& title, int count, bool distinctTitles)
{
    std::vector<Warning> result;
    for (int i = 0; i < count; ++i) {
        const std::string n = std::to_string((i * 7) % count);
        result.push_back({ type, distinctTitles ? title + n : title, "detail " + n });
    }
    return result;
}

std::vector<Warning> joined(std::vector<Warning> a, const std::vector<Warning>& b)
{
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

class ChromeDeferredWarningsTest : public testing::TestWithParam<ReplayCase> { };

TEST_P(ChromeDeferredWarningsTest, ReplayEqualsDirectRecording)
{
    const ReplayCase& row = GetParam();
    WarningTable direct;
    WarningTable replayed;
    for (const Warning& w : row.earlier) {
        warnings::add(
            direct, w.type, w.title, [&] { return w.detail; }, 1, -1.0);
        warnings::add(
            replayed, w.type, w.title, [&] { return w.detail; }, 1, -1.0);
    }
    ChromeDeferredWarnings held;
    for (const Warning& w : row.held) {
        warnings::add(
            direct, w.type, w.title, [&] { return w.detail; }, 1, -1.0);
        held.add(w.type, w.title, [&] { return w.detail; });
    }
    held.replayInto(replayed);
    EXPECT_EQ(direct, replayed);
    // Replayed once: a second replay adds nothing.
    held.replayInto(replayed);
    EXPECT_EQ(direct, replayed);
}

INSTANTIATE_TEST_SUITE_P(Cases, ChromeDeferredWarningsTest,
    testing::Values(ReplayCase { "Nothing", {}, {} },
        ReplayCase { "MoreOccurrencesThanDetailsKept", {}, numbered(7, "Event ignored", 25, false) },
        ReplayCase { "TitleTheTableHasAlready", numbered(7, "Event ignored", 12, false),
            numbered(7, "Event ignored", 15, false) },
        ReplayCase { "EmptyTitleAndDetail", {}, { { 4, "", "" }, { 4, "", "" }, { 4, "", "x" }, { 4, "t", "" } } },
        ReplayCase { "TitleCapWithTitlesInTheTable", numbered(8, "early ", 30, true),
            joined(numbered(8, "late ", 120, true), numbered(8, "early ", 40, true)) },
        ReplayCase { "SeveralTypes", numbered(3, "a", 3, false),
            joined(numbered(10, "Invalid ", 105, true), numbered(3, "a", 11, false)) }),
    [](const testing::TestParamInfo<ReplayCase>& info) { return info.param.name; });

} // namespace
