// Two runs of one program, each opened on the internal server and compared:
// aligning at a function invocation of the first shifts the second onto the
// same point of progress in exact ticks, also when the clocks differ; the
// shift is one undo step.

#include "TraceServerSupport.h"

#include "query/AlignmentProfile.h"
#include "support/AlignmentRuns.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>

#include <QUndoStack>

#include <cstdint>
#include <memory>
#include <ostream>
#include <vector>

namespace {

using namespace tracetest;
using namespace sessiontest;
using alignmentruns::RunClock;

// Closes the traces' sessions; the last one shuts the server down.
void closeAll(std::vector<std::shared_ptr<TraceDb>>& traces)
{
    for (std::size_t i = 0; i < traces.size(); ++i) {
        std::shared_ptr<TransactionalServerConnection> connection = traces[i]->impl()->closeTrace();
        ASSERT_TRUE(connection);
        EXPECT_TRUE(spinUntil([&] { return connection->numberOfRequests() == 0; }));
        if (i + 1 < traces.size())
            continue;
        TransactionManager manager(TransactionManager::KeepPending);
        manager.setConnection(connection);
        Keeper<ShutdownQuery> shutdown(&manager);
        manager.submitQuery(std::make_unique<ShutdownQuery>(&shutdown));
        spinUntil([&] { return !shutdown.received.empty(); }, std::chrono::seconds(10));
    }
    traces.clear();
}

struct AlignmentCase {
    const char* what;
    RunClock reference;
    RunClock follower;
};

std::ostream& operator<<(std::ostream& out, const AlignmentCase& c)
{
    return out << c.what;
}

const QString rankOne = QStringLiteral("Rank 1 thread");

class TraceAlignmentServerTest : public ::testing::TestWithParam<AlignmentCase> {
protected:
    void SetUp() override
    {
        server = std::make_unique<InternalServerUp>(1);
        ASSERT_TRUE(server->up);
        const AlignmentCase& c = GetParam();
        sources.push_back(openOnServer(world, alignmentruns::writeRun(dir.path() / "reference", c.reference)));
        sources.push_back(openOnServer(world, alignmentruns::writeRun(dir.path() / "follower", c.follower)));
        for (const auto& source : sources)
            compared.push_back(std::make_shared<TraceDb>(*source, &stack, true));
        view = std::make_unique<TestView>(compared, true);
        display = view->addDisplay();
        // What the comparison view does with a profile: every other trace
        // follows it.
        for (const auto& trace : compared) {
            QObject::connect(trace.get(), &TraceDb::alignTraces,
                [this, sender = trace.get()](QString name, double time, QMap<QString, double> profile) {
                    broadcasts.push_back({ name, time, profile });
                    for (const auto& other : compared) {
                        if (other.get() != sender)
                            other->impl()->alignTracesSlot(name, time, profile);
                    }
                });
        }
    }
    void TearDown() override
    {
        view.reset();
        compared.clear();
        closeAll(sources);
    }

    // The reference's location of rank 1 at step 135, within its second
    // compute call.
    void alignAtRankOne()
    {
        const RunClock& clock = GetParam().reference;
        TraceDb& reference = *compared.front();
        const int location = alignment::locationNamed(reference.context().processes, rankOne);
        ASSERT_NE(location, -1);
        reference.impl()->alignTraces(location, static_cast<double>(clock.shift + 135 * clock.ticksPerStep));
    }

    testsupport::TempDir dir;
    std::unique_ptr<InternalServerUp> server;
    TraceWorld world;
    QUndoStack stack;
    std::vector<std::shared_ptr<TraceDb>> sources;
    std::vector<std::shared_ptr<TraceDb>> compared;
    std::unique_ptr<TestView> view;
    TestDisplay* display = nullptr;
    std::vector<ProfileBroadcast> broadcasts;
};

TEST_P(TraceAlignmentServerTest, TheFollowerLandsOnTheSameProgressAndTheShiftUndoes)
{
    const AlignmentCase& c = GetParam();
    TraceDb& reference = *compared[0];
    TraceDb& follower = *compared[1];
    alignAtRankOne();
    ASSERT_TRUE(spinUntil([&] { return stack.count() > 0; }, std::chrono::seconds(30)));

    ASSERT_EQ(broadcasts.size(), 1u);
    EXPECT_EQ(broadcasts[0].location, rankOne);
    EXPECT_EQ(broadcasts[0].profile, (QMap<QString, double> { { "main", 1.0 }, { "compute", 2.0 } }));
    // The follower's entry of the second compute is shown where the
    // reference's is: its own shift, relative to the reference's, is undone.
    const double shift = static_cast<double>(c.follower.shift)
        - static_cast<double>(c.reference.shift) * c.follower.ticksPerStep / c.reference.ticksPerStep;
    EXPECT_EQ(follower.context().timeOffset, -shift);
    EXPECT_EQ(reference.context().timeOffset, 0.0);
    ASSERT_EQ(stack.count(), 1);
    EXPECT_EQ(stack.text(0), QStringLiteral("Set Time Offset"));
    // The displays hear the settled zoom once the settle timer ran out.
    EXPECT_TRUE(follower.impl()->isSettleTimerActive());
    display->heard.clear();
    ASSERT_TRUE(spinUntil([&] { return !follower.impl()->isSettleTimerActive(); }, std::chrono::seconds(5)));
    EXPECT_FALSE(display->heard.empty());
    EXPECT_EQ(display->heard.back().first, TraceDbImpl::ZoomSettled);

    stack.undo();
    EXPECT_EQ(follower.context().timeOffset, 0.0);
    stack.redo();
    EXPECT_EQ(follower.context().timeOffset, -shift);

    // Aligning again at the same point changes nothing and records nothing.
    alignAtRankOne();
    ASSERT_TRUE(spinUntil([&] { return broadcasts.size() == 2; }));
    ASSERT_TRUE(spinUntil([&] { return follower.impl()->connection()->numberOfRequests() == 0; }));
    EXPECT_EQ(follower.context().timeOffset, -shift);
    EXPECT_EQ(stack.count(), 1);
}

INSTANTIATE_TEST_SUITE_P(Clocks, TraceAlignmentServerTest,
    ::testing::Values(AlignmentCase { "SameClock", { 1'000'000'000, 1, 0 }, { 1'000'000'000, 1, 1'000 } },
        AlignmentCase { "MicrosecondsThenNanoseconds", { 1'000'000, 1, 0 }, { 1'000'000'000, 1'000, 1'000'000 } },
        AlignmentCase { "NanosecondsThenMicroseconds", { 1'000'000'000, 1'000, 3'000 }, { 1'000'000, 1, 7 } }),
    [](const ::testing::TestParamInfo<AlignmentCase>& info) { return info.param.what; });

} // namespace
