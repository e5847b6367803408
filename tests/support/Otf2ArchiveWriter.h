#pragma once

#include "support/Otf2FixtureTypes.h"

#include <otf2/otf2.h>

#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace otf2test {

// Builds a small OTF2 archive in memory and writes it through the OTF2
// writer API, so that a reader test shows every definition and event it
// relies on.
//
//   Otf2ArchiveWriter w;
//   w.locationGroup({.id = 0, .name = "MPI Rank 0"});
//   w.location({.id = 0, .name = "Master thread", .group = 0});
//   w.region({.id = 1, .name = "main"});
//   w.enter(0, 100, 1).leave(0, 200, 1);
//   auto anchor = w.write(tempDir);   // tempDir/traces.otf2
//
// Ids are the test's own, as they appear in the archive. Events of one
// location are written in the order given; their timestamps must not
// decrease (the OTF2 writer refuses that). Names are turned into string
// definitions in the order in which they are first given.
//
// write() first checks that every reference is defined and every id is
// defined once, and throws std::logic_error naming each problem, so that a
// typo does not silently test something else. A test that wants such an
// archive says so with allowUndefinedReferences() or
// allowDuplicateDefinitions().
class Otf2ArchiveWriter {
public:
    Otf2ArchiveWriter();
    ~Otf2ArchiveWriter();
    Otf2ArchiveWriter(Otf2ArchiveWriter&&) noexcept;
    Otf2ArchiveWriter& operator=(Otf2ArchiveWriter&&) noexcept;
    Otf2ArchiveWriter(const Otf2ArchiveWriter&) = delete;
    Otf2ArchiveWriter& operator=(const Otf2ArchiveWriter&) = delete;

    // Archive as a whole. The name gives <name>.otf2, <name>.def and the
    // directory <name>/ of the per-location files; default "traces".
    Otf2ArchiveWriter& archiveName(std::string name);
    Otf2ArchiveWriter& creator(std::string text);
    Otf2ArchiveWriter& description(std::string text);
    Otf2ArchiveWriter& machineName(std::string text);
    // Trace property such as "OTF2::MPI_COMMUNICATION_COMPLETE" = "true".
    Otf2ArchiveWriter& traceProperty(std::string name, std::string value);
    Otf2ArchiveWriter& clockProperties(ClockProperties clock);

    // Global definitions, written in this order of kinds and, within a
    // kind, in the order given.
    uint32_t string(const std::string& text); // id of the text, defined on first use
    Otf2ArchiveWriter& paradigm(ParadigmDefinition definition);
    Otf2ArchiveWriter& attribute(Attribute definition);
    Otf2ArchiveWriter& systemTreeNode(SystemTreeNode definition);
    Otf2ArchiveWriter& locationGroup(LocationGroup definition);
    Otf2ArchiveWriter& location(Location definition);
    Otf2ArchiveWriter& region(Region definition);
    Otf2ArchiveWriter& group(Group definition);
    Otf2ArchiveWriter& comm(Comm definition);
    Otf2ArchiveWriter& metricMember(MetricMember definition);
    Otf2ArchiveWriter& metricClass(MetricClass definition);
    Otf2ArchiveWriter& metricInstance(MetricInstance definition);
    Otf2ArchiveWriter& parameter(Parameter definition);
    Otf2ArchiveWriter& interruptGenerator(InterruptGenerator definition);
    Otf2ArchiveWriter& callingContext(CallingContext definition);
    // Written with OTF2's thumbnail writer after the global definitions.
    Otf2ArchiveWriter& thumbnail(Thumbnail definition);

    // Local definition of a location: its clock offset at a time.
    Otf2ArchiveWriter& clockOffset(uint64_t location, uint64_t time, int64_t offset, double standardDeviation = 0.0);

    // Events, appended to the location's event list. Times are timer ticks.
    Otf2ArchiveWriter& enter(uint64_t location, uint64_t time, uint32_t region, EventAttributes attributes = {});
    Otf2ArchiveWriter& leave(uint64_t location, uint64_t time, uint32_t region, EventAttributes attributes = {});
    // receiver and sender are ranks in the communicator's group.
    Otf2ArchiveWriter& mpiSend(uint64_t location, uint64_t time, uint32_t receiver, uint32_t comm, uint32_t tag,
        uint64_t length, EventAttributes attributes = {});
    Otf2ArchiveWriter& mpiRecv(uint64_t location, uint64_t time, uint32_t sender, uint32_t comm, uint32_t tag,
        uint64_t length, EventAttributes attributes = {});
    Otf2ArchiveWriter& mpiIsend(uint64_t location, uint64_t time, uint32_t receiver, uint32_t comm, uint32_t tag,
        uint64_t length, uint64_t request, EventAttributes attributes = {});
    Otf2ArchiveWriter& mpiIsendComplete(
        uint64_t location, uint64_t time, uint64_t request, EventAttributes attributes = {});
    Otf2ArchiveWriter& mpiIrecvRequest(
        uint64_t location, uint64_t time, uint64_t request, EventAttributes attributes = {});
    Otf2ArchiveWriter& mpiIrecv(uint64_t location, uint64_t time, uint32_t sender, uint32_t comm, uint32_t tag,
        uint64_t length, uint64_t request, EventAttributes attributes = {});
    Otf2ArchiveWriter& mpiRequestTest(
        uint64_t location, uint64_t time, uint64_t request, EventAttributes attributes = {});
    Otf2ArchiveWriter& mpiRequestCancelled(
        uint64_t location, uint64_t time, uint64_t request, EventAttributes attributes = {});
    Otf2ArchiveWriter& mpiCollectiveBegin(uint64_t location, uint64_t time, EventAttributes attributes = {});
    // root is a rank in the communicator, or kUndefined when there is none.
    Otf2ArchiveWriter& mpiCollectiveEnd(uint64_t location, uint64_t time, CollectiveOp op, uint32_t comm, uint32_t root,
        uint64_t sizeSent, uint64_t sizeReceived, EventAttributes attributes = {});
    // A non-blocking collective: the request, and its completion (on any
    // location of the same process) with the operation's data.
    Otf2ArchiveWriter& nonBlockingCollectiveRequest(
        uint64_t location, uint64_t time, uint64_t request, EventAttributes attributes = {});
    Otf2ArchiveWriter& nonBlockingCollectiveComplete(uint64_t location, uint64_t time, CollectiveOp op, uint32_t comm,
        uint32_t root, uint64_t sizeSent, uint64_t sizeReceived, uint64_t request, EventAttributes attributes = {});
    Otf2ArchiveWriter& programBegin(uint64_t location, uint64_t time, const std::string& programName,
        const std::vector<std::string>& arguments = {}, EventAttributes attributes = {});
    Otf2ArchiveWriter& programEnd(
        uint64_t location, uint64_t time, int64_t exitStatus, EventAttributes attributes = {});
    // metric is a metric class or instance; one value per class member.
    // Parameter values; the parameter is a Parameter definition's id.
    Otf2ArchiveWriter& parameterString(
        uint64_t location, uint64_t time, uint32_t parameter, const std::string& text, EventAttributes attributes = {});
    Otf2ArchiveWriter& parameterInt(
        uint64_t location, uint64_t time, uint32_t parameter, int64_t value, EventAttributes attributes = {});
    Otf2ArchiveWriter& parameterUnsignedInt(
        uint64_t location, uint64_t time, uint32_t parameter, uint64_t value, EventAttributes attributes = {});
    Otf2ArchiveWriter& metric(uint64_t location, uint64_t time, uint32_t metric, std::vector<MetricValue> values,
        EventAttributes attributes = {});
    Otf2ArchiveWriter& measurementOnOff(uint64_t location, uint64_t time, bool on, EventAttributes attributes = {});
    Otf2ArchiveWriter& bufferFlush(
        uint64_t location, uint64_t time, uint64_t stopTime, EventAttributes attributes = {});
    Otf2ArchiveWriter& callingContextEnter(uint64_t location, uint64_t time, uint32_t callingContext,
        uint32_t unwindDistance, EventAttributes attributes = {});
    Otf2ArchiveWriter& callingContextLeave(
        uint64_t location, uint64_t time, uint32_t callingContext, EventAttributes attributes = {});
    Otf2ArchiveWriter& callingContextSample(uint64_t location, uint64_t time, uint32_t callingContext,
        uint32_t unwindDistance, uint32_t interruptGenerator, EventAttributes attributes = {});

    // Records this writer has no method of its own for: the test writes them
    // through OTF2's writer API. A raw event is written in its place among
    // the location's events; raw global definitions after every other
    // global definition; raw snapshot records into the location's snapshot
    // file (OTF2_SnapWriter), which is written only when one is given.
    using RawEvent = std::function<OTF2_ErrorCode(OTF2_EvtWriter*, OTF2_AttributeList*, OTF2_TimeStamp)>;
    using RawDefinition = std::function<OTF2_ErrorCode(OTF2_GlobalDefWriter*)>;
    using RawSnapshots = std::function<OTF2_ErrorCode(OTF2_SnapWriter*)>;
    Otf2ArchiveWriter& rawEvent(uint64_t location, uint64_t time, RawEvent write, EventAttributes attributes = {});
    Otf2ArchiveWriter& rawDefinition(RawDefinition write);
    Otf2ArchiveWriter& rawSnapshots(uint64_t location, RawSnapshots write);

    // Deliberate faults. Undefined references: events or definitions may
    // name regions, calling contexts, groups, locations ... that are not
    // defined. Duplicate definitions: an id may be defined more than once
    // (each record is written; a Location written twice also counts twice
    // in the anchor file's number of locations).
    Otf2ArchiveWriter& allowUndefinedReferences(bool allow = true);
    Otf2ArchiveWriter& allowDuplicateDefinitions(bool allow = true);

    // Writes the archive into directory (created when missing) and returns
    // the anchor file's path, <directory>/<name>.otf2. Every defined
    // location gets an event file and a local definition file, also when it
    // has no events. Throws std::logic_error for the faults above,
    // std::runtime_error when the archive exists already or OTF2 fails.
    std::filesystem::path write(const std::filesystem::path& directory) const;

private:
    struct State;
    std::unique_ptr<State> m_state;
};

} // namespace otf2test
