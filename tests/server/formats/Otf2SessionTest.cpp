// An OTF2 archive loaded by a boss and 1 to 8 workers in one process,
// connected by the in-process RPC, as the server loads a trace: every
// worker opens the archive, reads all definitions and the events of the
// locations it owns, and ends the reading with the exchange. Workers that
// own no location (more workers than processes) load an empty part.

#include "formats/Otf2Format.h"

#include "rpc/IntercomSharedMemory.h"
#include "rpc/RpcRegistry.h"
#include "worker/session/SessionManager.h"
#include "worker/session/WorkerSession.h"

#include "server/worker/SessionLoadTestSupport.h"
#include "server/worker/WorkerTreeTestSupport.h"
#include "support/Otf2ArchiveWriter.h"
#include "support/TestData.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <exception>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include <unistd.h>

namespace {

namespace fs = std::filesystem;
using intercom::Channel;
using intercom::Priority;
using intercom::RpcRegistry;

constexpr const char* openFunction = "test::openOtf2";
constexpr const char* reportFunction = "test::reportOtf2";

// The stored states of one location: "enter <function>@<time>" or
// "leave@<time>" in order.
struct LocationStates {
    std::string name;
    std::uint32_t owner = 0;
    std::vector<std::string> events;

    template <typename Self, typename Fields> static void fields(Self& self, Fields& f)
    {
        f(self.name)(self.owner)(self.events);
    }
    ORVANE_ARRAY_HOOKS
};

using Report = std::vector<LocationStates>;

Report report(Worker::Session& session)
{
    Report result;
    LocationTable& table = session.locationTable();
    for (const std::int32_t id : table.ids()) {
        LocationStates states;
        states.name = table.entry(table.indexOf(id)).name;
        states.owner = session.workerRank();
        if (const auto* location = session.stackDatabase().stackLocation(id)) {
            for (const auto& event : location->events()) {
                if (!event.isEnter()) {
                    states.events.push_back("leave@" + std::to_string(event.time));
                    continue;
                }
                if (event.index() == session.definitions().noStateFunction())
                    continue;
                const std::int32_t fid = session.definitions().functionId(static_cast<std::uint32_t>(event.index()));
                states.events.push_back(
                    "enter " + session.definitions().function(fid).name + "@" + std::to_string(event.time));
            }
        }
        result.push_back(std::move(states));
    }
    return result;
}

void registerFunctions(RpcRegistry& registry, Worker::SessionManager& manager)
{
    registry.registerFunction(openFunction, [&manager](std::uint64_t id, std::string anchor) {
        Worker::Session* session = manager.getSession(id);
        auto reader = std::make_unique<Otf2Format>(anchor, session);
        reader->openFiles();
        session->setTraceFormat(std::move(reader));
    });
    registry.registerFunction(reportFunction, [&manager](std::uint64_t id) { return report(*manager.getSession(id)); });
}

Report loadInTree(std::uint32_t workers, const std::string& anchor)
{
    Report all;
    const std::uint64_t id = 5;
    workertreetest::runSessionTree(workers, registerFunctions, [&](RpcRegistry& boss) {
        boss.getCollective<void(std::uint64_t)>(
            Channel::DOWN, Priority::Low, Worker::SessionManager::openSessionFunction)(id);
        boss.getCollective<void(std::uint64_t, std::string)>(Channel::DOWN, Priority::Low, openFunction)(id, anchor);
        workertreetest::loadThroughSession(boss, id);
        all = boss.getCollective<Report(std::uint64_t)>(
            Channel::DOWN, Priority::Low, reportFunction, [](Report a, Report b, unsigned) {
                a.insert(a.end(), b.begin(), b.end());
                return a;
            })(id);
        boss.getCollective<void(std::uint64_t)>(
            Channel::DOWN, Priority::Low, Worker::SessionManager::closeTraceFunction)(id);
    });
    return all;
}

class Otf2SessionTest : public testing::TestWithParam<std::uint32_t> { };

TEST_P(Otf2SessionTest, EveryWorkerStoresTheStatesOfTheLocationsItDefines)
{
    const fs::path dir = fs::temp_directory_path() / ("orvane-otf2-session-" + std::to_string(::getpid()));
    fs::remove_all(dir);
    otf2test::Otf2ArchiveWriter w;
    w.region({ .id = 1, .name = "main" });
    w.region({ .id = 2, .name = "work" });
    for (std::uint32_t k = 0; k < 4; ++k) {
        w.locationGroup({ .id = k, .name = "MPI Rank " + std::to_string(k) });
        for (std::uint64_t t = 0; t < 3; ++t) {
            const std::uint64_t location = std::uint64_t { k } << 32 | t;
            w.location({ .id = location, .name = "P" + std::to_string(k) + "T" + std::to_string(t), .group = k });
            const std::uint64_t base = 100 + 10 * k + t;
            w.enter(location, base, 1).enter(location, base + 1, 2).leave(location, base + 2, 2);
            w.leave(location, base + 3, 1);
        }
    }
    const std::string anchor = w.write(dir).string();

    Report stored = loadInTree(GetParam(), anchor);
    fs::remove_all(dir);

    std::map<std::string, std::vector<std::string>> states;
    std::map<std::string, std::uint32_t> ownerOfProcess;
    for (const LocationStates& location : stored) {
        EXPECT_TRUE(states.emplace(location.name, location.events).second) << location.name << " defined twice";
        // The threads of one process share their owner.
        const std::string process = location.name.substr(0, 2);
        auto [entry, fresh] = ownerOfProcess.emplace(process, location.owner);
        EXPECT_EQ(entry->second, location.owner) << location.name;
        (void)fresh;
    }
    ASSERT_EQ(states.size(), 12u);
    for (std::uint32_t k = 0; k < 4; ++k) {
        for (std::uint32_t t = 0; t < 3; ++t) {
            const double base = 10.0 * k + t; // the archive's first timestamp is time 0
            const std::vector<std::string> expected
                = { "enter main@" + std::to_string(base), "enter work@" + std::to_string(base + 1),
                      "leave@" + std::to_string(base + 2), "leave@" + std::to_string(base + 3) };
            EXPECT_EQ(states["P" + std::to_string(k) + "T" + std::to_string(t)], expected);
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Workers, Otf2SessionTest, testing::Values(1u, 2u, 4u, 8u));

// The states stored for each location name, whichever worker stored them.
std::map<std::string, std::vector<std::string>> statesByLocation(const Report& report)
{
    std::map<std::string, std::vector<std::string>> states;
    for (const LocationStates& location : report) {
        auto [entry, fresh] = states.emplace(location.name, location.events);
        if (!fresh && entry->second.empty())
            entry->second = location.events;
        else if (!fresh && !location.events.empty())
            ADD_FAILURE() << location.name << " stored by two workers";
    }
    return states;
}

// More workers than location groups: the workers without a location load
// an empty part, and the load gives the same states as on one worker.
TEST(Otf2SessionWorkerCountTest, OneProcessLoadsOnAnyWorkerCount)
{
    const fs::path dir = fs::temp_directory_path() / ("orvane-otf2-one-process-" + std::to_string(::getpid()));
    fs::remove_all(dir);
    otf2test::Otf2ArchiveWriter w;
    w.region({ .id = 1, .name = "main" });
    w.region({ .id = 2, .name = "work" });
    w.locationGroup({ .id = 0, .name = "MPI Rank 0" });
    for (std::uint64_t t = 0; t < 2; ++t) {
        w.location({ .id = t, .name = "T" + std::to_string(t), .group = 0 });
        w.enter(t, 100 + t, 1).enter(t, 102 + t, 2).leave(t, 104 + t, 2).leave(t, 106 + t, 1);
    }
    const std::string anchor = w.write(dir).string();

    const auto expected = statesByLocation(loadInTree(1, anchor));
    ASSERT_EQ(expected.size(), 2u);
    EXPECT_EQ(expected.at("T1").size(), 4u);
    for (const std::uint32_t workers : { 2u, 4u, 8u })
        EXPECT_EQ(statesByLocation(loadInTree(workers, anchor)), expected) << workers << " workers";
    fs::remove_all(dir);
}

class Otf2RealArchiveTest : public testing::TestWithParam<std::string> { };

// Archives written by a real measurement system: two MPI ranks, so most of
// these worker counts leave workers without a location.
TEST_P(Otf2RealArchiveTest, LoadsWithTheSameStatesOnAnyWorkerCount)
{
    const fs::path anchor = testsupport::realOtf2Archive(GetParam());
    if (anchor.empty())
        return;

    const auto expected = statesByLocation(loadInTree(1, anchor.string()));
    ASSERT_FALSE(expected.empty());
    std::size_t events = 0;
    for (const auto& [name, states] : expected)
        events += states.size();
    EXPECT_GT(events, 0u);
    for (const std::uint32_t workers : { 2u, 4u, 8u })
        EXPECT_EQ(statesByLocation(loadInTree(workers, anchor.string())), expected) << workers << " workers";
}

INSTANTIATE_TEST_SUITE_P(Archives, Otf2RealArchiveTest, testing::Values("ping-pong-otf2", "ping-pong-otf2-papi"),
    [](const testing::TestParamInfo<std::string>& info) {
        std::string name = info.param;
        std::replace(name.begin(), name.end(), '-', '_');
        return name;
    });

} // namespace
