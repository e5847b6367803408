#pragma once

// A small MPI trace whose definitions exercise the client's context: eleven
// ranks (so that natural order differs from text order), functions in two
// groups, a communicator with collectives and messages, and two counters.

#include "support/Otf2ArchiveWriter.h"

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

namespace contexttest {

inline constexpr std::uint32_t rankCount = 11;

inline std::uint64_t locationOf(std::uint32_t rank)
{
    return std::uint64_t { rank } << 32;
}

inline std::filesystem::path writeContextArchive(const std::filesystem::path& dir)
{
    using namespace otf2test;
    Otf2ArchiveWriter w;
    w.creator("context fixture");
    w.clockProperties({ .timerResolution = 1'000'000'000, .globalOffset = 0, .traceLength = 10'000 });
    w.paradigm({ .paradigm = Paradigm::Mpi, .name = "MPI", .paradigmClass = ParadigmClass::Process });
    w.systemTreeNode({ .id = 0, .name = "node", .className = "node" });
    w.region({ .id = 0, .name = "main", .paradigm = Paradigm::User });
    w.region({ .id = 1, .name = "solve 10", .paradigm = Paradigm::User });
    w.region({ .id = 2, .name = "solve 2", .paradigm = Paradigm::User });
    w.region({ .id = 3, .name = "MPI_Send", .paradigm = Paradigm::Mpi });
    w.region({ .id = 4, .name = "MPI_Recv", .paradigm = Paradigm::Mpi });
    w.region({ .id = 5, .name = "MPI_Allreduce", .role = RegionRole::CollAll2All, .paradigm = Paradigm::Mpi });
    std::vector<std::uint64_t> all;
    for (std::uint32_t rank = 0; rank < rankCount; ++rank) {
        w.locationGroup({ .id = rank, .name = "rank " + std::to_string(rank), .systemTreeParent = 0 });
        w.location({ .id = locationOf(rank), .name = "Master thread", .group = rank });
        all.push_back(locationOf(rank));
    }
    w.group({ .id = 0, .name = "", .type = GroupType::CommLocations, .paradigm = Paradigm::Mpi, .members = all });
    std::vector<std::uint64_t> ranks;
    for (std::uint32_t rank = 0; rank < rankCount; ++rank)
        ranks.push_back(rank);
    w.group({ .id = 1, .name = "", .type = GroupType::CommGroup, .paradigm = Paradigm::Mpi, .members = ranks });
    w.comm({ .id = 0, .name = "MPI_COMM_WORLD", .group = 1 });
    w.metricMember({ .id = 0, .name = "PAPI_TOT_CYC", .type = MetricType::Papi, .unit = "#" });
    w.metricMember({ .id = 1, .name = "L2 misses", .type = MetricType::Papi, .unit = "#" });
    w.metricClass({ .id = 0, .members = { 0, 1 } });
    for (std::uint32_t rank = 0; rank < rankCount; ++rank) {
        const std::uint64_t l = locationOf(rank);
        const std::uint64_t t = 100 + rank;
        w.enter(l, t, 0);
        w.metric(l, t + 1, 0, { MetricValue { std::uint64_t { rank } }, MetricValue { std::uint64_t { 2 * rank } } });
        w.enter(l, t + 10, rank % 2 == 0 ? 1 : 2).leave(l, t + 100, rank % 2 == 0 ? 1 : 2);
        const std::uint32_t peer = rank ^ 1u;
        if (peer < rankCount) {
            if (rank % 2 == 0)
                w.enter(l, t + 200, 3).mpiSend(l, t + 201, peer, 0, 7, 64).leave(l, t + 210, 3);
            else
                w.enter(l, t + 200, 4).mpiRecv(l, t + 220, peer, 0, 7, 64).leave(l, t + 230, 4);
        }
        w.enter(l, 500, 5).mpiCollectiveBegin(l, 501);
        w.mpiCollectiveEnd(l, 600, CollectiveOp::Allreduce, 0, kUndefined, 8, 8).leave(l, 601, 5);
        w.leave(l, 1000 + rank, 0);
    }
    return w.write(dir);
}

} // namespace contexttest
