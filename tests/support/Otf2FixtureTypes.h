#pragma once

// Plain C++ descriptions of the OTF2 definitions that Otf2ArchiveWriter
// writes. No OTF2 header is needed to use them.

#include <cstdint>
#include <optional>
#include <string>
#include <variant>
#include <vector>

namespace otf2test {

// An undefined 32-bit reference (string, group, region, node, ...).
inline constexpr uint32_t kUndefined = 0xFFFFFFFFu;
// An undefined location.
inline constexpr uint64_t kUndefinedLocation = ~uint64_t { 0 };

// The enumerations below carry OTF2's own numbers (Otf2ArchiveWriter.cpp
// checks this at compile time), so a test may also cast any raw value,
// valid or not, into them.

enum class LocationType : uint8_t { Unknown = 0, CpuThread = 1, AcceleratorStream = 2, Metric = 3 };

enum class LocationGroupType : uint8_t { Unknown = 0, Process = 1, Accelerator = 2 };

enum class SystemTreeDomain : uint8_t {
    Machine = 0,
    SharedMemory = 1,
    Numa = 2,
    Socket = 3,
    Cache = 4,
    Core = 5,
    ProcessingUnit = 6,
    AcceleratorDevice = 7,
    NetworkingDevice = 8,
};

enum class RegionRole : uint8_t {
    Unknown = 0,
    Function = 1,
    Wrapper = 2,
    Loop = 3,
    Code = 4,
    Parallel = 5,
    Barrier = 15,
    ImplicitBarrier = 16,
    Task = 20,
    CollOne2All = 23,
    CollAll2One = 24,
    CollAll2All = 25,
    CollOther = 26,
    FileIo = 27,
    Point2Point = 28,
    Rma = 29,
    DataTransfer = 30,
    Artificial = 31,
    ThreadCreate = 32,
    ThreadWait = 33,
};

enum class Paradigm : uint8_t {
    Unknown = 0,
    User = 1,
    Compiler = 2,
    OpenMp = 3,
    Mpi = 4,
    Cuda = 5,
    MeasurementSystem = 6,
    Pthread = 7,
    Hardware = 10,
    Shmem = 13,
    Sampling = 21,
    None = 22,
};

enum class ParadigmClass : uint8_t { Process = 0, ThreadForkJoin = 1, ThreadCreateWait = 2, Accelerator = 3 };

enum class ParadigmProperty : uint8_t { CommNameTemplate = 0, RmaWinNameTemplate = 1, RmaOnly = 2 };

enum class GroupType : uint8_t {
    Unknown = 0,
    Locations = 1,
    Regions = 2,
    Metric = 3,
    CommLocations = 4,
    CommGroup = 5,
    CommSelf = 6,
};

// Type of an attribute, property or metric value.
enum class ValueType : uint8_t {
    None = 0, // "take the type from the value held" where a type is optional
    Uint8 = 1,
    Uint16 = 2,
    Uint32 = 3,
    Uint64 = 4,
    Int8 = 5,
    Int16 = 6,
    Int32 = 7,
    Int64 = 8,
    Float = 9,
    Double = 10,
    String = 11,
    Attribute = 12,
    Location = 13,
    Region = 14,
    Group = 15,
    Metric = 16,
    Comm = 17,
    Parameter = 18,
    RmaWin = 19,
    SourceCodeLocation = 20,
    CallingContext = 21,
    InterruptGenerator = 22,
    IoFile = 23,
    IoHandle = 24,
    LocationGroup = 25,
};

enum class MetricType : uint8_t { Other = 0, Papi = 1, Rusage = 2, User = 3 };

// Value kind in the low four bits, timing in the high four.
enum class MetricMode : uint8_t {
    AccumulatedStart = 0x00,
    AccumulatedPoint = 0x10,
    AccumulatedLast = 0x20,
    AccumulatedNext = 0x30,
    AbsolutePoint = 0x11,
    AbsoluteLast = 0x21,
    AbsoluteNext = 0x31,
    RelativePoint = 0x12,
    RelativeLast = 0x22,
    RelativeNext = 0x32,
};

enum class Base : uint8_t { Binary = 0, Decimal = 1 };

enum class MetricOccurrence : uint8_t { SynchronousStrict = 0, Synchronous = 1, Asynchronous = 2 };

enum class RecorderKind : uint8_t { Unknown = 0, Abstract = 1, Cpu = 2, Gpu = 3 };

enum class MetricScope : uint8_t { Location = 0, LocationGroup = 1, SystemTreeNode = 2, Group = 3 };

enum class CollectiveOp : uint8_t {
    Barrier = 0,
    Bcast = 1,
    Gather = 2,
    Gatherv = 3,
    Scatter = 4,
    Scatterv = 5,
    Allgather = 6,
    Allgatherv = 7,
    Alltoall = 8,
    Alltoallv = 9,
    Alltoallw = 10,
    Allreduce = 11,
    Reduce = 12,
    ReduceScatter = 13,
    Scan = 14,
    Exscan = 15,
    ReduceScatterBlock = 16,
};

enum class InterruptGeneratorMode : uint8_t { Time = 0, Count = 1 };

// A value of an attribute or property. Write integers with their type
// (uint64_t{7}, int64_t{-1}) so the alternative is plain; a text becomes a
// string definition. References (regions, locations, ...) are uint64_t.
using Scalar = std::variant<uint64_t, int64_t, double, std::string>;

// One named, typed value of a system tree node, location group or location.
// With type None the type follows the value: Uint64, Int64, Double or String.
struct Property {
    std::string name;
    Scalar value;
    ValueType type = ValueType::None;
};

struct ParadigmPropertyValue {
    ParadigmProperty property = ParadigmProperty::CommNameTemplate;
    Scalar value;
    ValueType type = ValueType::None;
};

// One additional attribute of an event. Its type is the type of the
// attribute's definition (or, for an undefined attribute, follows the value).
struct EventAttribute {
    uint32_t attribute = kUndefined;
    Scalar value;
};
using EventAttributes = std::vector<EventAttribute>;

// Metric value types follow the alternative: Int64, Uint64 or Double.
using MetricValue = std::variant<int64_t, uint64_t, double>;

// Timer ticks per second, offset of tick 0 and length of the trace. When
// no clock properties are given, the writer uses a resolution of 1e9 and
// takes offset and length from the events' first and last timestamps.
struct ClockProperties {
    uint64_t timerResolution = 1'000'000'000;
    uint64_t globalOffset = 0;
    uint64_t traceLength = 0;
};

struct ParadigmDefinition {
    Paradigm paradigm = Paradigm::Unknown;
    std::string name;
    ParadigmClass paradigmClass = ParadigmClass::Process;
    std::vector<ParadigmPropertyValue> properties;
};

struct SystemTreeNode {
    uint32_t id = 0;
    std::string name;
    std::string className;
    uint32_t parent = kUndefined;
    std::vector<SystemTreeDomain> domains;
    std::vector<Property> properties;
};

// A process or accelerator context.
struct LocationGroup {
    uint32_t id = 0;
    std::string name;
    LocationGroupType type = LocationGroupType::Process;
    uint32_t systemTreeParent = kUndefined;
    uint32_t creatingLocationGroup = kUndefined;
    std::vector<Property> properties;
};

// A thread, accelerator stream or metric location. Ids may be sparse
// (process << 32 | thread is common). The event count written into the
// definition is the number of events given for the location, unless
// numberOfEvents is set.
struct Location {
    uint64_t id = 0;
    std::string name;
    LocationType type = LocationType::CpuThread;
    uint32_t group = kUndefined;
    std::optional<uint64_t> numberOfEvents;
    std::vector<Property> properties;
};

// An empty canonical name repeats the name; an empty source file is
// written as an undefined string.
struct Region {
    uint32_t id = 0;
    std::string name;
    std::string canonicalName;
    std::string description;
    RegionRole role = RegionRole::Function;
    Paradigm paradigm = Paradigm::User;
    std::string sourceFile;
    uint32_t beginLine = 0;
    uint32_t endLine = 0;
};

// Members are location ids (Locations, CommLocations), ranks into the
// paradigm's CommLocations group (CommGroup), region ids or metric ids.
struct Group {
    uint32_t id = 0;
    std::string name;
    GroupType type = GroupType::CommGroup;
    Paradigm paradigm = Paradigm::Mpi;
    bool globalMembers = false;
    std::vector<uint64_t> members;
};

// A communicator over a group; sub-communicators name their parent.
struct Comm {
    uint32_t id = 0;
    std::string name;
    uint32_t group = kUndefined;
    uint32_t parent = kUndefined;
};

struct Attribute {
    uint32_t id = 0;
    std::string name;
    std::string description;
    ValueType type = ValueType::Uint64;
};

struct MetricMember {
    uint32_t id = 0;
    std::string name;
    std::string description;
    MetricType type = MetricType::Other;
    MetricMode mode = MetricMode::AccumulatedStart;
    ValueType valueType = ValueType::Uint64;
    Base base = Base::Decimal;
    int64_t exponent = 0;
    std::string unit = "#";
};

// A profiling parameter; its values are ParameterString/Int/UnsignedInt events.
enum class ParameterType : uint8_t { String = 0, Int64 = 1, Uint64 = 2 };

struct Parameter {
    uint32_t id = 0;
    std::string name;
    ParameterType type = ParameterType::Int64;
};

// Metric classes and instances share one id space (the metric reference).
struct MetricClass {
    uint32_t id = 0;
    std::vector<uint32_t> members;
    MetricOccurrence occurrence = MetricOccurrence::SynchronousStrict;
    RecorderKind recorderKind = RecorderKind::Cpu;
};

struct MetricInstance {
    uint32_t id = 0;
    uint32_t metricClass = kUndefined;
    uint64_t recorder = kUndefinedLocation;
    MetricScope scope = MetricScope::Location;
    uint64_t scopeRef = 0;
};

// Source of calling-context samples (a timer or an event counter).
struct InterruptGenerator {
    uint32_t id = 0;
    std::string name;
    InterruptGeneratorMode mode = InterruptGeneratorMode::Time;
    Base base = Base::Decimal;
    int64_t exponent = 0;
    uint64_t period = 0;
};

// One node of the calling-context tree: a region below its parent node.
struct CallingContext {
    uint32_t id = 0;
    uint32_t region = kUndefined;
    uint32_t parent = kUndefined;
};

// A thumbnail of the archive: a header and its samples, one value per
// metric reference each. type is OTF2's thumbnail type (0 region, 3
// communicator, 4 RMA window, 5 I/O handle).
struct ThumbnailSample {
    uint64_t baseline = 0;
    std::vector<uint64_t> values;
};

struct Thumbnail {
    std::string name;
    std::string description;
    uint8_t type = 0;
    std::vector<uint64_t> refs;
    std::vector<ThumbnailSample> samples;
};

} // namespace otf2test
