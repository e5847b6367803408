// Alignment against a scripted server: what each reply does to the
// reference and to a follower. Only a successful reply with a finite time
// moves a follower, and only a reference reply with counts goes out as a
// profile; failed, malformed and out-of-range replies leave every trace and
// the undo history as they were.

#include "TraceTestSupport.h"

#include "../ScriptedSocket.h"

#include "query/AlignmentProfile.h"

#include <gtest/gtest.h>

#include <QUndoStack>

#include <cmath>
#include <functional>
#include <limits>
#include <memory>
#include <ostream>
#include <set>
#include <string>
#include <vector>

namespace {

using namespace tracetest;
using namespace scripted;

constexpr double nan = std::numeric_limits<double>::quiet_NaN();
constexpr double inf = std::numeric_limits<double>::infinity();

// Two locations and the functions main (1) and compute (2).
ContextData alignContext(double clockPeriod)
{
    ContextData context = cannedContext(clockPeriod, 0, 10'000, 2);
    for (const auto& [id, name] : { std::pair { 1, "main" }, std::pair { 2, "compute" } }) {
        ContextData::State state;
        state.name = QString::fromLatin1(name);
        state.nameBytes = name;
        context.states.insert(id, state);
    }
    return context;
}

UniParListC alignReply(std::int32_t ref, double stopTime, const alignment::Invocations& counts = {})
{
    Ctp::AlignTrace::ServerReply record;
    record.location = 1;
    record.stopTime = stopTime;
    record.stateInvocations = counts;
    UniParListC reply = okReply(ref);
    reply.insert(Ctp::ReplyKey::Payload, record);
    return reply;
}

using Answer = std::function<UniParListC(std::int32_t)>;

struct ReplyCase {
    const char* what;
    Answer answer;
    // The follower's offset afterwards; NaN: unchanged.
    double followerOffset;
    // Whether the reference sends a profile on.
    bool referenceBroadcasts;
};

std::ostream& operator<<(std::ostream& out, const ReplyCase& c)
{
    return out << c.what;
}

alignment::Invocations someCounts()
{
    return { { 1, 1 }, { 2, 2 } };
}

class AlignmentScript : public ::testing::Test {
protected:
    // A reference and a follower, compared, on one scripted connection.
    void open(double followerClock = 1e-9)
    {
        connection = readyConnection(socket);
        for (const double clock : { 1e-9, followerClock }) {
            auto source = std::make_shared<TraceDb>(
                world.application, std::vector<DisplaySettingsProvider*> {}, nullptr, nullptr, connection);
            TraceWorld::deliver(*source, alignContext(clock));
            compared.push_back(std::make_shared<TraceDb>(*source, &stack, true));
            sources.push_back(std::move(source));
        }
        view = std::make_unique<TestView>(compared, true);
        QObject::connect(
            compared[0].get(), &TraceDb::alignTraces, [this](QString name, double time, QMap<QString, double> profile) {
                broadcasts.push_back({ name, time, profile });
            });
    }

    // Answers the oldest unanswered align request; false when none came.
    bool answer(const Answer& make)
    {
        for (const UniParListC* request : socket->sentWith(Ctp::ALIGN_TRACE)) {
            if (answered.insert(refOf(*request)).second) {
                socket->reply(make(refOf(*request)));
                return true;
            }
        }
        return false;
    }

    std::shared_ptr<ScriptedSocket> socket = std::make_shared<ScriptedSocket>();
    std::shared_ptr<TransactionalServerConnection> connection;
    TraceWorld world;
    QUndoStack stack;
    std::vector<std::shared_ptr<TraceDb>> sources;
    std::vector<std::shared_ptr<TraceDb>> compared;
    std::unique_ptr<TestView> view;
    std::vector<ProfileBroadcast> broadcasts;
    std::set<std::int32_t> answered;
};

class TraceAlignmentScriptedTest : public AlignmentScript, public ::testing::WithParamInterface<ReplyCase> { };

TEST_P(TraceAlignmentScriptedTest, AFollowerMovesOnlyOnASuccessfulFiniteTime)
{
    open();
    TraceDb& follower = *compared[1];
    // The reference time: tick 130 of a 1 ns clock.
    follower.impl()->alignTracesSlot(QStringLiteral("rank 1"), 130e-9, { { "main", 1.0 }, { "compute", 2.0 } });
    ASSERT_TRUE(answer(GetParam().answer));
    const double expected = GetParam().followerOffset;
    if (std::isnan(expected)) {
        EXPECT_EQ(follower.context().timeOffset, 0.0);
        EXPECT_EQ(stack.count(), 0);
        EXPECT_FALSE(follower.impl()->isSettleTimerActive());
    } else {
        EXPECT_EQ(follower.context().timeOffset, expected);
        EXPECT_EQ(stack.count(), 1);
        EXPECT_TRUE(follower.impl()->isSettleTimerActive());
    }
}

TEST_P(TraceAlignmentScriptedTest, AReferenceSendsOnlyAProfileItWasGiven)
{
    open();
    TraceDb& reference = *compared[0];
    reference.impl()->alignTraces(1, 135);
    ASSERT_TRUE(answer(GetParam().answer));
    EXPECT_EQ(reference.context().timeOffset, 0.0);
    EXPECT_EQ(stack.count(), 0);
    ASSERT_EQ(broadcasts.size(), GetParam().referenceBroadcasts ? 1u : 0u);
    if (!broadcasts.empty()) {
        EXPECT_EQ(broadcasts[0].location, QStringLiteral("rank 1"));
        EXPECT_DOUBLE_EQ(broadcasts[0].time, 130e-9);
        EXPECT_EQ(broadcasts[0].profile, (QMap<QString, double> { { "main", 1.0 }, { "compute", 2.0 } }));
    }
}

INSTANTIATE_TEST_SUITE_P(Replies, TraceAlignmentScriptedTest,
    ::testing::Values(
        ReplyCase { "TimeWithoutCounts", [](std::int32_t ref) { return alignReply(ref, 1130); }, -1000.0, false },
        ReplyCase { "NegativeTimeWithoutCounts", [](std::int32_t ref) { return alignReply(ref, -70); }, 200.0, false },
        ReplyCase { "TimeWithCounts", [](std::int32_t ref) { return alignReply(ref, 130, someCounts()); }, nan, true },
        ReplyCase {
            "NegativeTimeWithCounts", [](std::int32_t ref) { return alignReply(ref, -1, someCounts()); }, nan, false },
        ReplyCase { "Failed", [](std::int32_t ref) { return errorReply(ref); }, nan, false },
        ReplyCase { "NoRecord", [](std::int32_t ref) { return okReply(ref); }, nan, false },
        ReplyCase { "NotAMap",
            [](std::int32_t ref) { return packedReply(ref, [](WirePacker& p) { p.pack(std::string("x")); }); }, nan,
            false },
        ReplyCase { "TimeOfTheWrongType",
            [](std::int32_t ref) {
                return packedReply(ref, [](WirePacker& p) {
                    p.pack_map(1);
                    p.pack(std::string("StopTime"));
                    p.pack(std::string("late"));
                });
            },
            nan, false },
        ReplyCase { "CountsOfTheWrongType",
            [](std::int32_t ref) {
                return packedReply(ref, [](WirePacker& p) {
                    p.pack_map(2);
                    p.pack(std::string("StopTime"));
                    p.pack(130.0);
                    p.pack(std::string("StateInvocations"));
                    p.pack(std::vector<int> { 1, 2 });
                });
            },
            nan, false },
        ReplyCase { "NaNTime", [](std::int32_t ref) { return alignReply(ref, nan); }, nan, false },
        ReplyCase { "InfiniteTime", [](std::int32_t ref) { return alignReply(ref, inf); }, nan, false },
        ReplyCase { "InfiniteTimeWithCounts", [](std::int32_t ref) { return alignReply(ref, inf, someCounts()); }, nan,
            false }),
    [](const ::testing::TestParamInfo<ReplyCase>& info) { return info.param.what; });

// A follower whose clock cannot convert seconds keeps its offset, and one
// whose trace goes while its request is pending never hears the reply.
class TraceAlignmentEndsTest : public AlignmentScript { };

TEST_F(TraceAlignmentEndsTest, AZeroClockPeriodMovesNothing)
{
    open(0.0);
    compared[1]->impl()->alignTracesSlot(QStringLiteral("rank 1"), 130e-9, { { "main", 1.0 } });
    ASSERT_TRUE(answer([](std::int32_t ref) { return alignReply(ref, 1130); }));
    EXPECT_EQ(compared[1]->context().timeOffset, 0.0);
    EXPECT_EQ(stack.count(), 0);
}

TEST_F(TraceAlignmentEndsTest, AClosedFollowerNeverHearsItsReply)
{
    open();
    compared[1]->impl()->alignTracesSlot(QStringLiteral("rank 1"), 130e-9, { { "main", 1.0 } });
    ASSERT_EQ(socket->sentWith(Ctp::ALIGN_TRACE).size(), 1u);
    view.reset();
    compared.pop_back();
    ASSERT_TRUE(answer([](std::int32_t ref) { return alignReply(ref, 1130); }));
    QCoreApplication::processEvents();
    EXPECT_EQ(stack.count(), 0);
}

} // namespace
