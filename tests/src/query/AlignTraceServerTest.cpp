// Two runs of one program aligned through the internal server with 1 and 4
// workers: the reference trace's profile of a location up to a time, then
// the time at which the second run, whose clock starts later, reached that
// profile on the location of the same name.

#include "src/shared/InternalServerUp.h"
#include "src/shared/SessionTestSupport.h"
#include "src/shared/TraceSessionTestSupport.h"

#include "query/AlignTraceQuery.h"
#include "query/AlignmentProfile.h"
#include "support/AlignmentRuns.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <optional>

namespace {

using namespace sessiontest;
using alignmentruns::writeRun;

// Opens the archive on a fresh internal server, sends one request through
// an align query manager registered with the session, and hands the reply
// and the context to check.
template <typename Check> void alignOn(std::uint32_t workers, const fs::path& archive, const Check& check)
{
    InternalServerUp server(workers);
    ASSERT_TRUE(server.up);
    SessionRun run(InternalServerUp::configuration());
    run.open(archive);
    run.loadAll();
    {
        AlignTraceQueryManager manager(
            [&run](TransactionManager* transactions) { run.session.registerTransactionManager(transactions); });
        const auto ask = [&manager](Ctp::AlignTrace::ClientRequest request) {
            std::optional<AlignTraceData> reply;
            manager.request(std::move(request), [&reply](AlignTraceData data) { reply = std::move(data); });
            EXPECT_TRUE(spinUntil([&] { return reply.has_value(); }));
            return reply.value_or(AlignTraceData {});
        };
        check(run.session.context(), ask);
    }
    run.closeAndShutDown();
}

class AlignTraceServerTest : public ::testing::TestWithParam<std::uint32_t> { };

TEST_P(AlignTraceServerTest, AFollowerFindsTheTimeOfTheReferenceProfile)
{
    testsupport::TempDir dir;
    const fs::path reference = writeRun(dir.path() / "reference", {});
    const fs::path follower = writeRun(dir.path() / "follower", { .shift = 1000 });

    // The reference: within the second compute on the second rank.
    const QString locationName = QStringLiteral("Rank 1 thread");
    alignment::Profile profile;
    alignOn(GetParam(), reference, [&](const ContextData& context, const auto& ask) {
        const std::int32_t location = alignment::locationNamed(context.processes, locationName);
        ASSERT_NE(location, -1);
        Ctp::AlignTrace::ClientRequest request;
        request.location = location;
        request.stopTime = 135.0;
        const AlignTraceData reply = ask(request);
        ASSERT_TRUE(reply.success) << reply.message;
        EXPECT_EQ(reply.location, location);
        EXPECT_EQ(reply.stopTime, 130.0); // the last entry counted
        profile = alignment::profileOfInvocations(reply.stateInvocations, context.states);
    });
    ASSERT_EQ(profile, (alignment::Profile { { "main", 1.0 }, { "compute", 2.0 } }));

    // The follower reaches the same point 1000 ticks later.
    alignOn(GetParam(), follower, [&](const ContextData& context, const auto& ask) {
        Ctp::AlignTrace::ClientRequest request;
        request.location = alignment::locationNamed(context.processes, locationName);
        ASSERT_NE(request.location, -1);
        request.stateInvocations = alignment::invocationsOfProfile(profile, context.states);
        ASSERT_EQ(request.stateInvocations.size(), 2u);
        const AlignTraceData reply = ask(request);
        ASSERT_TRUE(reply.success) << reply.message;
        EXPECT_EQ(reply.stopTime, 1130.0);
        EXPECT_TRUE(reply.stateInvocations.empty());
    });
}

// A location the trace does not have fails only its own request: the
// session goes on answering.
TEST_P(AlignTraceServerTest, AnUnknownLocationFailsOnlyItsOwnRequest)
{
    testsupport::TempDir dir;
    const fs::path archive = writeRun(dir.path() / "run", {});
    alignOn(GetParam(), archive, [&](const ContextData& context, const auto& ask) {
        for (const std::int32_t unknown : { -1, 1'000'000 }) {
            Ctp::AlignTrace::ClientRequest request;
            request.location = unknown;
            for (const bool withCounts : { false, true }) {
                request.stateInvocations.clear();
                if (withCounts)
                    request.stateInvocations = { { 1, 2 } };
                const AlignTraceData reply = ask(request);
                EXPECT_FALSE(reply.success) << unknown << withCounts;
                EXPECT_FALSE(reply.message.empty()) << unknown << withCounts;
            }
        }
        Ctp::AlignTrace::ClientRequest request;
        request.location = alignment::locationNamed(context.processes, QStringLiteral("Rank 1 thread"));
        request.stopTime = 135.0;
        const AlignTraceData reply = ask(request);
        ASSERT_TRUE(reply.success) << reply.message;
        EXPECT_EQ(reply.stopTime, 130.0);
    });
}

INSTANTIATE_TEST_SUITE_P(Workers, AlignTraceServerTest, ::testing::Values(1u, 4u));

} // namespace
