#pragma once

// What the trace session tests share: a record of the session's signals,
// the fixture's context tables as text, and one session driven through
// open, load and close.

#include "ConnectionTestSupport.h"
#include "ContextFixture.h"

#include "support/TempDir.h"

#include "query/context/ContextData.h"
#include "shared/ServerConnection.h"
#include "shared/TraceSession.h"

#include <gtest/gtest.h>

#include <QStringList>

#include <algorithm>

#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

namespace sessiontest {

using namespace connectiontest;
using namespace contexttest;
namespace fs = std::filesystem;

// Everything a session reports, in order.
struct Heard {
    explicit Heard(TraceSession& session)
    {
        QObject::connect(
            &session, &TraceSession::loadingStateUpdate, [this](QString text, int percent, double, int error) {
                updates.push_back({ text, percent, error });
            });
        QObject::connect(&session, &TraceSession::contextAvailable, [this] { ++contexts; });
        QObject::connect(&session, &TraceSession::capabilityCheckSucceeded, [this] { ++ready; });
        QObject::connect(&session, &TraceSession::capabilityCheckFailed, [this] { ++failedChecks; });
        QObject::connect(
            &session, &TraceSession::loadingCanceled, [this](bool success) { canceled.push_back(success); });
        QObject::connect(
            &session, &TraceSession::openTraceErrorWarningDialog, [this](QString, int type, QString message) {
                errors.push_back({ message, 0, type });
            });
        QObject::connect(&session, &TraceSession::traceLoadingStopped, [this] { ++stopped; });
    }
    struct Update {
        QString text;
        int percent = 0;
        int error = 0;
    };
    std::vector<Update> updates;
    std::vector<Update> errors;
    std::vector<bool> canceled;
    int contexts = 0;
    int ready = 0;
    int failedChecks = 0;
    int stopped = 0;
};

// The names of a context's ordered lists and tables, one line each, so
// that contexts from different servers compare as text.
inline std::string describe(const ContextData& c)
{
    std::ostringstream out;
    const auto line = [&out](const char* title, const QStringList& names) {
        out << title << ":";
        for (const QString& name : names)
            out << " [" << name.toStdString() << "]";
        out << "\n";
    };
    QStringList names;
    for (const int id : c.processIdsByName)
        names << c.processes.value(id).name;
    line("processes", names);
    names.clear();
    for (const int id : c.locationGroupIdsByName)
        names << c.locationGroups.value(id).name;
    line("groups", names);
    names.clear();
    QList<int> stateIds = c.states.keys();
    std::sort(stateIds.begin(), stateIds.end());
    for (const int id : stateIds)
        names << c.states.value(id).name + "/" + c.stateGroups.value(c.states.value(id).group).name;
    line("functions", names);
    names.clear();
    for (const int id : c.collectiveIdsByName)
        if (c.collectiveTypesUsed.contains(id))
            names << c.collectives.value(id);
    line("collectives used", names);
    names.clear();
    for (const int id : c.messageCommunicatorIdsByName)
        names << c.locationGroups.value(id).name;
    line("message communicators", names);
    names.clear();
    QList<int> collectiveComms(c.collectiveCommunicators.begin(), c.collectiveCommunicators.end());
    collectiveComms = QList<int>(collectiveComms);
    std::sort(collectiveComms.begin(), collectiveComms.end(),
        [&](int a, int b) { return c.locationGroups.value(a).name < c.locationGroups.value(b).name; });
    for (const int id : collectiveComms)
        names << c.locationGroups.value(id).name;
    line("collective communicators", names);
    names.clear();
    for (const int value : c.messageTags.toTupleList())
        names << QString::number(value);
    line("tag ranges", names);
    names.clear();
    for (const int id : c.counterIdsByName)
        names << c.counters.at(id).name + " in " + c.counters.at(id).unit + " on "
                + QString::number(c.counters.at(id).locations.size());
    line("counters", names);
    line("files", c.ioFilePaths);
    out << "markers: " << c.markers.size() << "\n";
    out << "range: " << c.startTime << " to " << c.stopTime << ", clock " << c.clockPeriod << ", creator "
        << c.creator.toStdString() << "\n";
    return out.str();
}

inline std::string expectedTables(bool loaded)
{
    std::string processes = "processes:";
    std::string ranks;
    std::string selves;
    for (std::uint32_t rank = 0; rank < rankCount; ++rank) {
        processes += " [Master thread:" + std::to_string(rank) + "]";
        ranks += " [rank " + std::to_string(rank) + "]";
        selves += " [MPI_COMM_SELF " + std::to_string(rank) + "]";
    }
    std::string text = processes + "\n";
    text += "groups: [MPI] [MPI_COMM_SELF]" + selves + " [MPI_COMM_WORLD] [node node]" + ranks + "\n";
    text += "functions: [NoState/] [main/User Instrumentation] [solve 10/User Instrumentation] [solve 2/User "
            "Instrumentation] "
            "[MPI_Send/MPI Point-to-point Communication] [MPI_Recv/MPI Point-to-point Communication] "
            "[MPI_Allreduce/MPI Collective Communication] [TRACE BUFFER FLUSH/Monitor] [MEASUREMENT OFF/Monitor]\n";
    text += std::string("collectives used:") + (loaded ? " [ALLREDUCE]" : "") + "\n";
    text += std::string("message communicators:") + (loaded ? " [MPI_COMM_WORLD]" : "") + "\n";
    text += std::string("collective communicators:") + (loaded ? " [MPI_COMM_WORLD]" : "") + "\n";
    text += std::string("tag ranges:") + (loaded ? " [7] [7]" : "") + "\n";
    text += "counters: [L2 misses in #/s on 11] [PAPI_TOT_CYC in #/s on 11]\n";
    text += "files:\n";
    text += "markers: 0\n";
    text += "range: 0 to 10000, clock 1e-09, creator context fixture\n";
    return text;
}

// Closes the session's trace and shuts the server down over the handed-back
// connection.
inline void closeAndShutDown(TraceSession& session)
{
    std::shared_ptr<TransactionalServerConnection> connection = session.closeTrace();
    ASSERT_TRUE(connection);
    EXPECT_FALSE(session.isTraceLoaded());
    EXPECT_TRUE(spinUntil([&] { return connection->numberOfRequests() == 0; }));
    TransactionManager manager(TransactionManager::KeepPending);
    manager.setConnection(connection);
    Keeper<ShutdownQuery> shutdown(&manager);
    manager.submitQuery(std::make_unique<ShutdownQuery>(&shutdown));
    spinUntil([&] { return !shutdown.received.empty(); }, std::chrono::seconds(10));
}

// Drives one session through open, load and close on a server reached by
// configuration; returns the tables of the context after the open and
// after the load.
class SessionRun {
public:
    explicit SessionRun(const ServerConfiguration& configuration)
        : heard(session)
    {
        EXPECT_EQ(session.connectToServer(configuration), 0);
        EXPECT_TRUE(spinUntil([&] { return heard.ready + heard.failedChecks > 0; }));
        EXPECT_EQ(heard.ready, 1);
    }

    void open(const fs::path& archive)
    {
        const int before = heard.contexts;
        session.openTrace(QString::fromStdString(archive.string()), false);
        ASSERT_TRUE(spinUntil([&] { return heard.contexts > before || !heard.errors.empty(); }));
        ASSERT_TRUE(heard.errors.empty())
            << heard.errors.front().text.toStdString() << " (error type " << heard.errors.front().error << ")";
        ASSERT_TRUE(session.isTraceLoaded());
    }

    void loadAll()
    {
        const int before = heard.contexts;
        heard.updates.clear();
        ProcessFilter all = session.locationSelection();
        session.loadEvents(0, 0, false, all, {}, {}, true, true, true);
        EXPECT_FALSE(session.isTraceLoaded());
        ASSERT_TRUE(spinUntil([&] { return heard.contexts > before || !heard.errors.empty(); }));
        ASSERT_TRUE(heard.errors.empty())
            << heard.errors.front().text.toStdString() << " (error type " << heard.errors.front().error << ")";
    }

    // The loading percentages never fall, and the load ends at 100.
    void expectRisingProgress() const
    {
        ASSERT_FALSE(heard.updates.empty());
        int last = 0;
        for (const Heard::Update& update : heard.updates) {
            if (update.text != QStringLiteral("Loading..."))
                continue;
            EXPECT_GE(update.percent, last);
            last = update.percent;
        }
        EXPECT_EQ(heard.updates.back().percent, 100);
        EXPECT_EQ(heard.updates.back().text, QStringLiteral("Successfully loaded trace"));
        EXPECT_FALSE(session.isPollingProgress());
    }

    void closeAndShutDown() { sessiontest::closeAndShutDown(session); }

    TraceSession session { nullptr };
    Heard heard;
};

} // namespace sessiontest
