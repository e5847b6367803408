// Writes an MPI-style OTF2 archive of a chosen size for the load benchmarks:
// PROCESSES processes of one thread each, about EVENTS events in all. Every
// process runs the same loop of compute calls with a metric sample, a ring
// exchange (blocking send to the right, receive from the left), an
// allreduce over all processes and, every fourth round, a write to its own
// file; so messages, collectives, I/O and metrics all match up.
//
//   Otf2TraceGenerator PROCESSES EVENTS DIRECTORY
//
// The anchor file is DIRECTORY/trace.otf2.

#include <otf2/otf2.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <stdexcept>
#include <string>
#include <vector>

namespace {

void check(OTF2_ErrorCode code, const char* what)
{
    if (code != OTF2_SUCCESS)
        throw std::runtime_error(std::string(what) + ": " + OTF2_Error_GetName(code));
}

OTF2_FlushType preFlush(void*, OTF2_FileType, OTF2_LocationRef, void*, bool)
{
    return OTF2_FLUSH;
}

// No post-flush callback: the library would add buffer-flush events.
const OTF2_FlushCallbacks flushCallbacks = { preFlush, nullptr };

// Chunk sizes as measurement systems commonly choose them.
constexpr std::uint64_t eventChunkSize = 1024 * 1024;
constexpr std::uint64_t definitionChunkSize = 4 * 1024 * 1024;

enum Region : OTF2_RegionRef {
    regionMain,
    regionCompute,
    regionSend,
    regionRecv,
    regionAllreduce,
    regionWrite,
    regionOpen,
    regionClose,
    regionCount
};

enum StringId : OTF2_StringRef {
    stringEmpty,
    stringMachine,
    stringNode,
    stringWorld,
    stringMpi,
    stringPosix,
    stringInstructions,
    stringRegionNames,
    // One process name, thread name and file name per process follow.
    stringFirstPerProcess = stringRegionNames + regionCount
};

const char* const regionNames[regionCount]
    = { "main", "compute", "MPI_Send", "MPI_Recv", "MPI_Allreduce", "write", "open", "close" };

constexpr OTF2_GroupRef groupMpiLocations = 0;
constexpr OTF2_GroupRef groupWorld = 1;
constexpr OTF2_CommRef commWorld = 0;
constexpr OTF2_MetricMemberRef memberInstructions = 0;
constexpr OTF2_MetricRef metricClass = 0;
constexpr OTF2_IoParadigmRef ioPosix = 0;
constexpr std::uint32_t eventsPerRound = 17;
constexpr std::uint64_t ticksPerRound = 100;

// Events of one process, written as it goes.
class ProcessWriter {
public:
    ProcessWriter(OTF2_EvtWriter* writer, std::uint32_t rank, std::uint32_t processes)
        : m_writer(writer)
        , m_rank(rank)
        , m_processes(processes)
    {
    }

    void write(std::uint64_t rounds)
    {
        std::uint64_t t = 1;
        check(OTF2_EvtWriter_Enter(m_writer, nullptr, t++, regionMain), "enter");
        check(OTF2_EvtWriter_Enter(m_writer, nullptr, t++, regionOpen), "enter");
        check(OTF2_EvtWriter_IoCreateHandle(m_writer, nullptr, t++, m_rank, OTF2_IO_ACCESS_MODE_WRITE_ONLY,
                  OTF2_IO_CREATION_FLAG_CREATE, OTF2_IO_STATUS_FLAG_NONE),
            "create handle");
        check(OTF2_EvtWriter_Leave(m_writer, nullptr, t++, regionOpen), "leave");
        for (std::uint64_t round = 0; round < rounds; ++round)
            writeRound(round, 10 + round * ticksPerRound);
        t = 10 + rounds * ticksPerRound;
        check(OTF2_EvtWriter_Enter(m_writer, nullptr, t++, regionClose), "enter");
        check(OTF2_EvtWriter_IoDestroyHandle(m_writer, nullptr, t++, m_rank), "destroy handle");
        check(OTF2_EvtWriter_Leave(m_writer, nullptr, t++, regionClose), "leave");
        check(OTF2_EvtWriter_Leave(m_writer, nullptr, t, regionMain), "leave");
    }

private:
    void writeRound(std::uint64_t round, std::uint64_t t)
    {
        const std::uint32_t right = (m_rank + 1) % m_processes;
        const std::uint32_t left = (m_rank + m_processes - 1) % m_processes;
        // Compute times vary by rank so that the merge has work to do.
        const std::uint64_t compute = 20 + (m_rank * 7 + round * 13) % 20;
        OTF2_Type type = OTF2_TYPE_UINT64;
        OTF2_MetricValue value;
        m_instructions += compute * 1000;
        value.unsigned_int = m_instructions;
        check(OTF2_EvtWriter_Enter(m_writer, nullptr, t, regionCompute), "enter");
        check(OTF2_EvtWriter_Metric(m_writer, nullptr, t, metricClass, 1, &type, &value), "metric");
        check(OTF2_EvtWriter_Leave(m_writer, nullptr, t + compute, regionCompute), "leave");
        std::uint64_t at = t + compute + 1;
        check(OTF2_EvtWriter_Enter(m_writer, nullptr, at, regionSend), "enter");
        check(OTF2_EvtWriter_MpiSend(m_writer, nullptr, at + 1, right, commWorld, 7, 1024), "send");
        check(OTF2_EvtWriter_Leave(m_writer, nullptr, at + 2, regionSend), "leave");
        // Every send of a round is done by t + 42: the receive comes after.
        check(OTF2_EvtWriter_Enter(m_writer, nullptr, at + 3, regionRecv), "enter");
        check(OTF2_EvtWriter_MpiRecv(m_writer, nullptr, t + 50, left, commWorld, 7, 1024), "recv");
        check(OTF2_EvtWriter_Leave(m_writer, nullptr, t + 51, regionRecv), "leave");
        at = t + 60;
        check(OTF2_EvtWriter_Enter(m_writer, nullptr, at, regionAllreduce), "enter");
        check(OTF2_EvtWriter_MpiCollectiveBegin(m_writer, nullptr, at + 1), "collective begin");
        check(OTF2_EvtWriter_MpiCollectiveEnd(
                  m_writer, nullptr, at + 10, OTF2_COLLECTIVE_OP_ALLREDUCE, commWorld, OTF2_UNDEFINED_UINT32, 8, 8),
            "collective end");
        check(OTF2_EvtWriter_Leave(m_writer, nullptr, at + 11, regionAllreduce), "leave");
        at = t + 80;
        // Every fourth round a write; the other rounds a second compute
        // call, so that each round has the same number of events.
        if (round % 4 == 3) {
            check(OTF2_EvtWriter_Enter(m_writer, nullptr, at, regionWrite), "enter");
            check(OTF2_EvtWriter_IoOperationBegin(m_writer, nullptr, at + 1, m_rank, OTF2_IO_OPERATION_MODE_WRITE,
                      OTF2_IO_OPERATION_FLAG_NONE, 4096, round),
                "io begin");
            check(OTF2_EvtWriter_IoOperationComplete(m_writer, nullptr, at + 5, m_rank, 4096, round), "io complete");
            check(OTF2_EvtWriter_Leave(m_writer, nullptr, at + 6, regionWrite), "leave");
        } else {
            check(OTF2_EvtWriter_Enter(m_writer, nullptr, at, regionCompute), "enter");
            m_instructions += 5000;
            value.unsigned_int = m_instructions;
            check(OTF2_EvtWriter_Metric(m_writer, nullptr, at + 1, metricClass, 1, &type, &value), "metric");
            check(OTF2_EvtWriter_Metric(m_writer, nullptr, at + 5, metricClass, 1, &type, &value), "metric");
            check(OTF2_EvtWriter_Leave(m_writer, nullptr, at + 6, regionCompute), "leave");
        }
    }

    OTF2_EvtWriter* m_writer;
    std::uint32_t m_rank;
    std::uint32_t m_processes;
    std::uint64_t m_instructions = 0;
};

void writeDefinitions(OTF2_GlobalDefWriter* w, std::uint32_t processes, const std::vector<std::uint64_t>& counts,
    std::uint64_t traceLength)
{
    check(OTF2_GlobalDefWriter_WriteClockProperties(w, 1000000000, 0, traceLength, OTF2_UNDEFINED_TIMESTAMP), "clock");
    const char* const fixed[] = { "", "machine", "node", "MPI_COMM_WORLD", "MPI", "POSIX I/O", "instructions" };
    for (OTF2_StringRef id = 0; id < stringRegionNames; ++id)
        check(OTF2_GlobalDefWriter_WriteString(w, id, fixed[id]), "string");
    for (OTF2_StringRef r = 0; r < regionCount; ++r)
        check(OTF2_GlobalDefWriter_WriteString(w, stringRegionNames + r, regionNames[r]), "string");
    for (std::uint32_t p = 0; p < processes; ++p) {
        const OTF2_StringRef base = stringFirstPerProcess + 3 * p;
        check(OTF2_GlobalDefWriter_WriteString(w, base, ("MPI Rank " + std::to_string(p)).c_str()), "string");
        check(OTF2_GlobalDefWriter_WriteString(w, base + 1, ("Master thread " + std::to_string(p)).c_str()), "string");
        check(OTF2_GlobalDefWriter_WriteString(w, base + 2, ("out." + std::to_string(p)).c_str()), "string");
    }
    check(OTF2_GlobalDefWriter_WriteParadigm(w, OTF2_PARADIGM_MPI, stringMpi, OTF2_PARADIGM_CLASS_PROCESS), "paradigm");
    check(OTF2_GlobalDefWriter_WriteIoParadigm(w, ioPosix, stringPosix, stringPosix, OTF2_IO_PARADIGM_CLASS_SERIAL,
              OTF2_IO_PARADIGM_FLAG_OS, 0, nullptr, nullptr, nullptr),
        "io paradigm");
    check(OTF2_GlobalDefWriter_WriteSystemTreeNode(w, 0, stringMachine, stringMachine, OTF2_UNDEFINED_SYSTEM_TREE_NODE),
        "system tree");
    check(OTF2_GlobalDefWriter_WriteSystemTreeNode(w, 1, stringNode, stringNode, 0), "system tree");
    for (std::uint32_t p = 0; p < processes; ++p)
        check(OTF2_GlobalDefWriter_WriteLocationGroup(w, p, stringFirstPerProcess + 3 * p,
                  OTF2_LOCATION_GROUP_TYPE_PROCESS, 1, OTF2_UNDEFINED_LOCATION_GROUP),
            "location group");
    for (std::uint32_t p = 0; p < processes; ++p)
        check(OTF2_GlobalDefWriter_WriteLocation(
                  w, p, stringFirstPerProcess + 3 * p + 1, OTF2_LOCATION_TYPE_CPU_THREAD, counts[p], p),
            "location");
    for (OTF2_RegionRef r = 0; r < regionCount; ++r) {
        const bool mpi = r == regionSend || r == regionRecv || r == regionAllreduce;
        const bool io = r == regionWrite || r == regionOpen || r == regionClose;
        const OTF2_RegionRole role = r == regionAllreduce ? OTF2_REGION_ROLE_COLL_ALL2ALL
            : mpi                                         ? OTF2_REGION_ROLE_POINT2POINT
            : io                                          ? OTF2_REGION_ROLE_FILE_IO
                                                          : OTF2_REGION_ROLE_FUNCTION;
        const OTF2_Paradigm paradigm = mpi ? OTF2_PARADIGM_MPI : io ? OTF2_PARADIGM_NONE : OTF2_PARADIGM_COMPILER;
        check(OTF2_GlobalDefWriter_WriteRegion(w, r, stringRegionNames + r, stringRegionNames + r, stringEmpty, role,
                  paradigm, OTF2_REGION_FLAG_NONE, stringEmpty, 0, 0),
            "region");
    }
    std::vector<std::uint64_t> members(processes);
    for (std::uint32_t p = 0; p < processes; ++p)
        members[p] = p;
    check(OTF2_GlobalDefWriter_WriteGroup(w, groupMpiLocations, stringEmpty, OTF2_GROUP_TYPE_COMM_LOCATIONS,
              OTF2_PARADIGM_MPI, OTF2_GROUP_FLAG_NONE, processes, members.data()),
        "group");
    check(OTF2_GlobalDefWriter_WriteGroup(w, groupWorld, stringEmpty, OTF2_GROUP_TYPE_COMM_GROUP, OTF2_PARADIGM_MPI,
              OTF2_GROUP_FLAG_NONE, processes, members.data()),
        "group");
    check(
        OTF2_GlobalDefWriter_WriteComm(w, commWorld, stringWorld, groupWorld, OTF2_UNDEFINED_COMM, OTF2_COMM_FLAG_NONE),
        "comm");
    check(
        OTF2_GlobalDefWriter_WriteMetricMember(w, memberInstructions, stringInstructions, stringInstructions,
            OTF2_METRIC_TYPE_PAPI, OTF2_METRIC_ACCUMULATED_START, OTF2_TYPE_UINT64, OTF2_BASE_DECIMAL, 0, stringEmpty),
        "metric member");
    const OTF2_MetricMemberRef classMembers[] = { memberInstructions };
    check(OTF2_GlobalDefWriter_WriteMetricClass(
              w, metricClass, 1, classMembers, OTF2_METRIC_SYNCHRONOUS_STRICT, OTF2_RECORDER_KIND_CPU),
        "metric class");
    for (std::uint32_t p = 0; p < processes; ++p) {
        const OTF2_StringRef name = stringFirstPerProcess + 3 * p + 2;
        check(OTF2_GlobalDefWriter_WriteIoRegularFile(w, p, name, 1), "io file");
        check(OTF2_GlobalDefWriter_WriteIoHandle(
                  w, p, name, p, ioPosix, OTF2_IO_HANDLE_FLAG_NONE, OTF2_UNDEFINED_COMM, OTF2_UNDEFINED_IO_HANDLE),
            "io handle");
    }
}

void generate(std::uint32_t processes, std::uint64_t events, const std::filesystem::path& directory)
{
    std::filesystem::create_directories(directory);
    OTF2_Archive* archive = OTF2_Archive_Open(directory.c_str(), "trace", OTF2_FILEMODE_WRITE, eventChunkSize,
        definitionChunkSize, OTF2_SUBSTRATE_POSIX, OTF2_COMPRESSION_NONE);
    if (!archive)
        throw std::runtime_error("cannot create an archive in " + directory.string());
    check(OTF2_Archive_SetFlushCallbacks(archive, &flushCallbacks, nullptr), "flush callbacks");
    check(OTF2_Archive_SetSerialCollectiveCallbacks(archive), "collective callbacks");
    check(OTF2_Archive_SetCreator(archive, "Otf2TraceGenerator"), "creator");

    const std::uint64_t perProcess = events / processes;
    const std::uint64_t rounds = perProcess > 8 ? (perProcess - 8) / eventsPerRound : 0;
    std::vector<std::uint64_t> counts(processes);
    check(OTF2_Archive_OpenEvtFiles(archive), "open event files");
    for (std::uint32_t p = 0; p < processes; ++p) {
        OTF2_EvtWriter* writer = OTF2_Archive_GetEvtWriter(archive, p);
        if (!writer)
            throw std::runtime_error("no event writer");
        ProcessWriter(writer, p, processes).write(rounds);
        check(OTF2_EvtWriter_GetNumberOfEvents(writer, &counts[p]), "event count");
        check(OTF2_Archive_CloseEvtWriter(archive, writer), "close event writer");
    }
    check(OTF2_Archive_CloseEvtFiles(archive), "close event files");
    // Empty local definitions, as measurement systems write them.
    check(OTF2_Archive_OpenDefFiles(archive), "open definition files");
    for (std::uint32_t p = 0; p < processes; ++p) {
        OTF2_DefWriter* writer = OTF2_Archive_GetDefWriter(archive, p);
        if (!writer)
            throw std::runtime_error("no definition writer");
        check(OTF2_Archive_CloseDefWriter(archive, writer), "close definition writer");
    }
    check(OTF2_Archive_CloseDefFiles(archive), "close definition files");
    OTF2_GlobalDefWriter* definitions = OTF2_Archive_GetGlobalDefWriter(archive);
    if (!definitions)
        throw std::runtime_error("no global definition writer");
    writeDefinitions(definitions, processes, counts, 20 + rounds * ticksPerRound);
    check(OTF2_Archive_CloseGlobalDefWriter(archive, definitions), "close global definitions");
    check(OTF2_Archive_Close(archive), "close archive");

    std::uint64_t total = 0;
    for (const std::uint64_t count : counts)
        total += count;
    std::printf("%s: %u processes, %llu events\n", (directory / "trace.otf2").c_str(), processes,
        static_cast<unsigned long long>(total));
}

} // namespace

int main(int argc, char** argv)
{
    if (argc != 4) {
        std::fprintf(stderr, "usage: %s PROCESSES EVENTS DIRECTORY\n", argv[0]);
        return 2;
    }
    const auto processes = static_cast<std::uint32_t>(std::strtoul(argv[1], nullptr, 10));
    const std::uint64_t events = std::strtoull(argv[2], nullptr, 10);
    if (processes == 0) {
        std::fprintf(stderr, "at least one process\n");
        return 2;
    }
    try {
        generate(processes, events, argv[3]);
    } catch (const std::exception& e) {
        std::fprintf(stderr, "%s\n", e.what());
        return 1;
    }
    return 0;
}
