#include "formats/Otf1Format.h"

#include "formats/Otf1ReaderState.h"
#include "formats/TimeTicks.h"

#include "serialization/CtpError.h"

#include <algorithm>
#include <charconv>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <limits>
#include <memory>
#include <string>
#include <string_view>
#include <sys/stat.h>
#include <system_error>
#include <vector>

namespace {

using Otf1::preciseTickLimit;
using Otf1::saturatingAdd;

// The definitions file handed to other workers; larger ones they read
// themselves.
constexpr long sharedDefinitionsLimit = 256l * 1024 * 1024;
// Ancestor steps followed when keying a process by its topmost parent.
constexpr int parentChainLimit = 64;

using formats::toTicks;

// A name the library allocated, released when done.
std::string takeLibraryString(char* text)
{
    std::string result = text ? text : "";
    std::free(text);
    return result;
}

struct FileCloser {
    void operator()(std::FILE* file) const { std::fclose(file); }
};
using FilePtr = std::unique_ptr<std::FILE, FileCloser>;

// The name the library gives a stream's file.
std::string streamFileName(const std::string& stub, std::uint32_t id, OTF_FileType type, bool compressed)
{
    const OTF_FileType full = type | (compressed ? OTF_FILECOMPRESSION_COMPRESSED : OTF_FILECOMPRESSION_UNCOMPRESSED);
    return takeLibraryString(OTF_getFilename(stub.c_str(), id, full, 0, nullptr));
}

// The file of a stream, plain or compressed; an empty name when neither
// exists.
std::string existingStreamFile(const std::string& stub, std::uint32_t id, OTF_FileType type, bool& compressed)
{
    for (const bool packed : { false, true }) {
        std::string name = streamFileName(stub, id, type, packed);
        struct stat info { };
        if (!name.empty() && ::stat(name.c_str(), &info) == 0 && S_ISREG(info.st_mode)) {
            compressed = packed;
            return name;
        }
    }
    return {};
}

std::string baseName(const std::string& path)
{
    return std::filesystem::path(path).filename().string();
}

std::uint64_t fileBytes(const std::string& path)
{
    std::error_code error;
    const std::uintmax_t size = std::filesystem::file_size(path, error);
    return error ? 0 : size;
}

// The first few of a list, for a message.
std::string listed(const std::vector<std::string>& items)
{
    constexpr std::size_t shown = 5;
    std::string text;
    for (std::size_t k = 0; k < items.size() && k < shown; ++k)
        text += (k > 0 ? ", " : "") + items[k];
    if (items.size() > shown)
        text += " and " + std::to_string(items.size() - shown) + " more";
    return text;
}

// The event files beside the trace ("<name>.<hex stream id>.events", plain
// or compressed) that hold bytes but whose stream the master file does not
// list.
std::vector<std::string> unlistedEventFiles(const std::string& stub, OTF_MasterControl* master)
{
    namespace fs = std::filesystem;
    const fs::path stubPath(stub);
    const std::string prefix = stubPath.filename().string() + ".";
    const fs::path directory = stubPath.has_parent_path() ? stubPath.parent_path() : fs::path(".");
    std::vector<std::string> names;
    std::error_code error;
    for (fs::directory_iterator it(directory, error), end; !error && it != end; it.increment(error)) {
        const std::string name = it->path().filename().string();
        if (name.compare(0, prefix.size(), prefix) != 0)
            continue;
        const char* first = name.data() + prefix.size();
        const char* last = name.data() + name.size();
        std::uint32_t stream = 0;
        const auto [rest, failed] = std::from_chars(first, last, stream, 16);
        const std::string_view suffix(rest, static_cast<std::size_t>(last - rest));
        if (failed != std::errc() || rest == first || (suffix != ".events" && suffix != ".events.z"))
            continue;
        if (!OTF_MasterControl_getEntry(master, stream) && fileBytes(it->path().string()) > 0)
            names.push_back("'" + name + "'");
    }
    std::sort(names.begin(), names.end());
    return names;
}

// Whether uncompressed definitions end with a whole record: the library
// reads a cut-off file without complaint, as if it had no more records.
bool endsWithWholeRecord(const std::vector<char>& bytes, const std::string& path)
{
    if (!bytes.empty())
        return bytes.back() == '\n';
    FilePtr file(std::fopen(path.c_str(), "rb"));
    if (!file || std::fseek(file.get(), -1, SEEK_END) != 0)
        return true;
    return std::fgetc(file.get()) == '\n';
}

} // namespace

// ------------------------------------------------------------ reader state

OtfFormat::ReaderState::~ReaderState()
{
    if (m_reader)
        OTF_Reader_close(m_reader);
    if (m_handlers)
        OTF_HandlerArray_close(m_handlers);
    if (m_fileManager)
        OTF_FileManager_close(m_fileManager);
}

void OtfFormat::ReaderState::keepException(std::exception_ptr error)
{
    if (!m_pendingException)
        m_pendingException = std::move(error);
}

void OtfFormat::ReaderState::rethrowPendingException()
{
    if (std::exception_ptr error = std::exchange(m_pendingException, nullptr))
        std::rethrow_exception(error);
}

// ------------------------------------------------------------------ object

OtfFormat::OtfFormat(std::string fileName, Worker::SessionInterface* session)
    : UniFmt(std::move(fileName), session)
    , m_state(std::make_unique<ReaderState>(this))
{
}

OtfFormat::~OtfFormat() = default;

void OtfFormat::openFiles()
{
    ReaderState& state = *m_state;
    if (state.m_reader)
        return;
    const std::uint64_t limit = maxOpenFiles();
    const auto files = static_cast<std::uint32_t>(std::min<std::uint64_t>(limit, 0xffffffffu));
    state.m_fileManager = OTF_FileManager_open(files);
    if (!state.m_fileManager)
        throw Ctp::Error(Ctp::Error::ParserInitializationFailed,
            "Cannot open OTF file manager for " + std::to_string(files) + " files.");
    // The library would print to the terminal and read on for a missing
    // trace; refuse it here with its name.
    struct stat info { };
    if (::stat(traceFileName().c_str(), &info) != 0 || !S_ISREG(info.st_mode))
        throw Ctp::Error(Ctp::Error::TraceOpenFailed,
            "Cannot open OTF reader: '" + traceFileName() + "' is missing or not a regular file.");
    state.m_reader = OTF_Reader_open(traceFileName().c_str(), state.m_fileManager);
    if (!state.m_reader)
        throw Ctp::Error(Ctp::Error::TraceOpenFailed,
            "Cannot open OTF reader: '" + traceFileName() + "' "
                + (fileBytes(traceFileName()) == 0 ? "is empty" : "is damaged or lists no event stream") + ".");
    session().setLoadStatus(1, 0.01);
    state.m_nameStub = takeLibraryString(OTF_stripFilename(traceFileName().c_str()));
    OTF_Reader_setBufferSizes(state.m_reader, 10000);
    registerHandlers();
}

void OtfFormat::closeEventFiles()
{
    if (m_state->m_reader)
        OTF_Reader_closeAllStreams(m_state->m_reader);
}

void OtfFormat::setHandlers(std::initializer_list<std::uint32_t> recordTypes, OTF_FunctionPointer* handler)
{
    for (const std::uint32_t type : recordTypes) {
        OTF_HandlerArray_setHandler(m_state->m_handlers, handler, type);
        if (handler)
            OTF_HandlerArray_setFirstHandlerArg(m_state->m_handlers, this, type);
    }
}

void OtfFormat::removeHandlers(std::initializer_list<std::uint32_t> recordTypes)
{
    setHandlers(recordTypes, nullptr);
}

void OtfFormat::registerHandlers()
{
    ReaderState& state = *m_state;
    state.m_handlers = OTF_HandlerArray_open();
    if (!state.m_handlers)
        throw Ctp::Error(Ctp::Error::ParserInitializationFailed, "Cannot open the OTF handler array.");
    // The library calls each handler through this one pointer type.
    const auto set = [this](std::uint32_t type, auto handler) {
        setHandlers({ type }, reinterpret_cast<OTF_FunctionPointer*>(reinterpret_cast<void (*)()>(handler)));
    };
    set(OTF_COUNTER_RECORD, &handleCounter);
    set(OTF_ENTER_RECORD, &handleEnter);
    set(OTF_COLLOP_RECORD, &handleCollectiveOperation);
    set(OTF_RECEIVE_RECORD, &handleRecvMsg);
    set(OTF_SEND_RECORD, &handleSendMsg);
    set(OTF_LEAVE_RECORD, &handleLeave);
    set(OTF_DEFTIMERRESOLUTION_RECORD, &handleDefTimerResolution);
    set(OTF_DEFPROCESS_RECORD, &handleDefProcess);
    set(OTF_DEFPROCESSGROUP_RECORD, &handleDefProcessGroup);
    set(OTF_DEFFUNCTION_RECORD, &handleDefFunction);
    set(OTF_DEFFUNCTIONGROUP_RECORD, &handleDefFunctionGroup);
    set(OTF_DEFCOUNTER_RECORD, &handleDefCounter);
    set(OTF_DEFCOUNTERGROUP_RECORD, &handleDefCounterGroup);
    set(OTF_DEFCOLLOP_RECORD, &handleDefCollectiveOperation);
    set(OTF_DEFSCL_RECORD, &onSourceCodeLocation);
    set(OTF_DEFSCLFILE_RECORD, &handleDefSclFile);
    set(OTF_DEFVERSION_RECORD, &handleDefVersion);
    set(OTF_DEFCREATOR_RECORD, &handleDefCreator);
    set(OTF_DEFFILE_RECORD, &handleDefFile);
    set(OTF_DEFFILEGROUP_RECORD, &handleDefFileGroup);
    set(OTF_DEFINITIONCOMMENT_RECORD, &handleDefinitionComment);
    set(OTF_BEGINPROCESS_RECORD, &ignoreRecord);
    set(OTF_ENDPROCESS_RECORD, &handleEndProcess);
    set(OTF_ENTERSNAPSHOT_RECORD, &handleEnterSnapshot);
    set(OTF_SENDSNAPSHOT_RECORD, &handleSendSnapshot);
    set(OTF_FILEOPERATION_RECORD, &handleFileOperation);
    set(OTF_OPENFILESNAPSHOT_RECORD, &handleOpenFileSnapshot);
    set(OTF_DEFMARKER_RECORD, &handleDefMarker);
    set(OTF_MARKER_RECORD, &handleMarker);
    set(OTF_RMAPUT_RECORD, &handleRmaPut);
    set(OTF_RMAPUTRE_RECORD, &handleRmaPutRemoteEnd);
    set(OTF_RMAGET_RECORD, &handleRmaGet);
    set(OTF_RMAEND_RECORD, &handleRmaEnd);
    set(OTF_BEGINCOLLOP_RECORD, &handleBeginCollectiveOperation);
    set(OTF_ENDCOLLOP_RECORD, &handleEndCollectiveOperation);
    set(OTF_BEGINFILEOP_RECORD, &handleBeginFileOperation);
    set(OTF_ENDFILEOP_RECORD, &handleEndFileOperation);
    set(OTF_DEFATTRLIST_RECORD, &handleDefAttributeList);
    set(OTF_DEFPROCESSORGROUPATTR_RECORD, &handleDefProcessOrGroupAttributes);
    set(OTF_DEFKEYVALUE_RECORD, &handleDefKeyValue);
    set(OTF_BEGINCOLLOPSNAPSHOT_RECORD, &handleBeginCollopSnapshot);
    set(OTF_BEGINFILEOPSNAPSHOT_RECORD, &handleBeginFileOpSnapshot);
    set(OTF_DEFTIMERANGE_RECORD, &handleDefTimeRange);
    set(OTF_DEFCOUNTERASSIGNMENTS_RECORD, &handleDefCounterAssignments);
    set(OTF_DEFPROCESSSUBSTITUTES_RECORD, &handleDefProcessSubstitutes);
    set(OTF_DEFUNIQUEID_RECORD, &handleDefUniqueId);
    set(OTF_DEFAUXSAMPLEPOINT_RECORD, &handleDefAuxSamplePoint);
    set(OTF_COLLOPCOUNTSNAPSHOT_RECORD, &handleCollopCountSnapshot);
    set(OTF_UNKNOWN_RECORD, &handleUnknownRecord);
}

void OtfFormat::stopSnapshotHandling()
{
    removeHandlers({ OTF_BEGINCOLLOPSNAPSHOT_RECORD, OTF_BEGINFILEOPSNAPSHOT_RECORD, OTF_COLLOPCOUNTSNAPSHOT_RECORD,
        OTF_ENTERSNAPSHOT_RECORD, OTF_OPENFILESNAPSHOT_RECORD, OTF_SENDSNAPSHOT_RECORD });
}

void OtfFormat::disableMessageEvents()
{
    removeHandlers({ OTF_SEND_RECORD, OTF_RECEIVE_RECORD, OTF_RMAPUT_RECORD, OTF_RMAPUTRE_RECORD, OTF_RMAGET_RECORD,
        OTF_RMAEND_RECORD });
    UniFmt::disableMessageEvents();
}

void OtfFormat::disableIoEvents()
{
    removeHandlers({ OTF_FILEOPERATION_RECORD, OTF_BEGINFILEOP_RECORD, OTF_ENDFILEOP_RECORD });
    UniFmt::disableIoEvents();
}

void OtfFormat::disableCollectiveEvents()
{
    removeHandlers({ OTF_COLLOP_RECORD, OTF_BEGINCOLLOP_RECORD, OTF_ENDCOLLOP_RECORD });
    UniFmt::disableCollectiveEvents();
}

void OtfFormat::excludeLocations(const std::vector<std::int32_t>& locations)
{
    m_state->m_excludedLocations = locations;
}

// ------------------------------------------------------------- definitions

bool OtfFormat::readDefinitions(bool full)
{
    (void)full;
    ReaderState& state = *m_state;
    if (!state.m_reader)
        openFiles();

    defineIoOperation(8, "Sync", false);
    defineIoOperation(2, "Read", false);
    defineIoOperation(3, "Write", false);
    defineIoOperation(0, "Open", true);
    defineIoOperation(1, "Close", true);
    defineIoOperation(4, "Seek", true);
    defineIoOperation(5, "Unlink", true);
    defineIoOperation(6, "Rename", true);
    defineIoOperation(7, "Dup", true);
    defineIoOperation(9, "Lock", true);
    defineIoOperation(10, "Unlock", true);
    defineIoOperation(31, "Other", true);
    defineIoFlag(0x20, "Failed");
    defineIoFlag(0x40, "Async");
    defineIoFlag(0x80, "Collective");
    defineIoFlag(0x100, "Direct");
    defineIoFlag(0x200, "Sync");
    defineIoFlag(0x400, "Lock");

    OTF_RStream* stream = OTF_Reader_getStream(state.m_reader, 0);
    if (!stream)
        throw Ctp::Error(Ctp::Error::TraceReadFailed, "Cannot open the definitions of '" + traceFileName() + "'.");
    if (!state.m_sharedDefinitions.empty()) {
        OTF_RBuffer* buffer
            = OTF_RBuffer_open_with_external_buffer(static_cast<std::uint32_t>(state.m_sharedDefinitions.size()),
                state.m_sharedDefinitions.data(), state.m_sharedDefinitionsCompressed ? 1 : 0);
        if (!buffer)
            throw Ctp::Error(Ctp::Error::TraceReadFailed, "Cannot read definitions from shared definition buffer.");
        if (OTF_RBuffer* previous = OTF_RStream_setDefBuffer(stream, buffer)) {
            // The stream keeps the new buffer; the old one is ours to close.
            OTF_RBuffer_close(previous);
            throw Ctp::Error(Ctp::Error::TraceReadFailed, "Cannot read definitions from shared definition buffer.");
        }
    }
    bool compressed = state.m_sharedDefinitionsCompressed;
    const std::string file = state.m_sharedDefinitions.empty()
        ? existingStreamFile(state.m_nameStub, 0, OTF_FILETYPE_DEF, compressed)
        : std::string();
    // Shared bytes are those of the master's file of the same name.
    const std::string theFile = "the file '"
        + baseName(file.empty() ? streamFileName(state.m_nameStub, 0, OTF_FILETYPE_DEF, compressed) : file) + "'";
    const std::uint64_t bytes = file.empty() ? state.m_sharedDefinitions.size() : fileBytes(file);
    if (file.empty() && state.m_sharedDefinitions.empty())
        failDefinitions(theFile + " is missing");
    if (bytes == 0)
        failDefinitions(theFile + " is empty");
    if (!compressed && !endsWithWholeRecord(state.m_sharedDefinitions, file))
        failDefinitions(theFile + " is truncated");
    const std::uint64_t read = OTF_RStream_readDefinitions(stream, state.m_handlers);
    state.rethrowPendingException();
    // A definitions file that cannot be read is no trace to show.
    if (read == OTF_READ_ERROR)
        failDefinitions(theFile + " is damaged");
    // Compressed bytes the library cannot inflate read as no records at all.
    if (read == 0)
        failDefinitions("no definition record could be read from the " + std::to_string(bytes) + " bytes of " + theFile
            + "; it is damaged");
    session().setLoadStatus(1, 0.02);

    if (session().isMaster()) {
        defineMarkerGroup(0, "Unknown");
        defineMarkerGroup(1, "Error");
        defineMarkerGroup(2, "Warning");
        defineMarkerGroup(3, "Hint");
        // Markers are optional: a trace without a marker file has none.
        OTF_RStream_readMarker(stream, state.m_handlers);
        state.rethrowPendingException();
    }
    session().setLoadStatus(1, 0.03);

    if (!state.m_samplePoints.empty())
        addTraceFeature(0);
    setOwnerKeys();
    setUpLocations();
    if (state.m_locations.empty())
        failDefinitions(theFile + " (" + std::to_string(bytes) + " bytes) defines no process; it is damaged");
    checkStreamMapping();
    finishDefinitions();
    if (state.m_hasLocationsToRead && !hasTimeRange())
        findTimeRangeFromEvents();
    return true;
}

void OtfFormat::setOwnerKeys()
{
    // A thread (a process with a parent) goes with its topmost ancestor, a
    // substituted process with its representative: the events of one
    // program stay on one worker, and a substitute is defined where its
    // representative's events are read.
    const auto topmost = [this](std::int32_t process) {
        std::int32_t current = process;
        for (int step = 0; step < parentChainLimit; ++step) {
            const auto found = m_state->m_processes.find(current);
            if (found == m_state->m_processes.end() || found->second.parent == 0 || found->second.parent == current)
                break;
            current = found->second.parent;
        }
        return current;
    };
    for (const auto& [id, record] : m_state->m_processes) {
        std::int32_t key = topmost(id);
        if (record.representative != -1 && m_state->m_processes.count(record.representative))
            key = topmost(record.representative);
        if (key != id)
            setOwnerKey(id, key);
    }
}

void OtfFormat::failDefinitions(const std::string& why) const
{
    throw Ctp::Error(
        Ctp::Error::TraceReadFailed, "Cannot read the definitions of '" + traceFileName() + "': " + why + ".");
}

void OtfFormat::checkStreamMapping()
{
    ReaderState& state = *m_state;
    OTF_MasterControl* master = OTF_Reader_getMasterControl(state.m_reader);
    if (!master)
        return;
    // Locations reading their own events that the master file gives no
    // stream. A process that never had an event has none either: only with
    // signs of damage to the master file are they missed.
    std::vector<std::string> unmapped;
    std::size_t withStreams = 0;
    for (const std::int32_t location : state.m_locations) {
        const auto process = state.m_processes.find(location);
        if (process != state.m_processes.end() && process->second.representative != -1)
            continue;
        ++withStreams;
        if (OTF_MasterControl_mapReverse(master, static_cast<std::uint32_t>(location)) != 0)
            continue;
        const auto group = state.m_groups.find(location);
        unmapped.push_back(process != state.m_processes.end() ? process->second.name
                : group != state.m_groups.end()               ? group->second.name
                                                              : std::to_string(location));
    }
    if (unmapped.empty())
        return;
    std::vector<std::string> undefined;
    for (std::uint32_t index = 0; index < OTF_MasterControl_getCount(master); ++index) {
        const OTF_MapEntry* entry = OTF_MasterControl_getEntryByIndex(master, index);
        for (std::uint32_t k = 0; entry && k < entry->n; ++k) {
            const std::int32_t process = Otf1::id32(entry->values[k]);
            if (!state.m_processes.count(process) && !state.m_groups.count(process))
                undefined.push_back(std::to_string(entry->values[k]));
        }
    }
    const std::vector<std::string> unlisted = unlistedEventFiles(state.m_nameStub, master);
    if (undefined.empty() && unlisted.empty())
        return;

    std::string why = "the master file '" + baseName(traceFileName()) + "' ";
    if (!undefined.empty())
        why += "assigns event streams to undefined processes (" + listed(undefined) + ")";
    else
        why += "does not list the streams of " + listed(unlisted);
    why += ", which leaves " + std::to_string(unmapped.size()) + " of the " + std::to_string(withStreams)
        + " processes without events (" + listed(unmapped) + ")";
    // Nothing to read at all would load as a trace without events.
    if (unmapped.size() == withStreams)
        throw Ctp::Error(
            Ctp::Error::TraceReadFailed, "Cannot read the events of '" + traceFileName() + "': " + why + ".");
    recordGlobalWarning(EventIgnored, "Events that cannot be read: " + why);
}

bool OtfFormat::setUpLocations()
{
    ReaderState& state = *m_state;
    OTF_Reader_setProcessStatusAll(state.m_reader, 0);
    // Every worker knows which ids are locations: messages name other
    // workers' locations too.
    for (const auto& [process, record] : state.m_processes) {
        const auto representative
            = record.representative == -1 ? state.m_processes.end() : state.m_processes.find(record.representative);
        const ProcessRecord& reading = representative == state.m_processes.end() ? record : representative->second;
        if (reading.kinds.count(locationKind))
            state.m_locations.insert(process);
    }
    for (const auto& [id, record] : state.m_groups) {
        if (record.kinds.count(groupLocationKind))
            state.m_locations.insert(id);
    }
    for (auto& [process, record] : state.m_processes) {
        const bool substituted = record.representative != -1;
        if (substituted) {
            const auto representative = state.m_processes.find(record.representative);
            if (representative == state.m_processes.end()) {
                recordGlobalWarning(PropertyUndefined, std::string());
                continue;
            }
            if (!ownsLocation(record.representative) || !representative->second.kinds.count(locationKind))
                continue;
        } else if (!ownsLocation(process) || !record.kinds.count(locationKind)) {
            continue;
        }
        defineLocation(process, record.name);
        if (record.parent != 0)
            setLocationParent(process, record.parent);
        if (substituted) {
            setLocationRepresentative(process, record.representative);
        } else {
            OTF_Reader_setProcessStatus(state.m_reader, static_cast<std::uint32_t>(process), 1);
            state.m_hasLocationsToRead = true;
        }
    }
    for (auto& [id, record] : state.m_groups) {
        Ctp::Context::LocationGroup group;
        group.name = record.name;
        group.members = record.processes;
        group.subGroups = record.groups;
        defineLocationGroup(id, std::move(group));
        if (ownsLocation(id) && record.kinds.count(groupLocationKind)) {
            defineLocation(id, record.name);
            OTF_Reader_setProcessStatus(state.m_reader, static_cast<std::uint32_t>(id), 1);
            state.m_hasLocationsToRead = true;
        }
        if (record.kinds.count(communicatorKind)) {
            record.used = true;
            ensureCommunicator(id);
        }
    }
    return true;
}

void OtfFormat::findTimeRangeFromEvents()
{
    ReaderState& state = *m_state;
    OTF_Reader_setRecordLimit(state.m_reader, 0);
    const std::uint64_t result = OTF_Reader_readEvents(state.m_reader, state.m_handlers);
    state.rethrowPendingException();
    if (result == OTF_READ_ERROR)
        throw Ctp::Error(Ctp::Error::TraceOpenFailed, "Cannot initialize event reader.");
    std::uint64_t minimum = 0, current = 0, maximum = 0;
    if (OTF_Reader_eventTimeProgress(state.m_reader, &minimum, &current, &maximum) == 0) {
        if (result != 0)
            throw Ctp::Error(Ctp::Error::TraceOpenFailed, "Cannot determine overall timerange.");
        setTimeRange(0.0, 0.0);
        return;
    }
    if (minimum > preciseTickLimit)
        recordWarning(PrecisionReduced, std::string(), 1, 0.0);
    if (maximum > preciseTickLimit)
        recordWarning(PrecisionReduced, std::string(), 1, 0.0);
    // A damaged stream can report its maximum below its minimum.
    if (maximum < minimum) {
        recordWarning(RangeViolated, std::string(), 1, 0.0);
        maximum = minimum;
    }
    setTimeRange(static_cast<double>(minimum), static_cast<double>(maximum));
}

void OtfFormat::setTimeInterval(double start, double stop)
{
    ReaderState& state = *m_state;
    const std::uint64_t startTicks = toTicks(start);
    state.m_snapshotTime = 0;
    while (!state.m_samplePoints.empty() && state.m_samplePoints.top() <= startTicks) {
        state.m_snapshotTime = state.m_samplePoints.top();
        state.m_samplePoints.pop();
    }
    state.m_samplePoints = {};
    const std::uint64_t from = saturatingAdd(state.m_snapshotTime, state.m_timeOffset);
    if (!state.m_syncPointsOnly) {
        OTF_Reader_setRecordLimit(state.m_reader, OTF_READ_MAXRECORDS);
        OTF_Reader_setTimeInterval(state.m_reader, from, saturatingAdd(from, 1));
        const std::uint64_t read = OTF_Reader_readSnapshots(state.m_reader, state.m_handlers);
        state.rethrowPendingException();
        if (read == OTF_READ_ERROR)
            throw Ctp::Error(
                Ctp::Error::TraceReadFailed, "Cannot read snapshot at " + std::to_string(state.m_snapshotTime));
    }
    // Saturating: a stop near 2^64 must not wrap below the start.
    OTF_Reader_setTimeInterval(
        state.m_reader, from, saturatingAdd(saturatingAdd(state.m_timeOffset, toTicks(stop)), 1));
    setTimeRange(start, stop);
}

// ---------------------------------------------------------- shared bytes

std::vector<char> OtfFormat::takeSharedData(bool& compressed)
{
    compressed = false;
    const std::string& stub = m_state->m_nameStub;
    if (stub.empty())
        return {};
    const std::string path = existingStreamFile(stub, 0, OTF_FILETYPE_DEF, compressed);
    if (path.empty())
        return {};
    FilePtr file(std::fopen(path.c_str(), "rb"));
    if (!file || std::fseek(file.get(), 0, SEEK_END) != 0)
        return {};
    const long size = std::ftell(file.get());
    // Every worker gets a copy: a large file is better read by each.
    if (size <= 0 || size > sharedDefinitionsLimit || std::fseek(file.get(), 0, SEEK_SET) != 0)
        return {};
    std::vector<char> bytes(static_cast<std::size_t>(size));
    if (std::fread(bytes.data(), 1, bytes.size(), file.get()) != bytes.size())
        return {};
    return bytes;
}

void OtfFormat::setSharedData(std::vector<char> data, bool compressed)
{
    m_state->m_sharedDefinitions = std::move(data);
    m_state->m_sharedDefinitionsCompressed = compressed;
}
