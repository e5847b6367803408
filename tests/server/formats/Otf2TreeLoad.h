#pragma once

// Loading an OTF2 archive on a boss and N workers in one process the way
// the server loads a trace ("worker::session::readContext", then
// "worker::session::loadEvents"), and gathering what every worker's stores
// hold as a test's own report of them.

#include "formats/Otf2Format.h"

#include "rpc/RpcRegistry.h"
#include "worker/session/SessionManager.h"
#include "worker/session/WorkerSession.h"

#include "server/worker/SessionLoadTestSupport.h"
#include "server/worker/WorkerTreeTestSupport.h"

#include <cstdint>
#include <memory>
#include <string>
#include <type_traits>
#include <utility>

namespace otf2treeload {

// A report is sent up the tree, so it has the serialisation hooks; it
// also has append(Report) to take another worker's lines and sort() to
// put them into an order that does not depend on the number of workers.
template <typename ReportOf, typename Report = std::invoke_result_t<ReportOf, Worker::Session&>>
Report loadInTree(std::uint32_t workers, const std::string& anchor, ReportOf reportOf,
    const Ctp::LoadEvents::ClientRequest& request = workertreetest::loadEverything())
{
    using intercom::Channel;
    using intercom::Priority;
    constexpr const char* openFunction = "test::openOtf2Archive";
    constexpr const char* reportFunction = "test::reportOtf2Stores";
    const auto registerFunctions = [reportOf](intercom::RpcRegistry& registry, Worker::SessionManager& manager) {
        registry.registerFunction(openFunction, [&manager](std::uint64_t id, std::string path) {
            Worker::Session* session = manager.getSession(id);
            auto reader = std::make_unique<Otf2Format>(path, session);
            reader->openFiles();
            session->setTraceFormat(std::move(reader));
        });
        registry.registerFunction(
            reportFunction, [&manager, reportOf](std::uint64_t id) { return reportOf(*manager.getSession(id)); });
    };

    Report all;
    const std::uint64_t id = 7;
    workertreetest::runSessionTree(workers, registerFunctions, [&](intercom::RpcRegistry& boss) {
        boss.getCollective<void(std::uint64_t)>(
            Channel::DOWN, Priority::Low, Worker::SessionManager::openSessionFunction)(id);
        boss.getCollective<void(std::uint64_t, std::string)>(Channel::DOWN, Priority::Low, openFunction)(id, anchor);
        workertreetest::loadThroughSession(boss, id, request);
        all = boss.getCollective<Report(std::uint64_t)>(
            Channel::DOWN, Priority::Low, reportFunction, [](Report a, Report b, unsigned) {
                a.append(std::move(b));
                return a;
            })(id);
        boss.getCollective<void(std::uint64_t)>(
            Channel::DOWN, Priority::Low, Worker::SessionManager::closeTraceFunction)(id);
    });
    all.sort();
    return all;
}

} // namespace otf2treeload
