#pragma once

// What the connection tests share: a small OTF2 archive and asking one
// query through a transaction manager on a connection, the event loop
// spinning until the answer comes.

#include "ConnectionTestSupport.h"

#include "support/Otf2ArchiveWriter.h"

#include "query/TransactionManager.h"
#include "shared/TransactionalServerConnection.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>

namespace connectiontest {

// Two processes of one thread each, entering and leaving two functions.
inline std::filesystem::path writeArchive(const std::filesystem::path& dir)
{
    otf2test::Otf2ArchiveWriter w;
    w.clockProperties({ .timerResolution = 1'000'000'000, .globalOffset = 0, .traceLength = 1'000 });
    w.paradigm({ .paradigm = otf2test::Paradigm::Mpi, .name = "MPI", .paradigmClass = otf2test::ParadigmClass::Process });
    w.systemTreeNode({ .id = 0, .name = "node", .className = "node" });
    w.region({ .id = 0, .name = "main" });
    w.region({ .id = 1, .name = "compute" });
    for (std::uint32_t k = 0; k < 2; ++k) {
        const std::uint64_t location = std::uint64_t { k } << 32;
        w.locationGroup({ .id = k, .name = "MPI Rank " + std::to_string(k), .systemTreeParent = 0 });
        w.location({ .id = location, .name = "Master thread", .group = k });
    }
    for (std::uint32_t k = 0; k < 2; ++k) {
        const std::uint64_t location = std::uint64_t { k } << 32;
        w.enter(location, 100, 0).enter(location, 150 + k, 1).leave(location, 300, 1).leave(location, 400 + k, 0);
    }
    return w.write(dir);
}

// Submits query on its own manager and returns what keeper received.
template <typename Query>
typename Query::Data ask(const std::shared_ptr<TransactionalServerConnection>& connection, std::unique_ptr<Query> query,
                         Keeper<Query>& keeper)
{
    TransactionManager manager(TransactionManager::KeepPending);
    keeper.setTransactionManager(&manager);
    manager.setConnection(connection);
    keeper.received.clear();
    EXPECT_TRUE(manager.submitQuery(std::move(query)));
    EXPECT_TRUE(spinUntil([&] { return !keeper.received.empty(); }));
    keeper.setTransactionManager(nullptr);
    if (keeper.received.empty())
        return {};
    return std::move(keeper.received.front());
}

} // namespace connectiontest
