#pragma once

// What the OTF reader's tests share: traces written through the OTF
// library's own writer, a fixture of a few MPI ranks whose counts are known,
// and a worker's store contents as comparable lines.

#include "formats/Otf1Format.h"
#include "server/formats/Otf2StoreLines.h"
#include "server/formats/StoredStates.h"

#include "serialization/RecordRules.h"
#include "worker/session/WorkerSession.h"
#include "worker/store/CollectiveOperationStore.h"
#include "worker/store/IoEventStore.h"
#include "worker/store/MessageStore.h"

#include <otf.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

namespace otf1test {

// A trace written with the OTF library's writer: one stream per process
// (the reader merges streams by time; each stream must be in time order).
class TraceWriter {
public:
    TraceWriter(const std::filesystem::path& dir, std::uint32_t streams, const std::string& name = "trace")
        : m_stub((dir / name).string())
    {
        m_manager = OTF_FileManager_open(16);
        m_writer = OTF_Writer_open(m_stub.c_str(), streams, m_manager);
    }
    ~TraceWriter() { close(); }
    TraceWriter(const TraceWriter&) = delete;
    TraceWriter& operator=(const TraceWriter&) = delete;

    OTF_Writer* get() const { return m_writer; }
    // The stream a process's events go to (1 and up).
    void assign(std::uint32_t process, std::uint32_t stream) { OTF_Writer_assignProcess(m_writer, process, stream); }

    // Writes everything out; the anchor file's name.
    std::string close()
    {
        if (m_writer)
            OTF_Writer_close(m_writer);
        m_writer = nullptr;
        if (m_manager)
            OTF_FileManager_close(m_manager);
        m_manager = nullptr;
        return anchor();
    }
    std::string anchor() const { return m_stub + ".otf"; }
    const std::string& stub() const { return m_stub; }

private:
    std::string m_stub;
    OTF_FileManager* m_manager = nullptr;
    OTF_Writer* m_writer = nullptr;
};

inline std::uint64_t doubleBits(double value)
{
    std::uint64_t bits = 0;
    std::memcpy(&bits, &value, sizeof bits);
    return bits;
}

// What the fixture writes.
struct FixtureCounts {
    std::size_t stateEvents = 0;
    std::size_t messages = 0;
    std::size_t collectives = 0;
    std::size_t counterSamples = 0;
};

constexpr std::uint32_t ranks = 4;
constexpr std::uint32_t worldGroup = 100;
constexpr std::uint64_t traceStart = 1000;
constexpr std::uint64_t snapshotTime = 1400;

// Four MPI ranks (processes 1 to 4) and two threads (5 below 1, 6 below 2):
// functions in two groups, MPI_COMM_WORLD as a communicator, two counters,
// a key for enter attributes; per rank a compute call with a counter sample,
// a message 1->2 and 3->4, an allreduce (begin and end records) and a
// complete collective; a snapshot at tick 1400 with each rank in main.
// Times are ticks from 1000 on.
inline FixtureCounts writeMpiFixture(TraceWriter& trace)
{
    OTF_Writer* w = trace.get();
    for (std::uint32_t p = 1; p <= ranks + 2; ++p)
        trace.assign(p, p);
    OTF_Writer_writeDefTimerResolution(w, 0, 1000000);
    OTF_Writer_writeDefTimeRange(w, 0, traceStart, 2000, nullptr);
    OTF_Writer_writeDefCreator(w, 0, "fixture");
    for (std::uint32_t p = 1; p <= ranks; ++p)
        OTF_Writer_writeDefProcess(w, 0, p, ("Rank " + std::to_string(p - 1)).c_str(), 0);
    OTF_Writer_writeDefProcess(w, 0, 5, "Rank 0 Thread 1", 1);
    OTF_Writer_writeDefProcess(w, 0, 6, "Rank 1 Thread 1", 2);
    const std::uint32_t world[] = { 1, 2, 3, 4 };
    OTF_Writer_writeDefProcessGroup(w, 0, worldGroup, "MPI_COMM_WORLD", 4, world);
    OTF_ATTR_TYPE communicator[] = { OTF_ATTR_IsCommunicator };
    OTF_Writer_writeDefAttributeList(w, 0, 1, 1, communicator);
    OTF_Writer_writeDefProcessOrGroupAttributes(w, 0, worldGroup, 1);
    OTF_Writer_writeDefFunctionGroup(w, 0, 1, "Application");
    OTF_Writer_writeDefFunctionGroup(w, 0, 2, "MPI");
    OTF_Writer_writeDefFunction(w, 0, 1, "main", 1, 0);
    OTF_Writer_writeDefFunction(w, 0, 2, "compute", 1, 0);
    OTF_Writer_writeDefFunction(w, 0, 3, "MPI_Send", 2, 0);
    OTF_Writer_writeDefFunction(w, 0, 4, "MPI_Recv", 2, 0);
    OTF_Writer_writeDefFunction(w, 0, 5, "MPI_Allreduce", 2, 0);
    OTF_Writer_writeDefCollectiveOperation(w, 0, 1, "MPI_Allreduce", OTF_COLLECTIVE_TYPE_ALL2ALL);
    OTF_Writer_writeDefCounterGroup(w, 0, 1, "PAPI");
    OTF_Writer_writeDefCounter(w, 0, 1, "FLOPS", OTF_COUNTER_TYPE_ACC | OTF_COUNTER_SCOPE_START, 1, "#");
    OTF_Writer_writeDefCounter(
        w, 0, 2, "Temperature", OTF_COUNTER_TYPE_ABS | OTF_COUNTER_SCOPE_POINT | OTF_COUNTER_VARTYPE_DOUBLE, 1, "C");
    OTF_Writer_writeDefKeyValue(w, 0, 1, OTF_UINT64, "bytes", "bytes handled");
    OTF_Writer_writeDefAuxSamplePoint(w, 0, snapshotTime, OTF_AUX_SAMPLE_POINT_SNAPSHOT, nullptr);

    OTF_KeyValueList* list = OTF_KeyValueList_new();
    for (std::uint32_t p = 1; p <= ranks; ++p) {
        const std::uint64_t base = traceStart + 10 * (p - 1);
        OTF_Writer_writeEnter(w, base, 1, p, 0);
        OTF_KeyValueList_appendUint64(list, 1, 100 * p);
        OTF_Writer_writeEnterKV(w, base + 1, 2, p, 0, list);
        OTF_Writer_writeCounter(w, base + 2, p, 1, 1000 * p);
        OTF_Writer_writeCounter(w, base + 2, p, 2, doubleBits(20.5 + p));
        OTF_Writer_writeLeave(w, base + 3, 2, p, 0);
        if (p % 2 == 1) {
            OTF_Writer_writeEnter(w, base + 4, 3, p, 0);
            OTF_Writer_writeSendMsg(w, base + 5, p, p + 1, worldGroup, 7, 64, 0);
            OTF_Writer_writeLeave(w, base + 6, 3, p, 0);
        } else {
            OTF_Writer_writeEnter(w, base + 4, 4, p, 0);
            OTF_Writer_writeRecvMsg(w, base + 8, p, p - 1, worldGroup, 7, 64, 0);
            OTF_Writer_writeLeave(w, base + 9, 4, p, 0);
        }
        OTF_Writer_writeEnter(w, 1500, 5, p, 0);
        OTF_Writer_writeBeginCollectiveOperation(w, 1500, p, 1, 1, worldGroup, 1, 8, 8, 0);
        OTF_Writer_writeEndCollectiveOperation(w, 1510, p, 1);
        OTF_Writer_writeLeave(w, 1511, 5, p, 0);
        OTF_Writer_writeCollectiveOperation(w, 1520, p, 1, worldGroup, 0, 4, 4, 5, 0);
        OTF_Writer_writeLeave(w, 1900 + p, 1, p, 0);
        OTF_Writer_writeEnterSnapshot(w, snapshotTime, base, 1, p, 0);
    }
    OTF_KeyValueList_close(list);
    for (const std::uint32_t thread : { 5u, 6u }) {
        OTF_Writer_writeEnter(w, 1100, 2, thread, 0);
        OTF_Writer_writeLeave(w, 1200, 2, thread, 0);
    }
    return { ranks * 8 + 2 * 2, ranks / 2, ranks * 2, ranks * 2 };
}

// What one worker's stores hold, one line per record, with location ids
// (the same on every worker).
struct StoreReport {
    std::vector<std::string> states;
    std::vector<std::string> messages;
    std::vector<std::string> collectives;
    std::vector<std::string> counters;
    std::vector<std::string> io;
    std::uint64_t counterSamples = 0;

    template <typename Self, typename Fields> static void fields(Self& self, Fields& f)
    {
        f(self.states)(self.messages)(self.collectives)(self.counters)(self.io)(self.counterSamples);
    }
    ORVANE_ARRAY_HOOKS

    void append(StoreReport other)
    {
        const auto add = [](std::vector<std::string>& to, std::vector<std::string>& from) {
            to.insert(to.end(), from.begin(), from.end());
        };
        add(states, other.states);
        add(messages, other.messages);
        add(collectives, other.collectives);
        add(counters, other.counters);
        add(io, other.io);
        counterSamples += other.counterSamples;
    }
    void sort()
    {
        for (auto* lines : { &states, &messages, &collectives, &counters, &io })
            std::sort(lines->begin(), lines->end());
    }
};

inline StoreReport report(Worker::Session& session)
{
    StoreReport result;
    for (const std::int32_t id : session.locationTable().ids()) {
        const auto* location = session.stackDatabase().stackLocation(id);
        if (!location)
            continue;
        const std::string name = storedstates::locationName(session, id);
        std::size_t index = 0;
        for (const auto& event : location->events()) {
            // Numbered among all stored events, the store's own frame too.
            const std::string number = " #" + std::to_string(index++) + " ";
            if (const std::optional<std::string> text = storedstates::eventText(session.definitions(), event))
                result.states.push_back(name + number + *text);
        }
    }
    result.messages = otf2storelines::messageLines(session);
    for (const auto& [location, stored] : session.collectiveOperations().locations()) {
        for (const CollectiveOperationStore::Operation& operation : stored.operations) {
            const auto& d = stored.descriptors.at(operation.descriptor);
            std::ostringstream line;
            line << "at " << location << " comm " << d.communicator << " seq " << operation.sequence << " "
                 << operation.startTime << "-" << operation.endTime << " type " << d.type << " root " << d.root
                 << " sent " << d.bytesSent << " received " << d.bytesReceived;
            result.collectives.push_back(line.str());
        }
    }
    for (const auto& [location, group] : session.ioEvents().groups()) {
        for (const auto& [paradigm, list] : group.lists) {
            for (const IoEventStore::IoEventRecord& record : list) {
                std::ostringstream line;
                line << "io at " << location << " handle " << record.handle << " " << record.start << "-" << record.end
                     << " op " << record.operation << " flags " << record.flags << " bytes " << record.bytes;
                result.io.push_back(line.str());
            }
        }
    }
    if (const UniFmt* format = session.traceFormat()) {
        result.counterSamples = format->counterStore().sampleCount();
        for (const auto& [id, counter] : format->counterStore().counters()) {
            for (const auto& [location, series] : counter.series) {
                for (const auto& point : series) {
                    std::ostringstream line;
                    line << counter.name << " at " << location << " " << point.time << "=" << point.value;
                    result.counters.push_back(line.str());
                }
            }
        }
    }
    return result;
}

} // namespace otf1test
