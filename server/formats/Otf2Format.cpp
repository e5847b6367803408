#include "formats/Otf2Format.h"

#include "formats/Otf2AnchorCheck.h"
#include "formats/Otf2CallbackSets.h"
#include "formats/Otf2Data.h"
#include "formats/Otf2FunctionGroups.h"
#include "formats/TimeTicks.h"

#include "serialization/CtpError.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <limits>
#include <malloc.h>
#include <mutex>
#include <sstream>
#include <string_view>
#include <unordered_map>
#include <utility>

namespace {

// The library's own error reporting stays silent: every failure reaches us
// as a return code. The handler is process-wide, so it is installed once.
OTF2_ErrorCode silentErrorCallback(
    void*, const char*, uint64_t, const char*, OTF2_ErrorCode errorCode, const char*, va_list)
{
    return errorCode;
}

void installErrorCallback()
{
    static std::once_flag once;
    std::call_once(once, [] { OTF2_Error_RegisterCallback(silentErrorCallback, nullptr); });
}

using formats::toTicks;

// Gives the memory freed by a load (reader buffers, exchange and sorting
// buffers) back to the system. One trim at a time: concurrent calls race
// in the allocator's lazy set-up under AddressSanitizer.
void returnFreedMemory()
{
    static std::mutex trimMutex;
    std::lock_guard lock(trimMutex);
    malloc_trim(0);
}

// Events read between two hand-overs to the other workers and progress
// updates.
constexpr std::uint64_t eventsPerChunk = 10000;

std::uint64_t saturatingAdd(std::uint64_t a, std::uint64_t b)
{
    return a > std::numeric_limits<std::uint64_t>::max() - b ? std::numeric_limits<std::uint64_t>::max() : a + b;
}

} // namespace

Otf2Format::Otf2Format(std::string traceFileName, Worker::SessionInterface* session)
    : UniFmt(std::move(traceFileName), session)
{
    installErrorCallback();
    m_data = std::make_unique<Otf2Data>(this);
}

Otf2Format::~Otf2Format()
{
    if (m_data)
        Otf2Format::closeEventFiles();
    m_data.reset();
}

void Otf2Format::openFiles()
{
    Otf2Data& data = *m_data;
    if (data.m_reader)
        return;
    const std::string& anchor = traceFileName();
    // The library leaks its archive object when the anchor file is missing.
    std::error_code error;
    if (!std::filesystem::is_regular_file(anchor, error))
        throw Ctp::Error(Ctp::Error::TraceOpenFailed,
            "The anchor file " + anchor + " cannot be read: it is missing or not a regular file.");
    // Before the library sizes its arrays by the counts in the file.
    checkOtf2AnchorFile(anchor);
    data.m_reader = OTF2_Reader_Open(anchor.c_str());
    if (!data.m_reader)
        throw Ctp::Error(
            Ctp::Error::TraceOpenFailed, "The anchor file " + anchor + " cannot be read: the OTF2 library refused it.");
    // Some damaged headers stop the library's reading without an error and
    // leave the location count undefined.
    std::uint64_t locations = 0;
    if (OTF2_Reader_GetNumberOfLocations(data.m_reader, &locations) != OTF2_SUCCESS
        || locations > std::numeric_limits<std::uint32_t>::max()) {
        OTF2_Reader_Close(data.m_reader);
        data.m_reader = nullptr;
        throw Ctp::Error(
            Ctp::Error::TraceOpenFailed, "The anchor file " + anchor + " cannot be read: its header is damaged.");
    }
    OTF2_Reader_SetSerialCollectiveCallbacks(data.m_reader);
    OTF2_Boolean global = OTF2_TRUE;
    OTF2_Reader_SetHint(data.m_reader, OTF2_HINT_GLOBAL_READER, &global);
    session().setLoadStatus(1, 0.01);
}

void Otf2Format::closeEventFiles()
{
    Otf2Data& data = *m_data;
    if (data.m_globalEvtReader) {
        OTF2_Reader_CloseGlobalEvtReader(data.m_reader, data.m_globalEvtReader);
        data.m_globalEvtReader = nullptr;
    }
    for (Otf2Data::LocationS* location : data.locationList) {
        location->eventReader = nullptr;
        location->snapReader = nullptr;
    }
    if (data.m_hasLocalDefinitions) {
        OTF2_Reader_CloseDefFiles(data.m_reader);
        data.m_hasLocalDefinitions = false;
    }
    if (data.m_snapshotFilesOpen) {
        OTF2_Reader_CloseSnapFiles(data.m_reader);
        data.m_snapshotFilesOpen = false;
    }
    if (data.m_eventFilesOpen) {
        OTF2_Reader_CloseEvtFiles(data.m_reader);
        data.m_eventFilesOpen = false;
    }
    // The worker session closes the event files once the stores are
    // finished: the load's temporary memory is free by then.
    if (std::exchange(m_trimAfterLoad, false))
        returnFreedMemory();
}

void Otf2Format::setTimeInterval(double start, double end)
{
    Otf2Data& data = *m_data;
    data.hasTimeInterval = true;
    // Saturating: a stop near 2^64 must not wrap below the start.
    data.intervalStart = saturatingAdd(data.globalOffset, toTicks(start));
    data.intervalEnd = saturatingAdd(data.globalOffset, toTicks(end + 0.5));
}

void Otf2Format::excludeLocations(const std::vector<std::int32_t>& locations)
{
    for (const std::int32_t number : locations) {
        if (number < 0 || static_cast<std::size_t>(number) >= m_data->locationList.size())
            continue;
        if (ownsLocation(number))
            m_data->locationList[static_cast<std::size_t>(number)]->skipEvents = true;
    }
}

void Otf2Format::disableFunctionEvents()
{
    UniFmt::disableFunctionEvents();
    disableStateEventCallbacks(*m_data->m_callbacks);
}

void Otf2Format::disableMessageEvents()
{
    disableMessageEventCallbacks(*m_data->m_callbacks);
    UniFmt::disableMessageEvents();
}

void Otf2Format::disableIoEvents()
{
    disableIoEventCallbacks(*m_data->m_callbacks);
    UniFmt::disableIoEvents();
}

void Otf2Format::disableCollectiveEvents()
{
    disableCollectiveEventCallbacks(*m_data->m_callbacks);
    UniFmt::disableCollectiveEvents();
}

void Otf2Format::disableCounterEvents()
{
    disableMetricEventCallbacks(*m_data->m_callbacks);
    UniFmt::disableCounterEvents();
}

void Otf2Format::readArchiveFacts(std::uint8_t major, std::uint8_t minor, std::uint8_t bugfix)
{
    OTF2_Reader* reader = m_data->m_reader;
    if (major > 2)
        addTraceFeature(4);
    setVersion(major, minor, bugfix);
    char* text = nullptr;
    if (OTF2_Reader_GetCreator(reader, &text) == OTF2_SUCCESS && text && *text)
        setCreator(text);
    free(text);
    text = nullptr;
    if (OTF2_Reader_GetMachineName(reader, &text) == OTF2_SUCCESS && text && *text)
        addComment(std::string("Machine: ") + text);
    free(text);
    text = nullptr;
    if (OTF2_Reader_GetDescription(reader, &text) == OTF2_SUCCESS && text && *text)
        addComment(std::string("Description: ") + text);
    free(text);
    OTF2_FileSubstrate substrate = OTF2_SUBSTRATE_UNDEFINED;
    if (OTF2_Reader_GetFileSubstrate(reader, &substrate) == OTF2_SUCCESS) {
        if (substrate == OTF2_SUBSTRATE_POSIX)
            addComment("File Substrate: POSIX");
        else if (substrate == OTF2_SUBSTRATE_SION)
            addComment("File Substrate: SION");
        else if (substrate > OTF2_SUBSTRATE_NONE)
            addComment("File Substrate: UNKNOWN <" + std::to_string(substrate) + ">");
    }
    // The library marks its zlib constant deprecated; the value stays 2.
    constexpr OTF2_Compression compressionZlib = 2;
    OTF2_Compression compression = OTF2_COMPRESSION_UNDEFINED;
    if (OTF2_Reader_GetCompression(reader, &compression) == OTF2_SUCCESS) {
        if (compression == OTF2_COMPRESSION_NONE)
            addComment("Trace Compression: NONE");
        else if (compression == compressionZlib)
            addComment("Trace Compression: ZLIB");
        else if (compression > compressionZlib)
            addComment("Trace Compression: UNKNOWN <" + std::to_string(compression) + ">");
    }
    std::uint64_t traceId = 0;
    if (OTF2_Reader_GetTraceId(reader, &traceId) == OTF2_SUCCESS) {
        std::ostringstream hex;
        hex << std::hex << traceId;
        setTraceId(hex.str());
        addComment("Trace ID: " + hex.str());
    }
    readTraceProperties(reader);
    std::uint32_t snapshots = 0;
    if (OTF2_Reader_GetNumberOfSnapshots(reader, &snapshots) == OTF2_SUCCESS && snapshots != 0)
        addTraceFeature(0);
}

void Otf2Format::readTraceProperties(OTF2_Reader* reader)
{
    std::uint32_t count = 0;
    char** names = nullptr;
    if (OTF2_Reader_GetPropertyNames(reader, &count, &names) != OTF2_SUCCESS || !names) {
        free(names);
        return;
    }
    if (count > 0)
        addComment("Trace Properties:");
    for (std::uint32_t i = 0; i < count; ++i) {
        if (!names[i])
            continue;
        char* value = nullptr;
        if (OTF2_Reader_GetProperty(reader, names[i], &value) == OTF2_SUCCESS && value)
            addComment(std::string(names[i]) + ": " + value);
        free(value);
    }
    // One allocation for the array and its names.
    free(names);
}

void Otf2Format::checkReading(OTF2_ErrorCode code, const char* what)
{
    // An exception kept by a callback is the real cause.
    m_data->rethrowPendingException();
    if (code != OTF2_SUCCESS && code != OTF2_ERROR_INTERRUPTED_BY_CALLBACK) {
        std::ostringstream text;
        text << what << " (" << OTF2_Error_GetName(code) << ")";
        throw Ctp::Error(Ctp::Error::TraceReadFailed, text.str());
    }
}

bool Otf2Format::readDefinitions(bool full)
{
    (void)full;
    Otf2Data& data = *m_data;
    if (!data.m_reader)
        openFiles();

    std::uint64_t locationCount = 0;
    if (OTF2_Reader_GetNumberOfLocations(data.m_reader, &locationCount) != OTF2_SUCCESS)
        throw Ctp::Error(Ctp::Error::TraceReadFailed, "The anchor file of the archive cannot be read.");
    data.numberOfLocations = static_cast<std::uint32_t>(locationCount);
    data.nextHierarchyIndex = data.numberOfLocations;

    data.defineDefaultStateGroups();

    std::uint8_t major = 0, minor = 0, bugfix = 0;
    OTF2_Reader_GetVersion(data.m_reader, &major, &minor, &bugfix);
    data.majorVersion = major;
    if (session().isMaster())
        readArchiveFacts(major, minor, bugfix);

    // The reader's own I/O kinds and flags.
    data.defineIoNames();
    // Before the regions are read: they are grouped as they are defined.
    loadFunctionGroupFiles(data);
    // The reader's attributes that come before the archive's.
    data.ensureSyntheticAttribute(
        "Creating process", 5, 2, "The creator and controlling process of this accelerator context.");
    data.ensureSyntheticAttribute("Executable", 7, 2, "Path of the executable.");

    OTF2_GlobalDefReader* definitions = OTF2_Reader_GetGlobalDefReader(data.m_reader);
    if (!definitions)
        throw Ctp::Error(Ctp::Error::TraceOpenFailed, "No global definition reader found.");
    OTF2_Reader_RegisterGlobalDefCallbacks(data.m_reader, definitions, data.m_callbacks->globalDefCallbacks, &data);
    std::uint64_t read = 0;
    const OTF2_ErrorCode status = OTF2_Reader_ReadAllGlobalDefinitions(data.m_reader, definitions, &read);
    OTF2_Reader_CloseGlobalDefReader(data.m_reader, definitions);
    // A truncated or corrupt definitions file must fail the load, not give
    // a trace with half its definitions.
    checkReading(status, "The global definitions cannot be read.");
    if (data.locationStates.size() != data.numberOfLocations)
        throw Ctp::Error(Ctp::Error::TraceReadFailed, "The numbers of locations are inconsistent.");

    // Before anything builds on the calling-context tree: an undefined
    // parent makes its child a root.
    data.checkCallingContextParents();
    data.finishDefinitionTables();
    data.m_definitionsRead = true;
    session().setLoadStatus(1, 0.02);

    // Markers are trace-wide: the master keeps them once.
    if (session().isMaster()) {
        if (OTF2_MarkerReader* markers = OTF2_Reader_GetMarkerReader(data.m_reader)) {
            OTF2_Reader_RegisterMarkerCallbacks(data.m_reader, markers, data.m_callbacks->markerCallbacks, &data);
            std::uint64_t markersRead = 0;
            const OTF2_ErrorCode markerStatus = OTF2_Reader_ReadAllMarkers(data.m_reader, markers, &markersRead);
            OTF2_Reader_CloseMarkerReader(data.m_reader, markers);
            data.rethrowPendingException();
            if (markerStatus != OTF2_SUCCESS) {
                data.messageStream << "Markers: the marker file cannot be read (" << OTF2_Error_GetName(markerStatus)
                                   << ")";
                data.flushDefinitionWarning(UniFmt::PropertyIgnored);
            }
        }
    }
    session().setLoadStatus(1, 0.03);
    return true;
}

bool Otf2Format::readEvents()
{
    Otf2Data& data = *m_data;
    std::vector<Otf2Data::LocationS*> selected;
    for (Otf2Data::LocationS* location : data.locationList) {
        if (location->number >= 0 && !location->skipEvents && ownsLocation(location->number))
            selected.push_back(location);
    }
    for (Otf2Data::LocationS* recorder : data.metricRecordersToRead())
        selected.push_back(recorder);
    for (Otf2Data::LocationS* location : selected) {
        OTF2_Reader_SelectLocation(data.m_reader, location->locationRef);
        location->selectedForReading = true;
    }

    const OTF2_ErrorCode defFiles = OTF2_Reader_OpenDefFiles(data.m_reader);
    data.m_hasLocalDefinitions = defFiles == OTF2_SUCCESS;
    if (data.m_hasLocalDefinitions)
        data.locateLocalFiles();
    if (defFiles != OTF2_SUCCESS && defFiles != OTF2_ERROR_ENOENT)
        throw Ctp::Error(Ctp::Error::TraceOpenFailed, "OTF2_Reader_OpenDefFiles failed.");
    if (OTF2_Reader_OpenEvtFiles(data.m_reader) != OTF2_SUCCESS) {
        closeEventFiles();
        throw Ctp::Error(Ctp::Error::TraceOpenFailed, "OTF2_Reader_OpenEvtFiles failed.");
    }
    data.m_eventFilesOpen = true;
    if (data.hasTimeInterval) {
        if (OTF2_Reader_OpenSnapFiles(data.m_reader) != OTF2_SUCCESS) {
            closeEventFiles();
            throw Ctp::Error(Ctp::Error::TraceOpenFailed, "OTF2_Reader_OpenSnapFiles failed.");
        }
        data.m_snapshotFilesOpen = true;
    }
    if (selected.empty()) {
        closeEventFiles();
        return false;
    }

    if (data.hasTimeInterval)
        data.findSnapshotFiles(selected);
    // One owner group (a location group; the streams of a GPU device
    // together) at a time: the library keeps a buffer of a whole chunk
    // (often 1 MiB) per open location, so opening all of them at once costs
    // memory by locations, not by events. A group of several locations is
    // merged in time order, as the handlers of a process's threads and
    // requests need them; a group of one location is read on its own, which
    // gives the same order at half the library's cost. Groups are
    // independent (other workers read them in any order anyway).
    bool ok = true;
    for (const std::vector<Otf2Data::LocationS*>& group : readingGroups(selected)) {
        for (Otf2Data::LocationS* location : group) {
            if (!data.openLocationReaders(*location)) {
                closeEventFiles();
                std::ostringstream text;
                text << "OpenEventReader failed for location #" << location->locationRef << ".";
                throw Ctp::Error(Ctp::Error::TraceOpenFailed, text.str());
            }
        }
        if (data.hasTimeInterval)
            readSnapshots(group);
        if (group.size() == 1) {
            Otf2Data::LocationS& location = *group.front();
            ok = readLocationEvents(location);
            OTF2_Reader_CloseEvtReader(data.m_reader, location.eventReader);
        } else {
            ok = readGroupEvents();
            // Closing the merged reader closes the group's event readers and
            // frees their buffers before the next group opens its own.
            OTF2_Reader_CloseGlobalEvtReader(data.m_reader, data.m_globalEvtReader);
            data.m_globalEvtReader = nullptr;
        }
        for (Otf2Data::LocationS* location : group)
            location->eventReader = nullptr;
        if (!ok || session().isAborted())
            break;
    }
    closeEventFiles();
    m_trimAfterLoad = true;
    if (!ok)
        throw Ctp::Error(Ctp::Error::TraceReadFailed, "Please, check the integrity of the file with otf2-print.");
    data.flushPendingRequests();
    data.reportUnfinishedOperations();
    return true;
}

std::vector<std::vector<Otf2Data::LocationS*>> Otf2Format::readingGroups(
    const std::vector<Otf2Data::LocationS*>& selected) const
{
    std::vector<std::vector<Otf2Data::LocationS*>> groups;
    std::unordered_map<std::int32_t, std::size_t> groupIndex;
    for (Otf2Data::LocationS* location : selected) {
        const auto [it, added] = groupIndex.try_emplace(m_data->ownerGroupOf(*location), groups.size());
        if (added)
            groups.emplace_back();
        groups[it->second].push_back(location);
    }
    return groups;
}

void Otf2Format::readSnapshots(const std::vector<Otf2Data::LocationS*>& group)
{
    Otf2Data& data = *m_data;
    const bool any = std::any_of(group.begin(), group.end(),
        [](const Otf2Data::LocationS* location) { return location->snapReader != nullptr; });
    if (!any)
        return;
    OTF2_GlobalSnapReader* snapshots = OTF2_Reader_GetGlobalSnapReader(data.m_reader);
    if (!snapshots)
        throw Ctp::Error(Ctp::Error::TraceOpenFailed, "Reading of snapshot failed.");
    OTF2_Reader_RegisterGlobalSnapCallbacks(data.m_reader, snapshots, data.m_callbacks->globalSnapCallbacks, &data);
    std::uint64_t read = 0;
    const OTF2_ErrorCode status = OTF2_Reader_ReadAllGlobalSnapshots(data.m_reader, snapshots, &read);
    OTF2_Reader_CloseGlobalSnapReader(data.m_reader, snapshots);
    for (Otf2Data::LocationS* location : group)
        location->snapReader = nullptr;
    data.rethrowPendingException();
    if (status != OTF2_SUCCESS && status != OTF2_ERROR_INTERRUPTED_BY_CALLBACK)
        throw Ctp::Error(Ctp::Error::TraceOpenFailed, "Reading of snapshot failed.");
}

bool Otf2Format::readGroupEvents()
{
    Otf2Data& data = *m_data;
    data.m_globalEvtReader = OTF2_Reader_GetGlobalEvtReader(data.m_reader);
    if (!data.m_globalEvtReader)
        throw Ctp::Error(Ctp::Error::TraceOpenFailed, "No global event reader found.");
    OTF2_Reader_RegisterGlobalEvtCallbacks(
        data.m_reader, data.m_globalEvtReader, data.m_callbacks->globalEvtCallbacks, &data);
    return readInChunks([&](std::uint64_t& read) {
        return OTF2_Reader_ReadGlobalEvents(data.m_reader, data.m_globalEvtReader, eventsPerChunk, &read);
    });
}

bool Otf2Format::readLocationEvents(Otf2Data::LocationS& location)
{
    Otf2Data& data = *m_data;
    OTF2_Reader_RegisterEvtCallbacks(data.m_reader, location.eventReader, data.m_callbacks->localEvtCallbacks, &data);
    return readInChunks([&](std::uint64_t& read) {
        return OTF2_Reader_ReadLocalEvents(data.m_reader, location.eventReader, eventsPerChunk, &read);
    });
}

bool Otf2Format::readInChunks(const std::function<OTF2_ErrorCode(std::uint64_t& read)>& readChunk)
{
    Otf2Data& data = *m_data;
    for (;;) {
        std::uint64_t read = 0;
        const OTF2_ErrorCode status = readChunk(read);
        data.rethrowPendingException();
        if (read == 0 || status != OTF2_SUCCESS)
            return status == OTF2_SUCCESS || status == OTF2_ERROR_INTERRUPTED_BY_CALLBACK;
        if (session().isAborted())
            return true;
        exchangeDuringReading();
        double done = 0.0, total = 0.0;
        data.loadProgress(done, total);
        session().setLoadStatus(1, std::min(done, total) / total * 0.93 + 0.03);
        // A short chunk is the last one: a per-location reader asked to read
        // past its end fails on the bytes that follow.
        if (read < eventsPerChunk)
            return true;
    }
}
