// The I/O state timeline (450) and reduced metric timeline (482) queries
// against the internal server: the written I/O fixture and the real PAPI
// archive. Each delivered reply is compared with the server's own reply,
// read as it came, and the I/O look-ups with a hand table of the fixture.

#include "ConnectionTestSupport.h"
#include "InternalServerUp.h"
#include "SessionTestSupport.h"
#include "TraceSessionTestSupport.h"

#include "server/formats/Otf2IoFixture.h"
#include "support/TempDir.h"
#include "support/TestData.h"

#include "query/ReducedMetricTimelineQuery.h"
#include "query/TimelineFileIOStatesQuery.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <map>
#include <string>
#include <vector>

namespace {

using namespace sessiontest;

// The same commands read without the client's completion: what the server
// sent.
using RawIoStatesQuery = StandardDataQuery<Ctp::GET_IO_STATE_TIMELINE, Ctp::IoStateTimeline::ClientRequest,
    Ctp::IoStateTimeline::ServerReply, false>;
using RawReducedMetricQuery = StandardDataQuery<Ctp::GET_REDUCED_METRIC_TIMELINE,
    Ctp::ReducedMetricTimeline::ClientRequest, Ctp::ReducedMetricTimeline::ServerReply, false>;

CompressedSet<int> allLocations(const ContextData& context)
{
    return CompressedSet<int>::fromValues(std::vector<int>(context.processIds.begin(), context.processIds.end()));
}

Ctp::BaseHierarchicTimeline::TimelineRequest wholeTrace(const ContextData& context, std::uint32_t width)
{
    Ctp::BaseHierarchicTimeline::TimelineRequest window;
    window.startTime = context.startTime;
    window.stopTime = context.stopTime;
    window.timelineWidth = width;
    window.locationGroups[0] = allLocations(context);
    return window;
}

template <typename Query> typename Query::Data askSession(SessionRun& run, const typename Query::Request& request)
{
    Keeper<Query> keeper;
    return ask(run.session.connection(), std::make_unique<Query>(&keeper, request), keeper);
}

// A trace opened and loaded in a session on the internal server, closed
// and shut down again however the test ends.
struct LoadedTrace {
    explicit LoadedTrace(const fs::path& anchor)
    {
        EXPECT_TRUE(server.up);
        run.open(anchor);
        run.loadAll();
    }
    ~LoadedTrace() { run.closeAndShutDown(); }

    InternalServerUp server { 2 };
    SessionRun run { InternalServerUp::configuration() };
};

class TimelineQueriesServerTest : public ::testing::Test {
protected:
    void SetUp() override { coreApplication(); }
};

TEST_F(TimelineQueriesServerTest, IoLookupsAndIoStatesOfTheWrittenFixture)
{
    testsupport::TempDir dir;
    const fs::path anchor = iofixture::ioArchive().write(dir.path());
    LoadedTrace trace(anchor);
    SessionRun& run = trace.run;
    const ContextData& context = run.session.context();

    // The handles by name, each with the name of its file.
    std::map<std::string, std::string> files;
    std::map<std::string, std::int32_t> handleIds;
    for (auto it = context.ioHandles.cbegin(); it != context.ioHandles.cend(); ++it) {
        files[it->name.toStdString()] = context.groupNameOf(it.key()).toStdString();
        handleIds[it->name.toStdString()] = it.key();
    }
    const std::map<std::string, std::string> expectedFiles { { "fd", "/data/a.txt" }, { "fd copy", "/data/a.txt" },
        { "shared", "/data/b.txt" }, { "all POSIX", "all POSIX" }, { "POSIX I/O Delete Handle #1", "/data/b.txt" } };
    EXPECT_EQ(files, expectedFiles);
    EXPECT_EQ(context.groupNameOf(-7).toStdString(), "Unknown");
    for (const char* name : { "POSIX I/O", "ISO C I/O" }) {
        const std::int32_t id = context.idByName(QString::fromUtf8(name));
        ASSERT_NE(id, -1) << name;
        EXPECT_EQ(context.ioParadigms.value(id).name.toStdString(), name);
    }
    EXPECT_EQ(context.idByName(QStringLiteral("POSIX")), -1);

    // Rows by location group, and by a handle group of the POSIX handle.
    for (const bool byHandle : { false, true }) {
        SCOPED_TRACE(byHandle);
        Ctp::IoStateTimeline::ClientRequest request;
        request.timeline = wholeTrace(context, 37);
        if (byHandle)
            request.handleGroups[5] = CompressedSet<int>::fromValues({ handleIds.at("fd") });
        const TimelineFileIOStatesData states = askSession<TimelineFileIOStatesQuery>(run, request);
        ASSERT_TRUE(states.success) << states.message;
        const RawIoStatesQuery::Data raw = askSession<RawIoStatesQuery>(run, request);
        ASSERT_TRUE(raw.success) << raw.message;

        const std::int32_t row = byHandle ? 5 : 0;
        ASSERT_TRUE(states.timelines.contains(row));
        EXPECT_FALSE(states.timelines.at(row).states.empty());
        // Flag sets are numbered in the order the workers' replies merged:
        // the server's numbering is brought to the delivered one first.
        std::vector<std::vector<std::int32_t>> sortedFlags = states.flags;
        std::vector<std::vector<std::int32_t>> sentFlags = raw.flags;
        std::sort(sortedFlags.begin(), sortedFlags.end());
        std::sort(sentFlags.begin(), sentFlags.end());
        ASSERT_EQ(sortedFlags, sentFlags);
        Ctp::IoStateTimeline::ServerReply thinned = raw;
        for (auto& [id, timeline] : thinned.timelines) {
            for (auto& state : timeline.states) {
                if (state.flags < raw.flags.size())
                    state.flags = static_cast<std::uint32_t>(
                        std::find(states.flags.begin(), states.flags.end(), raw.flags[state.flags])
                        - states.flags.begin());
            }
            TimelineFileIOStatesQuery::thinOut(timeline.states);
        }
        EXPECT_EQ(states.request, thinned.request);
        EXPECT_EQ(states.timelines, thinned.timelines);
        for (const auto& state : states.timelines.at(row).states) {
            EXPECT_TRUE(state.start < 37u || state.isEmpty()) << state.start;
            if (byHandle && !state.isEmpty()) {
                EXPECT_EQ(state.handle, handleIds.at("fd"));
            }
        }
    }
}

TEST_F(TimelineQueriesServerTest, ReducedMetricTimelinesOfTheRealPapiArchive)
{
    const fs::path anchor = testsupport::realOtf2Archive("ping-pong-otf2-papi");
    if (anchor.empty())
        return;
    LoadedTrace trace(anchor);
    SessionRun& run = trace.run;
    const ContextData& context = run.session.context();
    ASSERT_FALSE(context.counters.empty());

    const std::uint32_t width = 64;
    for (const auto& [counter, definition] : context.counters) {
        SCOPED_TRACE(definition.name.toStdString());
        std::map<std::uint32_t, std::vector<double>> byReduction;
        for (const auto reduction : { Ctp::ReducedMetricTimeline::MINIMUM, Ctp::ReducedMetricTimeline::MAXIMUM,
                 Ctp::ReducedMetricTimeline::AVERAGE, Ctp::ReducedMetricTimeline::SUM }) {
            Ctp::ReducedMetricTimeline::ClientRequest request;
            request.metricTimeline.timeline = wholeTrace(context, width);
            request.metricTimeline.metricExpression
                = "\"" + std::to_string(counter) + "\" \"stairstep\" source-counter";
            request.reduction = reduction;
            const ReducedMetricTimelineData reduced = askSession<ReducedMetricTimelineQuery>(run, request);
            ASSERT_TRUE(reduced.success) << reduced.message;
            const RawReducedMetricQuery::Data raw = askSession<RawReducedMetricQuery>(run, request);
            ASSERT_TRUE(raw.success) << raw.message;

            ASSERT_TRUE(reduced.timelines.contains(0));
            const auto& row = reduced.timelines.at(0);
            EXPECT_TRUE(row.positions.empty());
            ASSERT_EQ(row.values.size(), width);
            const auto& sent = raw.timelines.at(0);
            const std::vector<double> expected = sent.positions.empty()
                ? sent.values
                : Ctp::ReducedMetricTimeline::expandValueCounts(sent.values, sent.positions);
            ASSERT_EQ(expected.size(), width);
            for (std::uint32_t x = 0; x < width; ++x)
                EXPECT_TRUE(row.values[x] == expected[x] || (std::isnan(row.values[x]) && std::isnan(expected[x])))
                    << x;
            byReduction[reduction] = row.values;
        }
        // A pixel's minimum, average and maximum are in order.
        std::uint32_t filled = 0;
        for (std::uint32_t x = 0; x < width; ++x) {
            const double low = byReduction[Ctp::ReducedMetricTimeline::MINIMUM][x];
            const double mean = byReduction[Ctp::ReducedMetricTimeline::AVERAGE][x];
            const double high = byReduction[Ctp::ReducedMetricTimeline::MAXIMUM][x];
            if (std::isnan(low))
                continue;
            ++filled;
            EXPECT_LE(low, mean) << x;
            EXPECT_LE(mean, high) << x;
        }
        EXPECT_GT(filled, 0u);
    }
}

} // namespace
