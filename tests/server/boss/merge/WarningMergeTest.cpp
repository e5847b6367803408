// Load warnings of several workers: read-context replies keep the first
// report of a warning text, load-events replies sum them, and the client
// sees one entry per warning type with up to 10000 details.

#include "boss/merge/WarningMerge.h"
#include "boss/merge/ReplyMerge.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

WarningDetail detail(double time, std::string text = "d")
{
    return WarningDetail { time, std::move(text) };
}

WarningEntry entry(std::uint64_t count, std::uint64_t maxDetails, std::set<WarningDetail> details)
{
    WarningEntry e;
    e.count = count;
    e.maxDetails = maxDetails;
    e.details = std::move(details);
    return e;
}

TEST(WarningEntryTest, CountsAddAndTheEarliestDetailsUpToTheLargerLimitStay)
{
    struct Row {
        const char* name;
        WarningEntry target, source;
        WarningEntry merged;
        // What the source keeps: the details the target held already.
        std::set<WarningDetail> leftInSource;
    };
    const std::vector<Row> rows = {
        { "DuplicateStaysInSource", entry(3, 10, { detail(1), detail(2) }),
            entry(2, 20, { detail(2), detail(3), detail(4) }),
            entry(5, 20, { detail(1), detail(2), detail(3), detail(4) }), { detail(2) } },
        { "CutToTheLimit", entry(1, 2, { detail(1), detail(5) }), entry(1, 2, { detail(3) }),
            entry(2, 2, { detail(1), detail(3) }), {} },
        { "SameTimeOtherText", entry(1, 10, { detail(1, "a") }), entry(1, 10, { detail(1, "b") }),
            entry(2, 10, { detail(1, "a"), detail(1, "b") }), {} },
        { "LimitZeroKeepsNone", entry(1, 0, {}), entry(4, 0, { detail(1) }), entry(5, 0, {}), {} },
    };
    for (Row row : rows) {
        SCOPED_TRACE(row.name);
        Boss::Merge::merge(row.target, row.source);
        EXPECT_EQ(row.target, row.merged);
        EXPECT_EQ(row.source.details, row.leftInSource);
    }
}

// One worker's table: per type, text -> (count, number of details from
// time `first` on).
struct Report {
    std::int32_t type;
    std::string text;
    std::uint64_t count;
    int details;
    double first;
};

WarningTable table(const std::vector<Report>& reports)
{
    WarningTable t;
    for (const Report& r : reports) {
        WarningEntry& e = t[r.type][r.text];
        e.count = r.count;
        for (int i = 0; i < r.details; ++i)
            e.details.insert(detail(r.first + i, r.text));
    }
    return t;
}

struct FoldRow {
    const char* name;
    std::vector<std::vector<Report>> workers;
    // Per type: folded count and number of details, read-context form
    // (first report of a text kept) and load-events form (summed).
    std::map<std::int32_t, std::pair<std::uint64_t, std::size_t>> opened;
    std::map<std::int32_t, std::pair<std::uint64_t, std::size_t>> loaded;
};

std::map<std::int32_t, std::pair<std::uint64_t, std::size_t>> figures(
    const std::map<std::int32_t, Ctp::OpenTrace::WarningSummary>& warnings)
{
    std::map<std::int32_t, std::pair<std::uint64_t, std::size_t>> out;
    for (const auto& [type, summary] : warnings)
        out[type] = { summary.count, summary.details.size() };
    return out;
}

class WarningFoldTest : public testing::TestWithParam<FoldRow> { };

TEST_P(WarningFoldTest, OpenKeepsTheFirstReportLoadSumsAndTheClientGetsOneEntryPerType)
{
    const FoldRow& row = GetParam();

    Stp::OpenTrace::ReadContextReply opened;
    Stp::LoadEvents::WorkerReply loaded;
    for (const auto& reports : row.workers) {
        Stp::OpenTrace::ReadContextReply reply;
        reply.warnings = table(reports);
        Boss::Merge::merge(opened, std::move(reply));
        Stp::LoadEvents::WorkerReply load;
        load.warnings = table(reports);
        Boss::Merge::merge(loaded, std::move(load));
    }
    Ctp::OpenTrace::ClientRequest request;
    request.fileName = "trace.otf2";
    const Ctp::OpenTrace::ServerReply openReply = Boss::Merge::makeServerReply(std::move(opened), std::move(request));
    EXPECT_EQ(openReply.request.fileName, "trace.otf2");
    EXPECT_EQ(figures(openReply.warnings), row.opened);
    const Ctp::OpenTrace::ServerReply loadReply = Boss::Merge::makeServerReply(std::move(loaded));
    EXPECT_EQ(figures(loadReply.warnings), row.loaded);
    // Details reach the client earliest first.
    for (const auto& [type, summary] : loadReply.warnings)
        EXPECT_TRUE(std::is_sorted(summary.details.begin(), summary.details.end())) << type;
}

INSTANTIATE_TEST_SUITE_P(Rows, WarningFoldTest,
    testing::Values(FoldRow { "EmptyTables", { {}, {} }, {}, {} },
        // Every worker reads the same definitions and reports the same
        // definition warning: opening shows it once, loading counts each.
        FoldRow { "SameTextOnFourWorkers",
            { { { 3, "Undefined region", 5, 2, 0 } }, { { 3, "Undefined region", 7, 2, 0 } },
                { { 3, "Undefined region", 7, 2, 0 } }, { { 3, "Undefined region", 7, 2, 0 } } },
            { { 3, { 5, 2 } } }, { { 3, { 26, 2 } } } },
        FoldRow { "TwoTextsOfOneType", { { { 7, "a", 4, 1, 0 }, { 7, "b", 6, 1, 10 } } }, { { 7, { 10, 2 } } },
            { { 7, { 10, 2 } } } },
        FoldRow { "TextsOnDifferentWorkersAndTypes",
            { { { 1, "a", 1, 1, 0 } }, { { 1, "b", 2, 1, 5 }, { 2, "c", 3, 0, 0 } } },
            { { 1, { 3, 2 } }, { 2, { 3, 0 } } }, { { 1, { 3, 2 } }, { 2, { 3, 0 } } } },
        // 150 texts of one type (more than the 100 a worker keeps per type),
        // each with 100 details, over two workers: the boss keeps every text
        // and the fold the 10000 earliest of the 15000 details.
        FoldRow { "MoreTextsThanAWorkerKeepsAndMoreDetailsThanTheFold",
            [] {
                std::vector<std::vector<Report>> workers(2);
                for (int i = 0; i < 150; ++i)
                    workers[i % 2].push_back({ 4, "text " + std::to_string(i), 1000, 100, 100.0 * i });
                return workers;
            }(),
            { { 4, { 150000, 10000 } } }, { { 4, { 150000, 10000 } } } }),
    [](const auto& info) { return std::string(info.param.name); });

TEST(WarningFoldTest, TheFoldStartsAtTenThousandDetailsButAWorkersLargerLimitHolds)
{
    WarningTable t;
    WarningEntry& big = t[1]["many"];
    big.count = 20000;
    big.maxDetails = 20000;
    for (int i = 0; i < 12000; ++i)
        big.details.insert(detail(i));
    const Boss::Merge::FoldedWarnings folded = Boss::Merge::foldWarnings(std::move(t));
    EXPECT_TRUE(t.empty());
    ASSERT_EQ(folded.size(), 1u);
    EXPECT_EQ(folded.at(1).count, 20000u);
    EXPECT_EQ(folded.at(1).details.size(), 12000u);
}

TEST(WarningFoldTest, ALimitedEntryIsCutWhenFoldedIntoAnotherWorkersTable)
{
    // Worker tables keep 10 details per text; merging load replies of two
    // workers keeps the 10 earliest of both.
    WarningTable a = table({ { 2, "x", 10, 10, 0 } });
    WarningTable b = table({ { 2, "x", 10, 10, 5 } });
    for (auto& [type, texts] : a)
        for (auto& [text, e] : texts)
            e.maxDetails = 10;
    Boss::Merge::mergeWarnings(a, std::move(b));
    const WarningEntry& merged = a.at(2).at("x");
    EXPECT_EQ(merged.count, 20u);
    ASSERT_EQ(merged.details.size(), 10u);
    EXPECT_EQ(merged.details.begin()->timestamp, 0.0);
    EXPECT_EQ(merged.details.rbegin()->timestamp, 9.0);
}

} // namespace
