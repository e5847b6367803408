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

#include "server/formats/Otf2TreeLoad.h"
#include "server/formats/StoredStates.h"
#include "server/worker/SessionLoadTestSupport.h"
#include "server/worker/WorkerTreeTestSupport.h"
#include "support/Otf2ArchiveWriter.h"
#include "support/TempDir.h"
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
using storedstates::LocationStates;
using storedstates::StatesReport;
using storedstates::timeText;

StatesReport loadInTree(std::uint32_t workers, const std::string& anchor)
{
    return otf2treeload::loadInTree(workers, anchor, &storedstates::statesReport);
}

class Otf2SessionTest : public testing::TestWithParam<std::uint32_t> { };

TEST_P(Otf2SessionTest, EveryWorkerStoresTheStatesOfTheLocationsItDefines)
{
    const testsupport::TempDir dir;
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
    const std::string anchor = w.write(dir.path()).string();

    const StatesReport stored = loadInTree(GetParam(), anchor);

    std::map<std::string, std::vector<std::string>> states;
    std::map<std::string, std::uint32_t> ownerOfProcess;
    for (const LocationStates& location : stored.locations) {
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
            const std::vector<std::string> expected = { "enter main@" + timeText(base),
                "enter work@" + timeText(base + 1), "leave@" + timeText(base + 2), "leave@" + timeText(base + 3) };
            EXPECT_EQ(states["P" + std::to_string(k) + "T" + std::to_string(t)], expected);
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Workers, Otf2SessionTest, testing::Values(1u, 2u, 4u, 8u));

// The states stored for each location name, whichever worker stored them.
std::map<std::string, std::vector<std::string>> statesByLocation(const StatesReport& report)
{
    std::map<std::string, std::vector<std::string>> states;
    for (const LocationStates& location : report.locations) {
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
    const testsupport::TempDir dir;
    otf2test::Otf2ArchiveWriter w;
    w.region({ .id = 1, .name = "main" });
    w.region({ .id = 2, .name = "work" });
    w.locationGroup({ .id = 0, .name = "MPI Rank 0" });
    for (std::uint64_t t = 0; t < 2; ++t) {
        w.location({ .id = t, .name = "T" + std::to_string(t), .group = 0 });
        w.enter(t, 100 + t, 1).enter(t, 102 + t, 2).leave(t, 104 + t, 2).leave(t, 106 + t, 1);
    }
    const std::string anchor = w.write(dir.path()).string();

    const auto expected = statesByLocation(loadInTree(1, anchor));
    ASSERT_EQ(expected.size(), 2u);
    EXPECT_EQ(expected.at("T1").size(), 4u);
    for (const std::uint32_t workers : { 2u, 4u, 8u })
        EXPECT_EQ(statesByLocation(loadInTree(workers, anchor)), expected) << workers << " workers";
}

class Otf2RealArchiveSessionTest : public testing::TestWithParam<std::string> { };

// Archives written by a real measurement system: two MPI ranks, so most of
// these worker counts leave workers without a location.
TEST_P(Otf2RealArchiveSessionTest, LoadsWithTheSameStatesOnAnyWorkerCount)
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

INSTANTIATE_TEST_SUITE_P(Archives, Otf2RealArchiveSessionTest, testing::Values("ping-pong-otf2", "ping-pong-otf2-papi"),
    [](const testing::TestParamInfo<std::string>& info) {
        std::string name = info.param;
        std::replace(name.begin(), name.end(), '-', '_');
        return name;
    });

} // namespace
