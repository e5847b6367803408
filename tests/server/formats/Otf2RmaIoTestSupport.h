#pragma once

// RMA and I/O records for fixture archives, written through OTF2's own
// writer API, and what a worker tree stores of them: loaded by a boss and N
// workers in one process the way the server loads a trace.

#include "formats/Otf2Format.h"
#include "server/formats/Otf2StoreLines.h"

#include "serialization/RecordRules.h"
#include "worker/session/WorkerSession.h"

#include "server/formats/Otf2LoadTestSupport.h"
#include "server/formats/Otf2TreeLoad.h"
#include "support/Otf2ArchiveWriter.h"

#include <otf2/otf2.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <functional>
#include <memory>
#include <ostream>
#include <sstream>
#include <string>
#include <vector>

namespace rmaiotest {

using otf2test::Otf2ArchiveWriter;

// --- Definitions ---------------------------------------------------------------

// Four MPI processes of two threads each, timed in plain ticks: location
// 2k+t is thread t of process k, and rank k of MPI_COMM_WORLD (comm 0, over
// group 1) is thread 0 of process k (group 0).
inline Otf2ArchiveWriter mpiProcessesArchive()
{
    Otf2ArchiveWriter w;
    w.clockProperties({ .timerResolution = 1'000'000'000, .globalOffset = 0, .traceLength = 1000 });
    for (std::uint32_t k = 0; k < 4; ++k) {
        w.locationGroup({ .id = k, .name = "MPI Rank " + std::to_string(k) });
        for (std::uint64_t t = 0; t < 2; ++t)
            w.location({ .id = 2 * k + t, .name = "P" + std::to_string(k) + "T" + std::to_string(t), .group = k });
    }
    w.group({ .id = 0, .type = otf2test::GroupType::CommLocations, .members = { 0, 2, 4, 6 } });
    w.group({ .id = 1, .type = otf2test::GroupType::CommGroup, .globalMembers = true, .members = { 0, 1, 2, 3 } });
    w.comm({ .id = 0, .name = "MPI_COMM_WORLD", .group = 1 });
    return w;
}

inline void rmaWin(
    Otf2ArchiveWriter& w, std::uint32_t self, const std::string& name, std::uint32_t comm, std::uint32_t flags)
{
    const std::uint32_t nameRef = w.string(name);
    w.rawDefinition(
        [=](OTF2_GlobalDefWriter* d) { return OTF2_GlobalDefWriter_WriteRmaWin(d, self, nameRef, comm, flags); });
}

inline void ioParadigm(Otf2ArchiveWriter& w, std::uint8_t self, const std::string& name)
{
    const std::uint32_t nameRef = w.string(name);
    w.rawDefinition([=](OTF2_GlobalDefWriter* d) {
        return OTF2_GlobalDefWriter_WriteIoParadigm(d, self, nameRef, nameRef, OTF2_IO_PARADIGM_CLASS_SERIAL,
            OTF2_IO_PARADIGM_FLAG_NONE, 0, nullptr, nullptr, nullptr);
    });
}

inline void ioFile(Otf2ArchiveWriter& w, std::uint32_t self, const std::string& name)
{
    const std::uint32_t nameRef = w.string(name);
    w.rawDefinition([=](OTF2_GlobalDefWriter* d) {
        return OTF2_GlobalDefWriter_WriteIoRegularFile(d, self, nameRef, OTF2_UNDEFINED_SYSTEM_TREE_NODE);
    });
}

inline void ioHandle(Otf2ArchiveWriter& w, std::uint32_t self, const std::string& name, std::uint32_t file,
    std::uint8_t paradigm, std::uint32_t flags = OTF2_IO_HANDLE_FLAG_NONE, std::uint32_t comm = OTF2_UNDEFINED_COMM)
{
    const std::uint32_t nameRef = w.string(name);
    w.rawDefinition([=](OTF2_GlobalDefWriter* d) {
        return OTF2_GlobalDefWriter_WriteIoHandle(
            d, self, nameRef, file, paradigm, flags, comm, OTF2_UNDEFINED_IO_HANDLE);
    });
}

// --- Events: one raw record each -------------------------------------------------

// Writes one event with an OTF2 writer function, such as
// event(w, 0, 20, OTF2_EvtWriter_RmaPut, win, remote, bytes, matchingId).
template <typename Write, typename... Fields>
void event(Otf2ArchiveWriter& w, std::uint64_t location, std::uint64_t time, Write write, Fields... fields)
{
    w.rawEvent(location, time,
        [=](OTF2_EvtWriter* e, OTF2_AttributeList* a, OTF2_TimeStamp t) { return write(e, a, t, fields...); });
}

// --- What the stores hold --------------------------------------------------------

// One line per stored message, collective operation and I/O event, with
// location numbers (the same on every worker).
struct StoreReport {
    std::vector<std::string> messages;
    std::vector<std::string> collectives;
    std::vector<std::string> ioEvents;

    template <typename Self, typename Fields> static void fields(Self& self, Fields& f)
    {
        f(self.messages)(self.collectives)(self.ioEvents);
    }
    ORVANE_ARRAY_HOOKS

    void append(StoreReport other)
    {
        messages.insert(messages.end(), other.messages.begin(), other.messages.end());
        collectives.insert(collectives.end(), other.collectives.begin(), other.collectives.end());
        ioEvents.insert(ioEvents.end(), other.ioEvents.begin(), other.ioEvents.end());
    }
    void sort()
    {
        for (auto* lines : { &messages, &collectives, &ioEvents })
            std::sort(lines->begin(), lines->end());
    }
};

inline StoreReport report(const Worker::Session& session)
{
    StoreReport result;
    result.messages = otf2storelines::messageLines(session);
    for (const auto& [location, stored] : session.collectiveOperations().locations()) {
        for (const CollectiveOperationStore::Operation& operation : stored.operations) {
            const auto& d = stored.descriptors.at(operation.descriptor);
            std::ostringstream line;
            line << "at " << location << " comm " << d.communicator << " seq " << operation.sequence << " "
                 << operation.startTime << "-" << operation.endTime << " type " << d.type << " root " << d.root;
            result.collectives.push_back(line.str());
        }
    }
    for (const auto& [location, group] : session.ioEvents().groups()) {
        for (const auto& [paradigm, list] : group.lists) {
            for (const IoEventStore::IoEventRecord& event : list) {
                std::ostringstream line;
                line << "at " << location << " paradigm " << paradigm << " handle " << event.handle << " op "
                     << event.operation << " " << event.start << "-" << event.end << " flags " << event.flags
                     << " bytes " << event.bytes;
                result.ioEvents.push_back(line.str());
            }
        }
    }
    return result;
}

// Everything every worker stored, sorted, so that worker counts compare.
inline StoreReport loadInTree(std::uint32_t workers, const std::string& anchor)
{
    return otf2treeload::loadInTree(workers, anchor, &report);
}

inline bool contains(const std::vector<std::string>& lines, const std::string& part)
{
    return std::any_of(
        lines.begin(), lines.end(), [&](const std::string& line) { return line.find(part) != std::string::npos; });
}

inline std::size_t countWith(const std::vector<std::string>& lines, const std::string& part)
{
    return static_cast<std::size_t>(std::count_if(
        lines.begin(), lines.end(), [&](const std::string& line) { return line.find(part) != std::string::npos; }));
}

// --- Malformed archives -----------------------------------------------------------

// One malformed archive: what it adds to a base archive, the warning it
// gives (type 0: no warning at all) and what is stored all the same.
struct MalformedCase {
    std::string name;
    std::function<void(Otf2ArchiveWriter&)> build;
    std::int32_t warningType = 0;
    std::string warning;
    std::size_t messages = 0;
    std::size_t collectives = 0;
    std::size_t ioEvents = 0;
};

inline void PrintTo(const MalformedCase& row, std::ostream* out)
{
    *out << row.name;
}

// Reads the base archive with the row's additions on one worker, to the end
// of reading, and checks the row.
inline void checkMalformed(const MalformedCase& row, Otf2ArchiveWriter w)
{
    otf2loadtest::TempDir dir;
    w.allowUndefinedReferences();
    row.build(w);
    auto worker = otf2loadtest::loadDefinitions(w.write(dir.path()));
    ASSERT_NO_THROW(worker->format->readEvents());
    if (row.warningType == 0)
        EXPECT_TRUE(worker->format->warnings().empty());
    else
        EXPECT_TRUE(otf2loadtest::hasWarning(worker->format->warnings(), row.warningType, row.warning))
            << "no warning " << row.warningType << " \"" << row.warning << "\"";
    const StoreReport stored = report(*worker->session);
    EXPECT_EQ(stored.messages.size(), row.messages) << testing::PrintToString(stored.messages);
    EXPECT_EQ(stored.collectives.size(), row.collectives) << testing::PrintToString(stored.collectives);
    EXPECT_EQ(stored.ioEvents.size(), row.ioEvents) << testing::PrintToString(stored.ioEvents);
}

} // namespace rmaiotest
