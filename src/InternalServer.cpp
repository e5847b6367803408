#include "InternalServer.h"

#include "ProcessingElementEstimate.h"

#include "boss/files/FileRoots.h"
#include "boss/service/SessionManager.h"
#include "rpc/ThreadName.h"
#include "socket/InternalSocket.h"
#include "utils/ProcessEnvironment.h"

#include <QDebug>

#include <algorithm>
#include <exception>
#include <iostream>

namespace {

constexpr std::uint32_t estimateLimit = 4;
constexpr std::uint32_t workersPerCore = 4;

void serverThreadMain(std::uint32_t workers, std::uint64_t filesPerWorker, std::promise<void> ended)
{
    utils::setThreadName("Orvane Library");
    try {
        Boss::runInternalServerTree(workers, filesPerWorker);
    } catch (const std::exception& error) {
        std::cerr << "Error: " << error.what() << std::endl;
    }
    ended.set_value();
}

} // namespace

InternalServer::~InternalServer()
{
    if (!isStarted())
        return;
    if (shutdown() == Shutdown::TimedOut) {
        // Joining could hang for good and destroying a running thread ends
        // the process; leave it to the process's end.
        m_thread.detach();
    }
}

std::uint32_t InternalServer::workerCount(int configured)
{
    if (configured == 0)
        return estimateProcessingElements(estimateLimit, false);
    const int cores = static_cast<int>(std::max(1u, std::thread::hardware_concurrency()));
    return static_cast<std::uint32_t>(std::clamp(configured, 1, cores * static_cast<int>(workersPerCore)));
}

void InternalServer::start(std::uint32_t workers)
{
    if (isStarted())
        throw std::logic_error("The internal server runs already.");
    workers = std::max(workers, 1u);
    // Only this process's user reaches the internal server, so it answers
    // for every file that user can read, not just the home folder.
    Boss::FileRoots::set({ std::filesystem::path("/") });
    const std::uint64_t filesPerWorker = utils::openFileBudgetPerWorker(workers, std::cerr);
    std::promise<void> ended;
    m_ended = ended.get_future().share();
    m_thread = std::thread(serverThreadMain, workers, filesPerWorker, std::move(ended));
}

bool InternalServer::hasEnded() const
{
    return m_ended.valid() && m_ended.wait_for(std::chrono::seconds(0)) == std::future_status::ready;
}

InternalServer::Shutdown InternalServer::shutdown(std::chrono::milliseconds limit)
{
    if (!isStarted())
        return Shutdown::NotRunning;
    const auto deadline = std::chrono::steady_clock::now() + limit;
    if (!hasEnded()) {
        InternalSocket socket;
        // A failure here is no reason to stop the program: the wait below
        // decides.
        socket.setFailureReporter(
            [](const QString& title, const QString& text) { qWarning().noquote() << title << text; }, false);
        socket.connectToHost();
        socket.shutdownServer();
        if (m_ended.wait_until(deadline) != std::future_status::ready)
            return Shutdown::TimedOut;
    }
    m_thread.join();
    return Shutdown::Finished;
}
