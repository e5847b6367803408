#pragma once

// The reading state behind one OtfFormat: the OTF library's objects, the
// definitions kept for the location set-up and the event handlers, and the
// tables in which the halves of split records wait for their partners.
// Never shared between workers.

#include "formats/Otf1Format.h"

#include "worker/store/UniFmtTypes.h"

#include <cstdint>
#include <deque>
#include <exception>
#include <functional>
#include <map>
#include <queue>
#include <set>
#include <string>
#include <tuple>
#include <unordered_map>
#include <vector>

#include <limits>

namespace Otf1 {

// Beyond 2^53 ticks a double no longer holds every tick.
inline constexpr std::uint64_t preciseTickLimit = 9007199254740992ull;

// OTF ids are unsigned 32-bit; the store's are the same bits, signed.
inline std::int32_t id32(std::uint32_t id)
{
    return static_cast<std::int32_t>(id);
}

inline std::uint64_t saturatingAdd(std::uint64_t a, std::uint64_t b)
{
    return a > std::numeric_limits<std::uint64_t>::max() - b ? std::numeric_limits<std::uint64_t>::max() : a + b;
}

} // namespace Otf1

struct OtfFormat::ProcessRecord {
    std::set<std::int32_t> kinds { locationKind };
    std::string name;
    std::int32_t parent = 0;
    std::int32_t representative = -1;
};

struct OtfFormat::GroupRecord {
    std::int32_t id = 0;
    std::string name;
    bool used = false;
    std::vector<std::int32_t> processes;
    std::vector<std::int32_t> groups;
    std::set<std::int32_t> kinds;
};

struct OtfFormat::KeyDefinition {
    std::string name;
    std::string description;
    std::int32_t valueType = -1;
    bool valid = false;
};

struct OtfFormat::PendingCollective {
    std::uint64_t beginTime = 0;
    std::uint32_t operation = 0;
    std::uint64_t matchingId = 0;
    std::uint32_t communicator = 0;
    std::uint32_t root = 0;
    std::uint32_t sent = 0;
    std::uint32_t received = 0;
    std::uint64_t duration = 0;
    bool ended = false;
    std::uint32_t source = 0;
};

struct OtfFormat::PendingFileOperation {
    std::uint64_t beginTime = 0;
    std::int32_t process = 0;
    std::uint32_t source = 0;
};

struct OtfFormat::ReaderState {
    using Key3 = std::tuple<std::int32_t, std::int32_t, std::int32_t>;

    explicit ReaderState(OtfFormat* format)
        : m_format(format)
    {
    }
    ~ReaderState();
    ReaderState(const ReaderState&) = delete;
    ReaderState& operator=(const ReaderState&) = delete;

    // Keeps the first exception a handler caught; the library call that ran
    // the handler rethrows it once it has returned.
    void keepException(std::exception_ptr error);
    void rethrowPendingException();

    OtfFormat* m_format;
    OTF_FileManager* m_fileManager = nullptr;
    OTF_Reader* m_reader = nullptr;
    OTF_HandlerArray* m_handlers = nullptr;
    std::string m_nameStub;
    std::exception_ptr m_pendingException;

    // Definitions.
    bool m_timerResolutionSeen = false;
    std::unordered_map<std::int32_t, ProcessRecord> m_processes;
    std::unordered_map<std::int32_t, GroupRecord> m_groups;
    std::unordered_map<std::int32_t, std::int32_t> m_counterValueTypes;
    std::unordered_map<std::int32_t, std::string> m_fileGroupNames;
    std::set<std::int32_t> m_functions;
    bool m_syncPointsOnly = false;
    std::priority_queue<std::uint64_t, std::deque<std::uint64_t>, std::greater<>> m_samplePoints;
    std::uint64_t m_snapshotTime = 0;
    std::unordered_map<std::uint32_t, KeyDefinition> m_keys;
    std::uint32_t m_receivedTimeKey = 0;
    std::uint32_t m_receivedSourceKey = 0;
    std::unordered_map<std::int32_t, std::set<std::int32_t>> m_attributeLists;
    std::vector<char> m_sharedDefinitions;
    bool m_sharedDefinitionsCompressed = false;
    bool m_hasLocationsToRead = false;
    std::uint64_t m_timeOffset = 0;
    std::vector<std::int32_t> m_excludedLocations;
    // The store locations of the trace (processes and groups that are
    // locations), the same on every worker: events naming anything else are
    // dropped.
    std::set<std::int32_t> m_locations;

    // Events.
    std::unordered_map<std::uint32_t, std::deque<PendingCollective>> m_pendingCollectives;
    std::map<Key3, PendingFileOperation> m_pendingFileOperations;
    std::map<Key3, std::vector<UniFmtTypes::MessageData>> m_pendingTransfers;
    // Per location, one flag per open enter: whether it reached the store,
    // so that the leave of a dropped enter is dropped too.
    std::unordered_map<std::int32_t, std::vector<bool>> m_openCalls;

    // Thumbnails: one histogram per column.
    std::vector<std::unordered_map<std::int32_t, double>> m_thumbnailColumns;
};

template <typename Body> int OtfFormat::guarded(void* userData, Body&& body)
{
    auto* format = static_cast<OtfFormat*>(userData);
    ReaderState& state = *format->m_state;
    // After a failure the rest of the call's records are skipped.
    if (state.m_pendingException)
        return OTF_RETURN_ABORT;
    try {
        body(*format, state);
    } catch (...) {
        state.keepException(std::current_exception());
        return OTF_RETURN_ABORT;
    }
    return OTF_RETURN_OK;
}
