#pragma once

#include "query/BaseQueryData.h"

#include "utils/CompressedSet.h"

#include <QByteArray>
#include <QHash>
#include <QList>
#include <QSet>
#include <QString>

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <unordered_map>
#include <unordered_set>

// The trees of a context: built by the client's shared layer from the
// tables below (buildContextTrees), which this layer cannot see.
template <typename Data> class TreeNode;
struct LocationData;
class IOTree;

// The client's model of one trace's definitions: locations and their
// groups, functions, communicators, collectives, messages, file I/O,
// counters, markers, attributes, source locations, time range and identity.
// Filled from the context reply by deriveContextData(); afterwards it is
// read on the GUI thread. Ids are the trace's own (-1: none) and change only
// when contexts of several traces are merged with appendData().
class ContextData : public BaseQueryData {
public:
    struct AttributeValue {
        std::int32_t attribute = 0;
        double value = 0.0;
        friend bool operator==(const AttributeValue&, const AttributeValue&) = default;
    };

    struct Version {
        std::uint8_t major = 0;
        std::uint8_t minor = 0;
        std::uint8_t patch = 0;
        friend bool operator==(const Version&, const Version&) = default;
    };

    struct Process {
        QString name;
        std::int32_t type = 0;
        std::int32_t parent = 0;
        bool hasRepresentative = false;
        QList<std::int32_t> children;
        QList<std::int32_t> represented;
        QList<AttributeValue> attributes;
    };

    struct LocationGroup {
        QString name;
        std::int32_t paradigm = -1;
        QList<std::int32_t> members;
        QSet<std::int32_t> subGroups;
        QList<AttributeValue> attributes;
        bool typeIsOne = false;
    };

    struct SourceCodeLocation {
        std::int32_t file = -1;
        std::int32_t line = 0;
    };

    struct State {
        QByteArray nameBytes;
        QString name;
        QString mangledName;
        std::int32_t group = -1;
        std::int32_t sourceCodeLocation = -1;
    };

    struct StateGroup {
        QString name;
        QSet<std::int32_t> states;
    };

    struct MessageType {
        std::int32_t messageClass = 0;
        QString name;
    };

    struct ParallelParadigm {
        QString name;
        std::set<std::int32_t> communicators;
    };

    struct IOFile {
        enum Type : std::int32_t { Unknown = -1, RegularFile = 1, Directory = 2 };
        QString path;
        Type type = Unknown;
        std::int32_t systemTreeNode = -1;
        QList<AttributeValue> attributes;
    };

    struct IOParadigm {
        QString name;
        QSet<std::int32_t> ids;
    };

    struct IOHandle {
        std::int32_t paradigm = -1;
        std::int32_t file = -1;
        QString name;
        std::int32_t parent = -1;
        std::int32_t communicator = -1;
        QList<std::int32_t> children;
    };

    struct IOType {
        QString name;
        bool isMeta = false;
    };

    struct Counter {
        QString name;
        std::int32_t group = -1;
        QString unit;
        std::uint32_t properties = 0;
        QList<std::int32_t> locations;

        static constexpr std::uint32_t stairstepFlag = 0x1000;
        bool isStairstep() const { return (properties & stairstepFlag) != 0; }
    };

    struct CounterGroup {
        QString name;
        QSet<std::int32_t> counters;
    };

    struct MarkerDefinition {
        QString name;
        std::int32_t group = -1;
        std::int32_t severity = 0;
    };

    struct Marker {
        double time = 0.0;
        std::int32_t location = -1;
        std::int32_t token = -1;
        QString description;
        double duration = 0.0;
        bool custom = false;
        std::int32_t customNumber = 0;
    };

    struct Attribute {
        std::int32_t type = 0;
        std::uint32_t source = 0;
        QString name;
        QString description;
    };

    struct EventCounts {
        std::uint64_t totalInTrace = 0;
        std::uint64_t stateEvents = 0;
        std::uint64_t messageEvents = 0;
        std::uint64_t collectiveEvents = 0;
        std::uint64_t fileIoEvents = 0;
        std::uint64_t counterEvents = 0;
        friend bool operator==(const EventCounts&, const EventCounts&) = default;
    };

    ContextData();
    ContextData(const ContextData&) = default;
    ContextData& operator=(const ContextData&) = default;
    ContextData(ContextData&&) = default;
    ContextData& operator=(ContextData&&) = default;
    ~ContextData() override = default;

    // "Unknown", or the file's base name, ":" and the line.
    QString sourceLocationText(std::int32_t id) const;
    // Moves startTime, stopTime and the marker times by the change of the
    // offset; the loaded and range times stay.
    void setTimeOffset(double offset);
    // Locations of the groups level steps below group, each key the group
    // at that level (or target), deeper groups' locations first. Every group
    // is visited at most once, so a cyclic hierarchy ends.
    void collectLocationsByGroupLevel(std::int32_t group, int level,
        std::map<std::int32_t, QList<std::int32_t>>& result, std::int32_t target = -1) const;

    // The context-wide lists, paradigm inheritance and communicator tables
    // that need the results of several derivation steps.
    void postRun();
    // Merges another trace's context into this one (comparison views).
    void appendData(const ContextData& other);

    // Lookups for displays and views.
    // The id of the I/O paradigm named name exactly; the smallest such id
    // when several share it (hash order is not stable), -1 when none.
    std::int32_t idByName(const QString& name) const;
    // The path of the file an I/O handle works on; the handle's own name
    // when it names no file (-1); "Unknown" for an unknown handle or file
    // and for an empty name.
    QString groupNameOf(std::int32_t handle) const;
    QString ioOperationName(std::int32_t operation, const QSet<std::int32_t>& flags) const;
    std::optional<QString> sourceFileOf(const State& state) const;
    // The group below root whose sub-groups contain group; -1 when none.
    std::int32_t parentGroupOf(std::int32_t root, std::int32_t group) const;
    // Per depth the common prefix of the group names at that depth ("*"
    // where they differ); returns the height below group.
    int collectGroupLevels(std::int32_t group, std::map<int, QString>& levels, int depth = 0) const;
    bool isSharedMemoryDomain(const QList<AttributeValue>& properties) const;
    static QString fileKindText(std::int32_t kind);

    QString printResult() const override;

    // Identity and clock.
    QString traceId;
    double clockPeriod = 0.0;
    QString creator;
    Version version;
    QString versionString;
    QList<QString> comments;

    // Locations and location groups.
    bool hasCudaLocations = false;
    bool hasThreadLocations = false;
    bool hasSystemTreeRoot = false;
    bool hasTraceFeatureFour = false;
    Process rootProcess;
    QHash<std::int32_t, Process> processes;
    QList<std::int32_t> processIds;
    QList<std::int32_t> processIdsByName;
    QHash<std::int32_t, LocationGroup> locationGroups;
    bool hasLocationGroups = false;
    QList<std::int32_t> locationGroupIdsByName;
    QHash<std::int32_t, QString> paradigms;
    std::int32_t systemTreeRoot = -1;
    QHash<std::int32_t, std::int32_t> inheritedParadigms;

    // Source code.
    QHash<std::int32_t, QString> sourceFiles;
    QHash<std::int32_t, SourceCodeLocation> sourceCodeLocations;

    // Time range, in ticks.
    std::optional<double> startUnixTime;
    double loadedStartTime = 0.0;
    double loadedStopTime = 0.0;
    double startTime = 0.0;
    double stopTime = 0.0;
    double rangeStartTime = 0.0;
    double rangeStopTime = 0.0;
    double timeOffset = 0.0;

    // Functions.
    QHash<std::int32_t, State> states;
    QHash<std::int32_t, StateGroup> stateGroups;

    // Group classes and collectives.
    QSet<std::int32_t> typeTwoGroupIds;
    QList<std::int32_t> typeTwoGroupIdsByName;
    QHash<std::int32_t, QString> collectives;
    QList<std::int32_t> collectiveIdsByName;
    std::unordered_set<std::int32_t> collectiveCommunicators;
    std::unordered_set<std::int32_t> collectiveTypesUsed;

    // Messages.
    CompressedSet<int> messageTags;
    QHash<std::int32_t, MessageType> messageTypes;
    std::unordered_map<std::int32_t, std::string> messageTagNames;
    QHash<std::int32_t, ParallelParadigm> messageCommunicatorsByParadigm;
    QList<std::int32_t> messageParadigmIdsByName;
    std::unordered_set<std::int32_t> messageCommunicators;
    QList<std::int32_t> messageCommunicatorIdsByName;
    QHash<std::int32_t, std::int32_t> representativeOf;

    // File I/O.
    QHash<std::int32_t, IOFile> ioFiles;
    QHash<std::int32_t, IOParadigm> ioParadigms;
    std::int32_t defaultIoParadigm = -1;
    QHash<std::int32_t, IOHandle> ioHandles;
    QList<QString> ioFilePaths;
    QList<std::int32_t> ioFileIds;
    QHash<std::int32_t, IOType> ioOperationTypes;
    QHash<std::int32_t, QString> ioFlags;

    // Communicators by inherited paradigm.
    QHash<std::int32_t, ParallelParadigm> collectiveCommunicatorsByParadigm;
    QList<std::int32_t> collectiveParadigmIds;
    QList<std::int32_t> collectiveParadigmIdsByName;

    // Counters.
    std::unordered_map<std::int32_t, Counter> counters;
    QHash<std::int32_t, CounterGroup> counterGroups;
    QList<std::int32_t> counterIdsByName;

    // Markers.
    QHash<std::int32_t, QString> markerGroups;
    QHash<std::int32_t, MarkerDefinition> markerDefinitions;
    QList<Marker> markers;

    // Attributes and event counts.
    QHash<std::int32_t, Attribute> attributes;
    QHash<std::int32_t, QString> attributeStrings;
    QHash<QString, std::int32_t> attributeStringIds;
    std::unordered_map<std::int32_t, CompressedSet<int>> usedAttributeStrings;
    EventCounts eventCounts;

    // The processes as trees: under the group hierarchy, and under the
    // system's nodes, devices and streams (null without a root group).
    // Built once when the context is received, then only read; copies of
    // the context share them.
    std::shared_ptr<TreeNode<LocationData>> softwareTree;
    std::shared_ptr<TreeNode<LocationData>> hardwareTree;
    // The I/O handles: under their parent handles (with a file level where
    // the file changes), and under their files.
    std::shared_ptr<IOTree> ioHandleTree;
    std::shared_ptr<IOTree> ioFileTree;

private:
    void rebuildCommunicatorLists();
};
