// Function filters registered on the internal server with 1 and 4 workers:
// the state summary that a display asks with the filter's server id comes
// back filtered, rules joined by "all rules" keep only the functions that
// match every rule, a filter replaced by another is registered anew, and a
// registration that the server refuses is reported, leaving the summary
// unfiltered.

#include "src/shared/InternalServerUp.h"
#include "src/shared/SessionTestSupport.h"
#include "src/shared/TraceSessionTestSupport.h"

#include "settings/FunctionFilterSettings.h"

#include "query/StateSummaryQuery.h"
#include "support/Otf2ArchiveWriter.h"

#include <QSignalSpy>

#include <gtest/gtest.h>

#include <set>
#include <string>

namespace {

using namespace sessiontest;

// Two processes, each calling main, which calls compute_a twice and
// compute_b and io_write once.
fs::path writeFilterArchive(const fs::path& dir)
{
    otf2test::Otf2ArchiveWriter w = twoProcessWriter();
    w.region({ .id = 0, .name = "main" });
    w.region({ .id = 1, .name = "compute_a" });
    w.region({ .id = 2, .name = "compute_b" });
    w.region({ .id = 3, .name = "io_write" });
    for (std::uint32_t k = 0; k < 2; ++k) {
        const std::uint64_t location = std::uint64_t { k } << 32;
        w.enter(location, 100, 0);
        w.enter(location, 110, 1).leave(location, 120, 1);
        w.enter(location, 130, 1).leave(location, 140, 1);
        w.enter(location, 150, 2).leave(location, 160, 2);
        w.enter(location, 170, 3).leave(location, 180, 3);
        w.leave(location, 200 + k, 0);
    }
    return w.write(dir);
}

QVariantHash rule(int type, int test, const QVariant& data)
{
    return { { "ruleType", type }, { "ruleTest", test }, { "ruleData", data } };
}

class FunctionFilterServerTest : public ::testing::TestWithParam<std::uint32_t> {
protected:
    void SetUp() override { coreApplication(); }

    // The functions that the state summary of the whole trace shows with
    // the given function filter id.
    static std::set<QString> summarized(const TraceSession& session, std::uint32_t filterId)
    {
        const ContextData& context = session.context();
        Ctp::StateSummary::ClientRequest request;
        request.startTime = context.startTime;
        request.stopTime = context.stopTime;
        request.functionFilterId = filterId;
        Keeper<StateSummaryQuery> keeper;
        const StateSummaryData summary
            = ask(session.connection(), std::make_unique<StateSummaryQuery>(&keeper, request), keeper);
        EXPECT_TRUE(summary.success) << summary.message;
        std::set<QString> names;
        for (const auto& [id, statistics] : summary.summaries) {
            if (statistics.invocations > 0)
                names.insert(context.states.value(id).name);
        }
        return names;
    }
};

TEST_P(FunctionFilterServerTest, TheActiveFilterIsRegisteredAndFiltersTheSummary)
{
    testsupport::TempDir dir;
    const fs::path archive = writeFilterArchive(dir.path());
    InternalServerUp server(GetParam());
    ASSERT_TRUE(server.up);
    SessionRun run(InternalServerUp::configuration());
    run.open(archive);
    run.loadAll();
    const ContextData& context = run.session.context();
    const QString traceId = context.traceId;
    QVariantHash listed;
    for (auto it = context.states.cbegin(); it != context.states.cend(); ++it) {
        if (it->name == "compute_a" || it->name == "io_write")
            listed.insert(it->name, it.key());
    }
    ASSERT_EQ(listed.size(), 2);
    const std::set<QString> everything { "main", "compute_a", "compute_b", "io_write" };
    ASSERT_EQ(summarized(run.session, 0), everything);

    FunctionFilterSettings settings;
    QSignalSpy changed(&settings, &FunctionFilterSettings::functionFilterChanged);
    QSignalSpy failed(&settings, &FunctionFilterSettings::registrationFailed);
    const QVariantList computeAndListed { rule(201, 2, "compute"), rule(201, 8, listed) };
    struct Row {
        const char* what;
        int type;
        QVariantList rules;
        std::set<QString> shown;
    };
    const Row rows[] = {
        { "all rules", 0, computeAndListed, { "compute_a" } },
        { "one rule suffices", 1, computeAndListed, { "compute_a", "compute_b", "io_write" } },
        { "invocations, from the summary asked first", 0, { rule(203, 0, 2) }, { "compute_a" } },
        { "not in list", 0, { rule(201, 9, listed) }, { "main", "compute_b" } },
    };
    settings.appendFilter(traceId, {});
    settings.setActiveFilter(traceId, 0);
    int lastId = 0;
    for (const Row& row : rows) {
        settings.replaceFilter(
            traceId, 0, { { "description", row.what }, { "type", row.type }, { "rules", row.rules } });
        const int before = int(changed.count());
        settings.restoreSelection(&run.session);
        EXPECT_EQ(settings.registration(traceId), FunctionFilterSettings::Registration::Pending) << row.what;
        EXPECT_EQ(settings.requestFilterId(traceId), std::nullopt) << row.what;
        ASSERT_TRUE(spinUntil([&] { return changed.count() > before; })) << row.what;
        EXPECT_EQ(failed.count(), 0) << row.what;
        ASSERT_EQ(settings.registration(traceId), FunctionFilterSettings::Registration::Applied) << row.what;
        const std::optional<std::uint32_t> id = settings.requestFilterId(traceId);
        ASSERT_TRUE(id.has_value());
        EXPECT_GT(int(*id), lastId) << row.what;
        lastId = int(*id);
        EXPECT_EQ(settings.currentServerFilterId(traceId), lastId);
        EXPECT_EQ(summarized(run.session, *id), row.shown) << row.what;
    }

    // A rule the server refuses: reported, no id, the summary unfiltered.
    settings.replaceFilter(traceId, 0, { { "type", 0 }, { "rules", QVariantList { rule(206, 0, -1) } } });
    settings.restoreSelection(&run.session);
    ASSERT_TRUE(spinUntil([&] { return failed.count() > 0; }));
    EXPECT_FALSE(failed[0][1].toString().isEmpty());
    EXPECT_EQ(settings.registration(traceId), FunctionFilterSettings::Registration::Failed);
    EXPECT_EQ(settings.currentServerFilterId(traceId), -1);
    ASSERT_EQ(settings.requestFilterId(traceId), 0u);
    EXPECT_EQ(summarized(run.session, 0), everything);

    // Removing the filter leaves nothing registered for the trace.
    settings.removeFilter(traceId, 0);
    EXPECT_EQ(settings.registration(traceId), FunctionFilterSettings::Registration::None);
    run.closeAndShutDown();
}

INSTANTIATE_TEST_SUITE_P(Workers, FunctionFilterServerTest, ::testing::Values(1u, 4u));

} // namespace
