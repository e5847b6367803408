#pragma once

// The file I/O fixture of the reader's I/O tests: four MPI processes doing
// the same I/O on each rank, and the ids the reader gives what they use.

#include "server/formats/Otf2RmaIoTestSupport.h"
#include "support/Otf2ArchiveWriter.h"

#include <otf2/otf2.h>

#include <cstddef>
#include <cstdint>
#include <string>

namespace iofixture {

using otf2test::GroupType;
using otf2test::RegionRole;
using rmaiotest::event;
using rmaiotest::Otf2ArchiveWriter;

// Handles: 0 a POSIX handle of file 0, 1 a handle of file 1 scoped by
// MPI_COMM_WORLD, 2 stands for every POSIX handle, 3 a duplicate of 0.
inline constexpr std::uint32_t posixHandle = 0;
inline constexpr std::uint32_t collectiveHandle = 1;
inline constexpr std::uint32_t proxyHandle = 2;
inline constexpr std::uint32_t duplicateHandle = 3;
inline constexpr std::uint32_t metadataRegion = 5;
inline constexpr std::uint32_t computeRegion = 6;
// Operation kinds and flags as the reader defines them.
inline constexpr int openKind = 0, closeKind = 1, duplicateKind = 2, seekKind = 3, deleteKind = 4;
inline constexpr int changeFlagsKind = 5, lockKind = 6, unlockKind = 7, trylockKind = 8;
inline constexpr int readKind = 9, writeKind = 10, flushKind = 11;
constexpr std::uint32_t bit(int flag)
{
    return std::uint32_t { 1 } << flag;
}
inline constexpr int collectiveFlag = 1, appendFlag = 3, nonBlockingStatusFlag = 4, syncFlag = 6;
inline constexpr int createFlag = 11, truncateFlag = 12, readOnlyFlag = 22, readWriteFlag = 24, sharedLockFlag = 27;
// The handle the reader gives deletes of POSIX file 1: above the four
// handles, after the block of the two files.
inline constexpr std::uint32_t deleteHandle = 4 + 2 + 1;

// The four MPI processes with two I/O paradigms, two files, four handles
// and an I/O metadata region.
inline Otf2ArchiveWriter ioBaseArchive()
{
    Otf2ArchiveWriter w = rmaiotest::mpiProcessesArchive();
    w.region(
        { .id = metadataRegion, .name = "open", .role = static_cast<RegionRole>(OTF2_REGION_ROLE_FILE_IO_METADATA) });
    w.region({ .id = computeRegion, .name = "compute" });
    rmaiotest::ioParadigm(w, 0, "POSIX I/O");
    rmaiotest::ioParadigm(w, 1, "ISO C I/O");
    rmaiotest::ioFile(w, 0, "/data/a.txt");
    rmaiotest::ioFile(w, 1, "/data/b.txt");
    rmaiotest::ioHandle(w, posixHandle, "fd", 0, 0);
    rmaiotest::ioHandle(w, collectiveHandle, "shared", 1, 1, OTF2_IO_HANDLE_FLAG_NONE, 0);
    rmaiotest::ioHandle(w, proxyHandle, "all POSIX", OTF2_UNDEFINED_IO_FILE, 0, OTF2_IO_HANDLE_FLAG_ALL_PROXY);
    rmaiotest::ioHandle(w, duplicateHandle, "fd copy", 0, 0);
    return w;
}

inline void begin(Otf2ArchiveWriter& w, std::uint64_t location, std::uint64_t time, std::uint32_t handle,
    OTF2_IoOperationMode mode, std::uint64_t bytes, std::uint64_t matchingId,
    OTF2_IoOperationFlag flags = OTF2_IO_OPERATION_FLAG_NONE)
{
    event(w, location, time, OTF2_EvtWriter_IoOperationBegin, handle, mode, flags, bytes, matchingId);
}
inline void complete(Otf2ArchiveWriter& w, std::uint64_t location, std::uint64_t time, std::uint32_t handle,
    std::uint64_t bytes, std::uint64_t matchingId)
{
    event(w, location, time, OTF2_EvtWriter_IoOperationComplete, handle, bytes, matchingId);
}
inline void cancel(
    Otf2ArchiveWriter& w, std::uint64_t location, std::uint64_t time, std::uint32_t handle, std::uint64_t matchingId)
{
    event(w, location, time, OTF2_EvtWriter_IoOperationCancelled, handle, matchingId);
}
inline void lock(Otf2ArchiveWriter& w, std::uint64_t location, std::uint64_t time, std::uint32_t handle,
    OTF2_LockType type = OTF2_LOCK_EXCLUSIVE)
{
    event(w, location, time, OTF2_EvtWriter_IoAcquireLock, handle, type);
}
inline void deleteFile(
    Otf2ArchiveWriter& w, std::uint64_t location, std::uint64_t time, OTF2_IoParadigmRef paradigm, std::uint32_t file)
{
    event(w, location, time, OTF2_EvtWriter_IoDeleteFile, paradigm, file);
}

inline constexpr std::size_t eventsPerRank = 10;
inline constexpr std::size_t extraEvents = 4;
inline constexpr std::size_t fixtureEvents = 4 * eventsPerRank + extraEvents;

// The count above is what this writes; thread 1 of process 0 leaves one
// read without completion.
inline Otf2ArchiveWriter ioArchive()
{
    Otf2ArchiveWriter w = ioBaseArchive();
    for (const std::uint64_t l : { 0u, 2u, 4u, 6u }) {
        // Open inside the metadata function: from its enter at 10 to 12.
        w.enter(l, 10, metadataRegion);
        event(w, l, 12, OTF2_EvtWriter_IoCreateHandle, posixHandle,
            OTF2_IoAccessMode { OTF2_IO_ACCESS_MODE_READ_WRITE },
            OTF2_IoCreationFlag { OTF2_IO_CREATION_FLAG_CREATE | OTF2_IO_CREATION_FLAG_TRUNCATE },
            OTF2_IoStatusFlag { OTF2_IO_STATUS_FLAG_APPEND });
        w.leave(l, 13, metadataRegion);
        begin(w, l, 20, posixHandle, OTF2_IO_OPERATION_MODE_WRITE, 100, 1);
        complete(w, l, 25, posixHandle, 100, 1);
        // Cancelled: nothing stored.
        begin(w, l, 26, posixHandle, OTF2_IO_OPERATION_MODE_READ, 50, 2, OTF2_IO_OPERATION_FLAG_NON_BLOCKING);
        cancel(w, l, 27, posixHandle, 2);
        // A seek inside another function is a point.
        w.enter(l, 28, computeRegion);
        event(w, l, 29, OTF2_EvtWriter_IoSeek, posixHandle, std::int64_t { 0 },
            OTF2_IoSeekOption { OTF2_IO_SEEK_FROM_END }, std::uint64_t { 4096 });
        w.leave(l, 30, computeRegion);
        lock(w, l, 31, posixHandle, OTF2_LOCK_SHARED);
        event(w, l, 32, OTF2_EvtWriter_IoReleaseLock, posixHandle, OTF2_LockType { OTF2_LOCK_EXCLUSIVE });
        event(w, l, 33, OTF2_EvtWriter_IoDestroyHandle, posixHandle);
        event(w, l, 34, OTF2_EvtWriter_IoCreateHandle, collectiveHandle,
            OTF2_IoAccessMode { OTF2_IO_ACCESS_MODE_READ_ONLY }, OTF2_IoCreationFlag { OTF2_IO_CREATION_FLAG_NONE },
            OTF2_IoStatusFlag { OTF2_IO_STATUS_FLAG_NONE });
        // The flush on the proxy handle ends the pending read of its paradigm.
        begin(w, l, 35, posixHandle, OTF2_IO_OPERATION_MODE_READ, 10, 3);
        begin(w, l, 36, proxyHandle, OTF2_IO_OPERATION_MODE_FLUSH, 0, 4);
        complete(w, l, 37, proxyHandle, 0, 4);
        deleteFile(w, l, 38, 0, 1);
    }
    // The four extra events, all on location 0.
    event(w, 0, 40, OTF2_EvtWriter_IoDuplicateHandle, posixHandle, duplicateHandle,
        OTF2_IoStatusFlag { OTF2_IO_STATUS_FLAG_SYNC });
    event(w, 0, 41, OTF2_EvtWriter_IoChangeStatusFlags, collectiveHandle,
        OTF2_IoStatusFlag { OTF2_IO_STATUS_FLAG_NON_BLOCKING });
    event(w, 0, 42, OTF2_EvtWriter_IoTryLock, posixHandle, OTF2_LockType { OTF2_LOCK_EXCLUSIVE });
    deleteFile(w, 0, 43, 0, 1);
    begin(w, 1, 10, posixHandle, OTF2_IO_OPERATION_MODE_READ, 5, 9);
    return w;
}

} // namespace iofixture
