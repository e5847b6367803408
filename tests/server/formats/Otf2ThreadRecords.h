#pragma once

// Thread, thread-team and task records for fixture archives, written
// through OTF2's own writer API: forks and joins, team begins and ends,
// create/wait threads, task creation and switches, locks.

#include "support/Otf2ArchiveWriter.h"

#include <otf2/otf2.h>

#include <cstdint>
#include <utility>

namespace threadrecords {

using W = otf2test::Otf2ArchiveWriter;

inline constexpr OTF2_Paradigm openMp = OTF2_PARADIGM_OPENMP;

// The OpenMP (fork/join) and POSIX thread (create/wait) paradigms, and the
// regions of a thread fixture with ids from first on, in this order: main,
// OpenMP parallel, implicit barrier, task creation, task, pthread_create,
// pthread_join, work.
inline void defineThreadRegions(W& w, std::uint32_t first)
{
    using otf2test::Paradigm;
    using otf2test::RegionRole;
    w.paradigm(
        { .paradigm = Paradigm::OpenMp, .name = "OpenMP", .paradigmClass = otf2test::ParadigmClass::ThreadForkJoin });
    w.paradigm({ .paradigm = Paradigm::Pthread,
        .name = "Pthread",
        .paradigmClass = otf2test::ParadigmClass::ThreadCreateWait });
    w.region({ .id = first, .name = "main" });
    w.region({ .id = first + 1, .name = "!$omp parallel", .role = RegionRole::Parallel, .paradigm = Paradigm::OpenMp });
    w.region({ .id = first + 2,
        .name = "!$omp implicit barrier",
        .role = RegionRole::ImplicitBarrier,
        .paradigm = Paradigm::OpenMp });
    w.region({ .id = first + 3,
        .name = "!$omp create task",
        .role = static_cast<RegionRole>(OTF2_REGION_ROLE_TASK_CREATE),
        .paradigm = Paradigm::OpenMp });
    w.region({ .id = first + 4, .name = "!$omp task", .role = RegionRole::Task, .paradigm = Paradigm::OpenMp });
    w.region(
        { .id = first + 5, .name = "pthread_create", .role = RegionRole::ThreadCreate, .paradigm = Paradigm::Pthread });
    w.region(
        { .id = first + 6, .name = "pthread_join", .role = RegionRole::ThreadWait, .paradigm = Paradigm::Pthread });
    w.region({ .id = first + 7, .name = "work" });
}

inline void threadFork(W& w, std::uint64_t location, std::uint64_t time, OTF2_Paradigm model = openMp)
{
    w.rawEvent(location, time, [model](OTF2_EvtWriter* writer, OTF2_AttributeList* a, OTF2_TimeStamp t) {
        return OTF2_EvtWriter_ThreadFork(writer, a, t, model, 4);
    });
}

inline void threadJoin(W& w, std::uint64_t location, std::uint64_t time, OTF2_Paradigm model = openMp)
{
    w.rawEvent(location, time, [model](OTF2_EvtWriter* writer, OTF2_AttributeList* a, OTF2_TimeStamp t) {
        return OTF2_EvtWriter_ThreadJoin(writer, a, t, model);
    });
}

inline void teamBegin(
    W& w, std::uint64_t location, std::uint64_t time, std::uint32_t team, otf2test::EventAttributes attributes = {})
{
    w.rawEvent(
        location, time,
        [team](OTF2_EvtWriter* writer, OTF2_AttributeList* a, OTF2_TimeStamp t) {
            return OTF2_EvtWriter_ThreadTeamBegin(writer, a, t, team);
        },
        std::move(attributes));
}

inline void teamEnd(W& w, std::uint64_t location, std::uint64_t time, std::uint32_t team)
{
    w.rawEvent(location, time, [team](OTF2_EvtWriter* writer, OTF2_AttributeList* a, OTF2_TimeStamp t) {
        return OTF2_EvtWriter_ThreadTeamEnd(writer, a, t, team);
    });
}

using ThreadRecordWriter
    = OTF2_ErrorCode (*)(OTF2_EvtWriter*, OTF2_AttributeList*, OTF2_TimeStamp, OTF2_CommRef, std::uint64_t);

inline void threadRecord(W& w, ThreadRecordWriter record, std::uint64_t location, std::uint64_t time,
    std::uint32_t contingent, std::uint64_t sequence, otf2test::EventAttributes attributes = {})
{
    w.rawEvent(
        location, time,
        [=](OTF2_EvtWriter* writer, OTF2_AttributeList* a, OTF2_TimeStamp t) {
            return record(writer, a, t, contingent, sequence);
        },
        std::move(attributes));
}

inline void taskSwitch(W& w, std::uint64_t location, std::uint64_t time, std::uint32_t team, std::uint32_t thread,
    std::uint32_t generation)
{
    w.rawEvent(location, time, [=](OTF2_EvtWriter* writer, OTF2_AttributeList* a, OTF2_TimeStamp t) {
        return OTF2_EvtWriter_ThreadTaskSwitch(writer, a, t, team, thread, generation);
    });
}

inline void taskCreate(W& w, std::uint64_t location, std::uint64_t time, std::uint32_t team, std::uint32_t thread,
    std::uint32_t generation)
{
    w.rawEvent(location, time, [=](OTF2_EvtWriter* writer, OTF2_AttributeList* a, OTF2_TimeStamp t) {
        return OTF2_EvtWriter_ThreadTaskCreate(writer, a, t, team, thread, generation);
    });
}

// The library marks its writers of the OpenMP task records deprecated;
// archives of older measurement systems still carry them.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wdeprecated-declarations"
inline void ompTaskSwitch(W& w, std::uint64_t location, std::uint64_t time, std::uint64_t task)
{
    w.rawEvent(location, time, [=](OTF2_EvtWriter* writer, OTF2_AttributeList* a, OTF2_TimeStamp t) {
        return OTF2_EvtWriter_OmpTaskSwitch(writer, a, t, task);
    });
}

inline void ompTaskCreate(W& w, std::uint64_t location, std::uint64_t time, std::uint64_t task)
{
    w.rawEvent(location, time, [=](OTF2_EvtWriter* writer, OTF2_AttributeList* a, OTF2_TimeStamp t) {
        return OTF2_EvtWriter_OmpTaskCreate(writer, a, t, task);
    });
}
#pragma GCC diagnostic pop

inline void lockPair(W& w, std::uint64_t location, std::uint64_t acquire, std::uint64_t release, std::uint32_t lock)
{
    w.rawEvent(location, acquire, [=](OTF2_EvtWriter* writer, OTF2_AttributeList* a, OTF2_TimeStamp t) {
        return OTF2_EvtWriter_ThreadAcquireLock(writer, a, t, openMp, lock, 0);
    });
    w.rawEvent(location, release, [=](OTF2_EvtWriter* writer, OTF2_AttributeList* a, OTF2_TimeStamp t) {
        return OTF2_EvtWriter_ThreadReleaseLock(writer, a, t, openMp, lock, 0);
    });
}

} // namespace threadrecords
