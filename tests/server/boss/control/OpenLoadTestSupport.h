#pragma once

// What the session-control tests share: an OTF2 archive of a few MPI
// processes written by the test, the real archives of the test data, and a
// client's open, load and request-reply steps against the internal server.

#include "server/boss/service/InternalServerTestSupport.h"
#include "support/Otf2ArchiveWriter.h"

#include "serialization/Command.h"
#include "serialization/Envelope.h"
#include "serialization/LoadEventsRequest.h"
#include "serialization/OpenTraceMessages.h"
#include "serialization/StateMessages.h"
#include "serialization/TraceContext.h"
#include "serialization/WirePacker.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

namespace controltest {

using namespace servertest;
using namespace otf2test;
namespace fs = std::filesystem;

// Opening and reading real archives takes a while on a busy machine.
inline constexpr auto replyLimit = 60s;

// Two MPI processes of two threads each: functions, a message from rank 0 to
// rank 1 and a barrier. The creator tells two archives apart.
inline std::filesystem::path writeArchive(const fs::path& dir, const std::string& creator, std::uint64_t ranks = 2)
{
    Otf2ArchiveWriter w;
    w.creator(creator);
    w.clockProperties({ .timerResolution = 1'000'000'000, .globalOffset = 0, .traceLength = 1'000 });
    w.paradigm({ .paradigm = Paradigm::Mpi, .name = "MPI", .paradigmClass = ParadigmClass::Process });
    w.systemTreeNode({ .id = 0, .name = "node", .className = "node" });
    w.region({ .id = 0, .name = "main" });
    w.region({ .id = 1, .name = "compute" });
    w.region({ .id = 2, .name = "MPI_Send", .role = RegionRole::Function, .paradigm = Paradigm::Mpi });
    w.region({ .id = 3, .name = "MPI_Recv", .role = RegionRole::Function, .paradigm = Paradigm::Mpi });
    w.region({ .id = 4, .name = "MPI_Barrier", .role = RegionRole::Barrier, .paradigm = Paradigm::Mpi });
    std::vector<std::uint64_t> masters;
    std::vector<std::uint64_t> members;
    for (std::uint32_t k = 0; k < ranks; ++k) {
        const std::uint64_t base = std::uint64_t { k } << 32;
        w.locationGroup({ .id = k, .name = "MPI Rank " + std::to_string(k), .systemTreeParent = 0 });
        w.location({ .id = base, .name = "Master thread", .group = k });
        w.location({ .id = base + 1, .name = "Worker thread", .group = k });
        masters.push_back(base);
        members.push_back(k);
    }
    w.group({ .id = 0, .name = "", .type = GroupType::CommLocations, .members = masters });
    w.group({ .id = 1, .name = "world", .type = GroupType::CommGroup, .members = members });
    w.comm({ .id = 0, .name = "MPI_COMM_WORLD", .group = 1 });
    for (std::uint32_t k = 0; k < ranks; ++k) {
        const std::uint64_t base = std::uint64_t { k } << 32;
        const std::uint64_t t = 100 + 10 * k;
        w.enter(base, t, 0);
        w.enter(base, t + 1, 1).leave(base, t + 2, 1);
        if (k % 2 == 0 && k + 1 < ranks)
            w.enter(base, t + 3, 2).mpiSend(base, t + 4, k + 1, 0, 7, 64).leave(base, t + 5, 2);
        else if (k % 2 == 1)
            w.enter(base, t + 3, 3).mpiRecv(base, t + 4, k - 1, 0, 7, 64).leave(base, t + 5, 3);
        w.enter(base, 300, 4).mpiCollectiveBegin(base, 301);
        w.mpiCollectiveEnd(base, 302, CollectiveOp::Barrier, 0, kUndefined, 0, 0).leave(base, 303, 4);
        w.leave(base, 400 + k, 0);
        w.enter(base + 1, t + 2, 1).leave(base + 1, t + 8, 1);
    }
    return w.write(dir);
}

inline UniParListC openRequest(const std::string& fileName, bool loadEvents, std::int32_t queryRef)
{
    UniParListC list = request(Ctp::OPEN_TRACE, queryRef);
    list.insert(Ctp::RequestKey::Payload, Ctp::OpenTrace::ClientRequest { fileName, loadEvents });
    return list;
}

// Every location of the context, the whole trace time.
inline UniParListC loadRequest(const Stp::TraceContext& context, std::int32_t queryRef)
{
    Ctp::LoadEvents::ClientRequest load;
    std::vector<int> tokens;
    for (const auto& [token, location] : context.locations.locations)
        tokens.push_back(token);
    load.locationSelection = CompressedSet<int>::fromValues(tokens);
    UniParListC list = request(Ctp::LOAD_EVENTS, queryRef);
    list.insert(Ctp::RequestKey::Payload, load);
    return list;
}

// Sends and waits for the one reply to queryRef.
inline UniParListC ask(Client& client, const UniParListC& list, std::chrono::milliseconds limit = replyLimit)
{
    EXPECT_EQ(client.send(list), ServiceApiC::Success);
    std::optional<UniParListC> reply = client.receive(limit);
    if (!reply) {
        ADD_FAILURE() << "no reply within the time limit";
        return UniParListC();
    }
    EXPECT_EQ(intAt(*reply, Ctp::ReplyKey::QueryReference), intAt(list, Ctp::RequestKey::QueryReference));
    return *reply;
}

template <typename T> T payloadOf(const UniParListC& reply)
{
    const MsgPack* value = valueAt(reply, Ctp::ReplyKey::Payload);
    if (!value) {
        ADD_FAILURE() << "the reply has no payload";
        return T {};
    }
    return value->as<T>();
}

inline void expectError(const UniParListC& reply, std::int64_t type, const std::string& messageStart)
{
    EXPECT_TRUE(isError(reply));
    EXPECT_EQ(intAt(reply, Ctp::ReplyKey::ErrorCode), type);
    EXPECT_EQ(textAt(reply, Ctp::ReplyKey::ErrorMessage).substr(0, messageStart.size()), messageStart)
        << textAt(reply, Ctp::ReplyKey::ErrorMessage);
    EXPECT_FALSE(valueAt(reply, Ctp::ReplyKey::Payload));
}

inline void shutDown(InternalServer& server, Client& client)
{
    ASSERT_EQ(client.send(request(Ctp::SHUTDOWN, 999)), ServiceApiC::Success);
    EXPECT_TRUE(server.finishedWithin(20s));
}

// A capability request as the viewer writes it.
inline UniParListC capabilityRequest(std::int32_t queryRef)
{
    // {"Version": bin[3], "Features": []}, as the viewer sends it.
    std::vector<char> bytes;
    WireBuffer buffer(bytes);
    WirePacker packer(buffer);
    packer.pack_map(2);
    packer.pack(std::string("Version"));
    const char version[] = { 10, 8, 1 };
    packer.pack_bin(3);
    packer.pack_bin_body(version, 3);
    packer.pack(std::string("Features"));
    packer.pack(std::vector<int> {});
    UniParListC list = request(Ctp::GET_CAPABILITIES, queryRef);
    list.get(Ctp::RequestKey::Payload).setEncoded(bytes.data(), bytes.size());
    return list;
}

// Each location in a group of its own, and all of them in group 1000.
inline Ctp::BaseHierarchicTimeline::TimelineRequest windowOver(const Stp::TraceContext& context, std::uint32_t width)
{
    Ctp::BaseHierarchicTimeline::TimelineRequest window;
    window.startTime = context.startTime;
    window.stopTime = context.stopTime;
    window.timelineWidth = width;
    std::vector<int> all;
    for (const auto& [token, location] : context.locations.locations) {
        window.locationGroups.emplace(token, CompressedSet<int>::fromValues({ token }));
        all.push_back(token);
    }
    window.locationGroups.emplace(1000, CompressedSet<int>::fromValues(all));
    return window;
}

} // namespace controltest
