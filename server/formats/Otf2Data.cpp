#include "formats/Otf2Data.h"

#include "formats/Otf2CallbackForwarding.h"
#include "formats/Otf2CallbackSets.h"
#include "formats/Otf2Format.h"

#include "serialization/CtpError.h"

#include <cmath>
#include <filesystem>
#include <system_error>

namespace {

constexpr std::uint64_t exactDoubleLimit = 9007199254740992ULL; // 2^53

// A local definitions file without records: its chunk header and the end
// marks of the chunk and the file.
constexpr std::uintmax_t emptyLocalDefinitionsSize = 20;

using otf2callbacks::dataOf;
using otf2callbacks::define;

// Also the unknown snapshot record, read at its snapshot time.
OTF2_CallbackCode globalEvtUnknown(
    OTF2_LocationRef location, OTF2_TimeStamp time, void* userData, OTF2_AttributeList* attributeList)
{
    Otf2Data& data = dataOf(userData);
    // No location test: the record cannot be used anyway.
    data.recordLocation = location;
    data.recordName = "Unknown";
    if (data.hasTimeInterval && data.intervalEnd < time)
        return OTF2_CALLBACK_INTERRUPT;
    try {
        data.rawTimestamp = time;
        data.recordTime = data.convertTime(time);
        Otf2Data::LocationS* state = data.findLocation(location);
        Otf2Data::LocationS none;
        return data.HandleUnknownEvent(state ? *state : none, data.recordTime, attributeList);
    } catch (const Otf2Data::Otf2Exception&) {
        return OTF2_CALLBACK_SUCCESS;
    } catch (...) {
        return data.keepException();
    }
}

OTF2_CallbackCode localEvtUnknown(
    OTF2_LocationRef location, OTF2_TimeStamp time, std::uint64_t, void* userData, OTF2_AttributeList* attributeList)
{
    return globalEvtUnknown(location, time, userData, attributeList);
}

} // namespace

void registerFrameCallbacks(Otf2CallbackSets& sets)
{
    OTF2_GlobalDefReaderCallbacks_SetUnknownCallback(
        sets.globalDefCallbacks, define<"Unknown", &Otf2Data::HandleUnknownDefinition>);
    OTF2_GlobalDefReaderCallbacks_SetStringCallback(sets.globalDefCallbacks, define<"String", &Otf2Data::HandleString>);
    OTF2_GlobalEvtReaderCallbacks_SetUnknownCallback(sets.globalEvtCallbacks, globalEvtUnknown);
    OTF2_EvtReaderCallbacks_SetUnknownCallback(sets.localEvtCallbacks, localEvtUnknown);
    OTF2_GlobalSnapReaderCallbacks_SetUnknownCallback(sets.globalSnapCallbacks, globalEvtUnknown);
    OTF2_MarkerReaderCallbacks_SetUnknownCallback(
        sets.markerCallbacks, define<"Unknown", &Otf2Data::HandleUnknownMarker>);
}

Otf2Data::Otf2Data(Otf2Format* owner)
    : format(owner)
    , m_callbacks(std::make_unique<Otf2CallbackSets>())
{
}

Otf2Data::~Otf2Data()
{
    // Callback sets first, then the locations, then the archive (which also
    // releases the per-location readers).
    m_callbacks.reset();
    locationList.clear();
    locationStates.clear();
    if (m_reader)
        OTF2_Reader_Close(m_reader);
    m_reader = nullptr;
}

void Otf2Data::flushDefinitionWarning(std::int32_t type)
{
    std::string text = std::move(messageStream).str();
    messageStream = std::ostringstream();
    format->recordGlobalWarning(type, std::move(text));
}

void Otf2Data::flushEventWarning(double time, std::int32_t type)
{
    std::string text = std::move(messageStream).str();
    messageStream = std::ostringstream();
    format->recordWarning(type, std::move(text), 1, time);
}

std::ostream& Otf2Data::eventHead()
{
    const double absolute = static_cast<double>(globalOffset) + recordTime;
    const std::uint64_t tick = absolute <= 0.0 ? 0
        : absolute >= 18446744073709551615.0   ? std::numeric_limits<std::uint64_t>::max()
                                               : static_cast<std::uint64_t>(absolute);
    messageStream << recordName << ": " << recordLocation << "@" << tick << ": ";
    return messageStream;
}

std::ostream& Otf2Data::definitionHead()
{
    messageStream << recordName << ": ";
    return messageStream;
}

std::int32_t Otf2Data::asSigned(std::uint64_t value)
{
    return static_cast<std::int32_t>(static_cast<std::uint32_t>(value));
}

std::string Otf2Data::hexText(std::uint64_t value)
{
    if (value == 0)
        return "0";
    std::ostringstream text;
    text << "0x" << std::hex << value;
    return text.str();
}

double Otf2Data::convertTime(std::uint64_t timestamp)
{
    auto rawHead = [&](std::uint64_t tick) -> std::ostream& {
        messageStream << recordName << ": " << recordLocation << "@" << tick << ": ";
        return messageStream;
    };
    std::uint64_t t = timestamp;
    if (hasClockProperties) {
        if (timestamp < globalOffset) {
            rawHead(timestamp) << "Timestamp below epoch. Converted to " << globalOffset;
            flushEventWarning(0.0, UniFmt::RangeViolated);
            return 0.0;
        }
        t = timestamp - globalOffset;
        if (t > traceLength) {
            // Saturating: offset + length can exceed 64 bits in a crafted file.
            const std::uint64_t end = globalOffset > std::numeric_limits<std::uint64_t>::max() - traceLength
                ? std::numeric_limits<std::uint64_t>::max()
                : globalOffset + traceLength;
            rawHead(timestamp) << "Timestamp above trace length. Converted to " << end;
            flushEventWarning(static_cast<double>(t), UniFmt::RangeViolated);
            t = traceLength;
        }
    }
    if (t > exactDoubleLimit) {
        messageStream << recordName << ": " << recordLocation << "@" << t << ": "
                      << "The time indicates a degradation in precision if very large 64 bit integers are "
                      << "converted to double precision floating point values (mantissa with less than 64 bit).";
        flushEventWarning(static_cast<double>(t), UniFmt::PrecisionReduced);
    }
    return static_cast<double>(t);
}

OTF2_CallbackCode Otf2Data::keepException() noexcept
{
    if (!pendingException)
        pendingException = std::current_exception();
    return OTF2_CALLBACK_ERROR;
}

void Otf2Data::warnInvalidLocation(std::uint64_t location, double time)
{
    messageStream << "Invalid location #" << location;
    flushEventWarning(time, UniFmt::EventIgnored);
}

void Otf2Data::warnVirtualLocation(std::uint64_t location, std::uint64_t timestamp)
{
    messageStream << recordName << ": " << location << "@" << timestamp << ": "
                  << "Events from virtual location are ignored";
    flushEventWarning(recordTime, UniFmt::EventIgnored);
}

void Otf2Data::rethrowPendingException()
{
    if (!pendingException)
        return;
    std::exception_ptr error = std::exchange(pendingException, nullptr);
    try {
        std::rethrow_exception(error);
    } catch (const Ctp::Error&) {
        throw;
    } catch (const std::exception& e) {
        throw Ctp::Error(Ctp::Error::TraceReadFailed, std::string("Reading the trace failed: ") + e.what());
    } catch (...) {
        throw Ctp::Error(Ctp::Error::TraceReadFailed, "Reading the trace failed.");
    }
}

bool Otf2Data::openLocationReaders(LocationS& location)
{
    location.eventReader = OTF2_Reader_GetEvtReader(m_reader, location.locationRef);
    if (!location.eventReader)
        return false;
    if (m_hasLocalDefinitions && mayHaveLocalDefinitions(location)) {
        // Closed at once: its buffer is only needed for the mappings.
        OTF2_DefReader* local = OTF2_Reader_GetDefReader(m_reader, location.locationRef);
        if (local) {
            std::uint64_t read = 0;
            const OTF2_ErrorCode status = OTF2_Reader_ReadAllLocalDefinitions(m_reader, local, &read);
            OTF2_Reader_CloseDefReader(m_reader, local);
            if (status != OTF2_SUCCESS)
                return false;
        }
    }
    if (!hasTimeInterval || !m_snapshotFilesOpen)
        return true;
    // The library's merged snapshot reader fails as a whole once one of its
    // locations was asked for a snapshot reader that it has no file for.
    if (!m_locationsWithSnapshots.count(location.locationRef))
        return true;
    location.snapReader = OTF2_Reader_GetSnapReader(m_reader, location.locationRef);
    if (!location.snapReader)
        return true;
    location.endPosition = location.numberOfEvents;
    bool found = false;
    if (OTF2_SnapReader_Seek(location.snapReader, intervalEnd, &found) != OTF2_SUCCESS)
        return false;
    if (found) {
        // The snapshot at or before the window end, then the next one,
        // whose continue position ends the events to read.
        OTF2_Reader_RegisterSnapCallbacks(m_reader, location.snapReader, m_callbacks->snapCallbacks, this);
        std::uint64_t read = 0;
        OTF2_Reader_ReadAllLocalSnapshots(m_reader, location.snapReader, &read);
        rethrowPendingException();
    }
    location.snapshotEndsSeen = 2;
    OTF2_SnapReader_Seek(location.snapReader, intervalStart, &found);
    return true;
}

void Otf2Data::locateLocalFiles()
{
    m_localFilesDirectory.clear();
    OTF2_FileSubstrate substrate = OTF2_SUBSTRATE_UNDEFINED;
    OTF2_Compression compression = OTF2_COMPRESSION_UNDEFINED;
    if (OTF2_Reader_GetFileSubstrate(m_reader, &substrate) != OTF2_SUCCESS || substrate != OTF2_SUBSTRATE_POSIX
        || OTF2_Reader_GetCompression(m_reader, &compression) != OTF2_SUCCESS || compression != OTF2_COMPRESSION_NONE)
        return;
    // The anchor "<dir>/<name>.otf2" keeps the per-location files in "<dir>/<name>/".
    m_localFilesDirectory = std::filesystem::path(format->traceFileName()).replace_extension().string();
}

bool Otf2Data::mayHaveLocalDefinitions(const LocationS& location) const
{
    if (m_localFilesDirectory.empty())
        return true;
    std::error_code error;
    const std::uintmax_t size = std::filesystem::file_size(
        std::filesystem::path(m_localFilesDirectory) / (std::to_string(location.locationRef) + ".def"), error);
    return error || size > emptyLocalDefinitionsSize;
}

void Otf2Data::findSnapshotFiles(const std::vector<LocationS*>& locations)
{
    m_locationsWithSnapshots.clear();
    // A reader of its own: asking for a missing file spoils the asking
    // reader's merged snapshot reading.
    std::unique_ptr<OTF2_Reader, decltype(&OTF2_Reader_Close)> probe(
        OTF2_Reader_Open(format->traceFileName().c_str()), &OTF2_Reader_Close);
    if (!probe)
        return;
    OTF2_Reader_SetSerialCollectiveCallbacks(probe.get());
    for (const LocationS* location : locations)
        OTF2_Reader_SelectLocation(probe.get(), location->locationRef);
    if (OTF2_Reader_OpenSnapFiles(probe.get()) != OTF2_SUCCESS)
        return;
    for (const LocationS* location : locations) {
        if (OTF2_SnapReader* reader = OTF2_Reader_GetSnapReader(probe.get(), location->locationRef)) {
            m_locationsWithSnapshots.insert(location->locationRef);
            OTF2_Reader_CloseSnapReader(probe.get(), reader);
        }
    }
    OTF2_Reader_CloseSnapFiles(probe.get());
}

void Otf2Data::loadProgress(double& done, double& total) const
{
    done = 0.0;
    total = 0.0;
    for (const auto& [ref, location] : locationStates) {
        if (location->selectedForReading && location->expectedEvents != 0) {
            done += static_cast<double>(location->eventsRead);
            total += static_cast<double>(location->expectedEvents);
        }
    }
    if (total == 0.0) {
        total = 1.0;
        done = 0.0;
    }
}

Otf2Data::LocationS* Otf2Data::findLocation(std::uint64_t ref)
{
    // Events come in long runs of one location; the table no longer
    // changes once the definitions are read.
    if (ref == m_lastLocationRef && m_lastLocation)
        return m_lastLocation;
    auto it = locationStates.find(ref);
    if (it == locationStates.end())
        return nullptr;
    if (m_definitionsRead) {
        m_lastLocationRef = ref;
        m_lastLocation = it->second.get();
    }
    return it->second.get();
}

OTF2_CallbackCode Otf2Data::HandleString(OTF2_StringRef ref, const char* text)
{
    m_strings[ref] = text ? std::string(text) : std::string();
    if (m_maxStringId == undefinedRef || m_maxStringId < ref)
        m_maxStringId = ref;
    return OTF2_CALLBACK_SUCCESS;
}

OTF2_CallbackCode Otf2Data::HandleUnknownDefinition()
{
    definitionHead() << "Unknown definition record.";
    flushDefinitionWarning(UniFmt::UnknownRecords);
    return OTF2_CALLBACK_SUCCESS;
}

OTF2_CallbackCode Otf2Data::HandleUnknownEvent(LocationS&, double time, OTF2_AttributeList*)
{
    eventHead() << "Unknown event record.";
    flushEventWarning(time, UniFmt::UnknownRecords);
    return OTF2_CALLBACK_SUCCESS;
}

OTF2_CallbackCode Otf2Data::HandleUnknownMarker()
{
    definitionHead() << "Unknown marker record.";
    flushDefinitionWarning(UniFmt::UnknownRecords);
    return OTF2_CALLBACK_SUCCESS;
}
