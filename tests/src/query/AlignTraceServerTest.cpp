// Two runs of one program aligned through the internal server with 1 and 4
// workers: the reference trace's profile of a location up to a time, then
// the time at which the second run, whose clock starts later, reached that
// profile on the location of the same name.

#include "src/shared/InternalServerUp.h"
#include "src/shared/SessionTestSupport.h"
#include "src/shared/TraceSessionTestSupport.h"

#include "query/AlignTraceQuery.h"
#include "query/AlignmentProfile.h"
#include "support/Otf2ArchiveWriter.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <string>

namespace {

using namespace sessiontest;

// Two ranks of one program, every time shifted by shift ticks. Rank 1 calls
// compute three times with an io_write between the second and the third
// call; rank 0 runs the calls later, so that a wrong location gives another
// time.
fs::path writeRun(const fs::path& dir, std::uint64_t shift)
{
    otf2test::Otf2ArchiveWriter w;
    w.clockProperties({ .timerResolution = 1'000'000'000, .globalOffset = 0, .traceLength = 5'000 });
    w.paradigm(
        { .paradigm = otf2test::Paradigm::Mpi, .name = "MPI", .paradigmClass = otf2test::ParadigmClass::Process });
    w.systemTreeNode({ .id = 0, .name = "node", .className = "node" });
    w.region({ .id = 0, .name = "main" });
    w.region({ .id = 1, .name = "compute" });
    w.region({ .id = 2, .name = "io_write" });
    for (std::uint32_t k = 0; k < 2; ++k) {
        const std::uint64_t location = std::uint64_t { k } << 32;
        const std::uint64_t start = shift + (k == 0 ? 50 : 0);
        w.locationGroup({ .id = k, .name = "MPI Rank " + std::to_string(k), .systemTreeParent = 0 });
        w.location({ .id = location, .name = "Rank " + std::to_string(k) + " thread", .group = k });
        w.enter(location, start + 100, 0);
        w.enter(location, start + 110, 1).leave(location, start + 120, 1);
        w.enter(location, start + 130, 1).leave(location, start + 140, 1);
        w.enter(location, start + 150, 2).leave(location, start + 160, 2);
        w.enter(location, start + 170, 1).leave(location, start + 180, 1);
        w.leave(location, start + 300, 0);
    }
    return w.write(dir);
}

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
    const fs::path reference = writeRun(dir.path() / "reference", 0);
    const fs::path follower = writeRun(dir.path() / "follower", 1000);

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

INSTANTIATE_TEST_SUITE_P(Workers, AlignTraceServerTest, ::testing::Values(1u, 4u));

} // namespace
