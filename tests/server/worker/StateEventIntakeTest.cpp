// A reader gets the same event numbers for a location whether its worker
// owns the location or forwards the events to the owner, and the owner's
// database ends up with the same events either way.

#include "server/worker/TraceStoreTestSupport.h"

#include "worker/statedb/TdbState.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

namespace {

using tracestoretest::NullReader;
using tracestoretest::recordingSession;
using tracestoretest::Shipments;

constexpr std::uint64_t none = TdbState::notRecorded;

std::int32_t locationOwnedBy(std::uint32_t worker, std::uint32_t count)
{
    OwnerRule rule;
    for (std::int32_t id = 0;; ++id) {
        if (rule.ownerOf(id, count) == worker)
            return id;
    }
}

struct Step {
    bool tree = false;
    // Stack form: function, -1 a leave. Tree form: calling context.
    std::int32_t id = -1;
    std::uint8_t kind = 0;
    std::uint64_t expected = 0;
    // Attributes attached to the event by the number the store answered.
    bool attach = false;
};

struct Script {
    const char* name;
    std::vector<Step> steps;
};

void prepare(UniFmt& store, Worker::SessionInterface& session, std::int32_t location)
{
    store.defineLocation(location, "thread");
    const std::vector<std::string> names { "main", "filtered", "work" };
    for (std::int32_t f = 1; f <= 3; ++f)
        store.defineFunction(f, FunctionDefinition { names[f - 1], "", -1, -1 });
    session.definitions().setExcludedFunctions(CompressedSet<int>::fromValues({ 2 }));
    store.finishDefinitions();
}

void prepareTree(UniFmt& store)
{
    store.defineCallingContext(10, 1, -1, false, -1);
    store.defineCallingContext(11, 3, 10, false, -1);
}

std::vector<std::uint64_t> run(UniFmt& store, std::int32_t location, const Script& script)
{
    std::vector<std::uint64_t> numbers;
    double time = 1.0;
    for (const Step& step : script.steps) {
        std::uint64_t number = 0;
        if (step.tree) {
            UniFmtTypes::TreeStateEvent event;
            event.location = location;
            event.time = time;
            event.callingContext = step.id;
            event.kind = step.kind;
            number = store.addTreeStateEvent(std::move(event));
        } else {
            UniFmtTypes::StackStateEvent event;
            event.location = location;
            event.time = time;
            event.function = step.id;
            number = store.addStackStateEvent(std::move(event));
        }
        if (step.attach && number != none)
            store.addStateAttributes({ location, number, { { 5, static_cast<double>(number) } } });
        numbers.push_back(number);
        time += 1.0;
    }
    return numbers;
}

class StateEventIntakeTest : public testing::TestWithParam<Script> { };

TEST_P(StateEventIntakeTest, ForwardedEventsKeepTheOwnersNumbering)
{
    const Script& script = GetParam();
    const bool tree = script.steps.front().tree;
    std::vector<std::uint64_t> expected;
    for (const Step& step : script.steps)
        expected.push_back(step.expected);

    // The owner reading the events itself.
    Shipments alone;
    auto ownerSession = recordingSession(1, 0, alone);
    NullReader owner(ownerSession.get());
    prepare(owner, *ownerSession, 5);
    if (tree)
        prepareTree(owner);
    EXPECT_EQ(run(owner, 5, script), expected);

    // Another worker reading them and forwarding them to the owner.
    const std::int32_t location = locationOwnedBy(1, 2);
    Shipments forwarded;
    auto readerSession = recordingSession(2, 0, forwarded);
    NullReader reader(readerSession.get());
    prepare(reader, *readerSession, location);
    if (tree)
        prepareTree(reader);
    EXPECT_EQ(run(reader, location, script), expected);

    Shipments received;
    auto targetSession = recordingSession(2, 1, received);
    NullReader target(targetSession.get());
    prepare(target, *targetSession, location);
    if (tree)
        prepareTree(target);
    target.exchange().receiveEvents(std::move(reader.outgoingEvents().at(1)), false);
    target.applyReceivedEvents();

    TdbState& ownerDatabase = tree ? static_cast<TdbState&>(ownerSession->treeDatabase())
                                   : static_cast<TdbState&>(ownerSession->stackDatabase());
    TdbState& targetDatabase = tree ? static_cast<TdbState&>(targetSession->treeDatabase())
                                    : static_cast<TdbState&>(targetSession->stackDatabase());
    const auto* ownerPart = ownerDatabase.checkedLocationIndex(5);
    const auto* targetPart = targetDatabase.checkedLocationIndex(location);
    ASSERT_NE(targetPart, nullptr);
    EXPECT_EQ(targetPart->eventCount(), ownerPart->eventCount());
    // Attributes attached by the forwarded number sit on the same event.
    std::vector<std::uint64_t> ownerKeys;
    std::vector<std::uint64_t> targetKeys;
    for (const auto& entry : ownerPart->eventAttributes())
        ownerKeys.push_back(entry.first);
    for (const auto& entry : targetPart->eventAttributes())
        targetKeys.push_back(entry.first);
    std::sort(ownerKeys.begin(), ownerKeys.end());
    std::sort(targetKeys.begin(), targetKeys.end());
    EXPECT_EQ(targetKeys, ownerKeys);
    EXPECT_FALSE(targetKeys.empty());
}

INSTANTIATE_TEST_SUITE_P(Forms, StateEventIntakeTest,
    testing::Values(
        // Enter A, a filtered B inside it (neither B nor its leave travels),
        // leave A answering A's number, enter C.
        Script { "Stack",
            { { false, 1, 0, 1, false }, { false, 2, 0, none, false }, { false, -1, 0, none, false },
                { false, -1, 0, 1, true }, { false, 3, 0, 3, true }, { false, -1, 0, 3, false },
                // A leave with nothing open closes nothing.
                { false, -1, 0, none, false } } },
        // Enter, sample, enter, leave (answers its enter), marker, leave.
        Script { "Tree",
            { { true, 10, 2, 1, true }, { true, 10, 1, 2, false }, { true, 11, 2, 3, false }, { true, 11, 3, 3, true },
                { true, 10, 0, 5, false }, { true, 10, 3, 1, false } } }),
    [](const testing::TestParamInfo<Script>& info) { return std::string(info.param.name); });

TEST(StateEventIntakeSingleTest, ForwardingStatesAreKeptPerLocationNotPerOwnerKey)
{
    Shipments shipments;
    auto session = recordingSession(2, 0, shipments);
    NullReader store(session.get());
    const std::int32_t a = locationOwnedBy(1, 2);
    const std::int32_t b = a + 1000;
    store.setOwnerKey(b, a);
    store.finishDefinitions();
    UniFmtTypes::StackStateEvent event;
    event.location = a;
    event.function = 1;
    EXPECT_EQ(store.addStackStateEvent(event), 1u);
    event.location = b;
    EXPECT_EQ(store.addStackStateEvent(event), 1u);
    EXPECT_EQ(store.outgoingEvents().at(1).stackStateEvents.size(), 2u);
    EXPECT_EQ(store.outgoingEvents().at(1).stackStateEvents[1].location, b);
}

} // namespace
