#include "query/context/ContextDerivation.h"

#include "query/context/GraphWalk.h"
#include "query/context/NaturalOrder.h"

#include <QRegularExpression>

#include <algorithm>
#include <cstring>
#include <memory>
#include <system_error>
#include <thread>
#include <vector>

namespace {

using Wire = Stp::TraceContext;

QString& nameField(QString& name)
{
    return name;
}

template <typename Record> QString& nameOfRecord(Record& record)
{
    return record.name;
}

QList<ContextData::AttributeValue> attributeList(const Ctp::Context::AttributeValues& values)
{
    QList<ContextData::AttributeValue> list;
    list.reserve(static_cast<qsizetype>(values.size()));
    for (const auto& [attribute, value] : values)
        list.push_back({ attribute, value });
    return list;
}

// Step 0: trace properties, attributes and source-code locations.
void readTraceContext(ContextData& target, const Wire& source)
{
    target.startTime = source.startTime;
    target.stopTime = source.stopTime - source.startTime == 0.0 ? source.startTime + 1.0 : source.stopTime;
    if (target.rangeStopTime - target.rangeStartTime == 0.0) {
        target.rangeStartTime = target.startTime;
        target.rangeStopTime = target.stopTime;
    } else {
        target.rangeStartTime = std::min(target.rangeStartTime, target.startTime);
        target.rangeStopTime = std::max(target.rangeStopTime, target.stopTime);
    }
    target.loadedStartTime = target.startTime;
    target.loadedStopTime = target.stopTime;
    target.startUnixTime.reset();
    if (source.startUnixTime != -1.0)
        target.startUnixTime = source.startUnixTime;

    const auto& counts = source.eventCounts;
    target.eventCounts
        = { counts.totalInTrace, counts.states, counts.messages, counts.collectives, counts.fileIo, counts.counter };

    if (!source.traceIdLong.empty())
        target.traceId = wireText(source.traceIdLong);
    else if (source.traceId != 0)
        target.traceId = QString::number(source.traceId);
    else
        target.traceId.clear();

    target.clockPeriod = source.clockPeriod;
    target.creator = wireText(source.creator);
    target.versionString = wireText(source.versionString);
    target.version = { source.version[0], source.version[1], source.version[2] };
    for (const std::string& comment : source.comments)
        target.comments.push_back(wireText(comment));

    for (const auto& [id, attribute] : source.attributes.attributes)
        target.attributes.insert(
            id, { attribute.type, attribute.source, wireText(attribute.name), wireText(attribute.description) });
    disambiguateNames(target.attributes, nameOfRecord<ContextData::Attribute>);

    for (const auto& [id, bytes] : source.attributes.attributeStrings) {
        const QString text = wireText(bytes);
        target.attributeStrings.insert(id, text);
        if (!target.attributeStringIds.contains(text))
            target.attributeStringIds.insert(text, id);
    }
    target.usedAttributeStrings = source.attributes.usedAttributeStrings;

    for (const auto& [id, path] : source.sourceCodeLocations.files)
        target.sourceFiles.insert(id, wireText(path));
    for (const auto& [id, location] : source.sourceCodeLocations.sourceCodeLocations)
        target.sourceCodeLocations.insert(id, { location.file, location.line });
}

// Sorts the children of every process reachable from the top level; each
// process is visited once, so parent cycles cannot loop.
void orderHierarchy(ContextData& target)
{
    std::sort(target.rootProcess.children.begin(), target.rootProcess.children.end());
    walkOnce({ target.rootProcess.children.rbegin(), target.rootProcess.children.rend() },
        [&](std::int32_t id, std::vector<std::int32_t>& next) {
            const auto found = target.processes.find(id);
            if (found == target.processes.end())
                return false;
            QList<std::int32_t>& children = found->children;
            std::sort(children.begin(), children.end());
            next.insert(next.end(), children.rbegin(), children.rend());
            return false;
        });
}

// Step 1: locations and location groups.
void readProcessContext(ContextData& target, const Wire& source)
{
    for (const auto& [id, location] : source.locations.locations) {
        ContextData::Process process;
        process.name = wireText(location.name);
        process.type = location.type;
        process.parent = location.parent;
        process.attributes = attributeList(location.attributes);
        if (process.name.contains(QLatin1String("cuda"), Qt::CaseInsensitive))
            target.hasCudaLocations = true;
        if (process.name.contains(QLatin1String("thread"), Qt::CaseInsensitive))
            target.hasThreadLocations = true;
        target.processes.insert(id, std::move(process));
    }

    for (const auto& [id, wireGroup] : source.locationGroups.groups) {
        auto found = target.locationGroups.find(id);
        if (found == target.locationGroups.end())
            found = target.locationGroups.insert(id, { wireText(wireGroup.name), -1, {}, {}, {}, false });
        target.hasLocationGroups = true;
        found->typeIsOne = wireGroup.type == 1;
        if (wireGroup.type == 2)
            target.typeTwoGroupIds.insert(id);
        found->paradigm = wireGroup.paradigm;
        for (const std::int32_t sub : wireGroup.subGroups)
            found->subGroups.insert(sub);
        for (const std::int32_t member : wireGroup.members)
            found->members.push_back(member);
        found->attributes += attributeList(wireGroup.attributes);
    }

    // One level of group members is replaced by that group's members.
    for (auto group = target.locationGroups.begin(); group != target.locationGroups.end(); ++group) {
        const QList<std::int32_t> taken = std::exchange(group->members, {});
        QList<std::int32_t> expanded;
        expanded.reserve(taken.size());
        for (const std::int32_t member : taken) {
            const auto inner = target.locationGroups.constFind(member);
            if (inner != target.locationGroups.cend())
                expanded += inner->members;
            else
                expanded.push_back(member);
        }
        group->members = std::move(expanded);
    }

    for (const auto& [id, name] : source.locationGroups.paradigms)
        target.paradigms.insert(id, wireText(name));

    for (const auto& [id, location] : source.locations.locations) {
        if (location.representative == id)
            continue;
        target.processes[id].hasRepresentative = true;
        target.processes[location.representative].represented.push_back(id);
        target.representativeOf.insert(id, location.representative);
    }

    target.systemTreeRoot = source.locationGroups.systemTreeRoot;
    target.hasSystemTreeRoot = target.systemTreeRoot != -1;

    target.rootProcess.name.clear();
    target.rootProcess.parent = 0;
    target.rootProcess.children.clear();
    // A parent that names no location makes its child a top-level one.
    std::vector<std::pair<std::int32_t, std::int32_t>> links;
    links.reserve(static_cast<std::size_t>(target.processes.size()));
    for (auto it = target.processes.cbegin(); it != target.processes.cend(); ++it)
        links.emplace_back(it.key(), it->parent);
    for (const auto& [id, parent] : links) {
        if (parent == id || !target.processes.contains(parent))
            target.rootProcess.children.push_back(id);
        else
            target.processes[parent].children.push_back(id);
    }
    orderHierarchy(target);

    disambiguateNames(target.processes, nameOfRecord<ContextData::Process>);
    target.processIds = target.processes.keys();
    std::sort(target.processIds.begin(), target.processIds.end());
    target.processIdsByName
        = sortedNaturally(target.processIds, [&](std::int32_t id) { return target.processes.value(id).name; });
    target.locationGroupIdsByName = sortedNaturally(
        target.locationGroups.keys(), [&](std::int32_t id) { return target.locationGroups.value(id).name; });
}

// Step 2: functions and function groups.
void readStateContext(ContextData& target, const Wire& source)
{
    for (const auto& [id, name] : source.states.groups)
        target.stateGroups.insert(id, { wireText(name), {} });
    for (const auto& [id, state] : source.states.states) {
        const QByteArray bytes = QByteArray::fromStdString(state.name);
        target.states.insert(
            id, { bytes, wireText(state.name), wireText(state.mangledName), state.group, state.sourceCodeLocation });
        target.stateGroups[state.group].states.insert(id);
    }
    disambiguateNames(target.states, nameOfRecord<ContextData::State>);
    disambiguateNames(target.stateGroups, nameOfRecord<ContextData::StateGroup>);
}

// Step 3: collective operation types.
void readCollectiveContext(ContextData& target, const Wire& source)
{
    for (const auto& [id, name] : source.collectiveTypes)
        target.collectives.insert(id, wireText(name));
    disambiguateNames(target.collectives, nameField);
    target.collectiveCommunicators.insert(source.collectiveCommunicators.begin(), source.collectiveCommunicators.end());
    target.collectiveTypesUsed.insert(source.collectiveTypesUsed.begin(), source.collectiveTypesUsed.end());
}

const QRegularExpression& ioFileSeparatorPattern()
{
    static const QRegularExpression pattern(QStringLiteral("[\\\\/]"));
    return pattern;
}

// Step 4: file I/O.
void readFileIoContext(ContextData& target, const Wire& source)
{
    const auto& io = source.fileIo;
    for (const auto& [id, name] : io.paradigms)
        target.ioParadigms.insert(id, { wireText(name), {} });

    for (const auto& [id, file] : io.files) {
        ContextData::IOFile record;
        record.path = wireText(file.name);
        const QRegularExpressionMatch match = ioFileSeparatorPattern().match(record.path);
        const QString separator = match.hasMatch() ? match.captured(0) : QStringLiteral("/");
        if (file.type == 1) {
            record.type = ContextData::IOFile::RegularFile;
        } else if (file.type == 2) {
            record.type = ContextData::IOFile::Directory;
            if (!record.path.endsWith(separator))
                record.path += separator;
        }
        record.systemTreeNode = file.systemTreeNode;
        record.attributes = attributeList(file.attributes);
        target.ioFiles.insert(id, std::move(record));
        target.ioFileIds.push_back(id);
    }

    for (const auto& [id, handle] : io.handles)
        target.ioHandles.insert(
            id, { handle.paradigm, handle.file, wireText(handle.name), handle.parent, handle.communicator, {} });
    for (const auto& [id, type] : io.operationTypes)
        target.ioOperationTypes.insert(id, { wireText(type.name), type.isMeta });
    for (const auto& [id, name] : io.flags)
        target.ioFlags.insert(id, wireText(name));
    target.defaultIoParadigm = io.defaultParadigm;

    disambiguateNames(target.ioHandles, nameOfRecord<ContextData::IOHandle>);
    disambiguateNames(target.ioOperationTypes, nameOfRecord<ContextData::IOType>);
    disambiguateNames(target.ioFlags, nameField);

    target.ioFileIds
        = sortedNaturally(target.ioFileIds, [&](std::int32_t id) { return target.ioFiles.value(id).path; });
    for (const std::int32_t id : target.ioFileIds) {
        const QString path = target.ioFiles.value(id).path;
        if (target.ioFilePaths.isEmpty() || target.ioFilePaths.back() != path)
            target.ioFilePaths.push_back(path);
    }

    // A handle naming itself as parent is left out of its own children.
    std::vector<std::pair<std::int32_t, std::int32_t>> links;
    for (auto it = target.ioHandles.cbegin(); it != target.ioHandles.cend(); ++it)
        links.emplace_back(it.key(), it->parent);
    for (const auto& [id, parent] : links) {
        if (parent == id)
            continue;
        const auto found = target.ioHandles.find(parent);
        if (found != target.ioHandles.end())
            found->children.push_back(id);
    }

    if (target.defaultIoParadigm == -1 && !target.ioParadigms.isEmpty()) {
        const QList<std::int32_t> ids = sortedNaturally(
            target.ioParadigms.keys(), [&](std::int32_t id) { return target.ioParadigms.value(id).name; });
        target.defaultIoParadigm = ids.front();
    }
}

// Step 5: messages.
void readMessageContext(ContextData& target, const Wire& source)
{
    std::vector<int> tags;
    tags.reserve(source.messages.tags.size());
    tags.assign(source.messages.tags.begin(), source.messages.tags.end());
    target.messageTags = CompressedSet<int>::fromValues(std::move(tags));
    target.messageCommunicators.insert(source.messages.communicators.begin(), source.messages.communicators.end());
    for (const auto& [id, type] : source.messages.types)
        target.messageTypes.insert(id, { type.messageClass, wireText(type.name) });
    disambiguateNames(target.messageTypes, nameOfRecord<ContextData::MessageType>);
    target.messageTagNames.insert(source.messageTagNames.begin(), source.messageTagNames.end());
}

// Step 6: counters.
void readCounterContext(ContextData& target, const Wire& source)
{
    for (const auto& [id, name] : source.counters.group)
        target.counterGroups.insert(id, { wireText(name), {} });
    disambiguateNames(target.counterGroups, nameOfRecord<ContextData::CounterGroup>);

    QList<std::int32_t> allLocations;
    allLocations.reserve(static_cast<qsizetype>(source.locations.locations.size()));
    for (const auto& [id, location] : source.locations.locations)
        allLocations.push_back(id);
    std::sort(allLocations.begin(), allLocations.end());

    for (const auto& [id, counter] : source.counters.counter) {
        ContextData::Counter record;
        if (counter.assignments.empty()) {
            record.locations = allLocations;
        } else {
            record.locations = QList<std::int32_t>(counter.assignments.begin(), counter.assignments.end());
            std::sort(record.locations.begin(), record.locations.end());
        }
        record.name = wireText(counter.name);
        record.unit = wireText(counter.unit);
        record.properties = counter.properties;
        record.group = counter.group;
        if (record.isStairstep() && !record.unit.isEmpty())
            record.unit += QStringLiteral("/s");
        if (!target.counters.emplace(id, std::move(record)).second)
            continue;
        const auto group = target.counterGroups.find(counter.group);
        if (group != target.counterGroups.end())
            group->counters.insert(id);
    }
    disambiguateNames(target.counters, nameOfRecord<ContextData::Counter>);

    QList<std::int32_t> ids;
    ids.reserve(static_cast<qsizetype>(target.counters.size()));
    for (const auto& [id, counter] : target.counters)
        ids.push_back(id);
    target.counterIdsByName = sortedNaturally(ids, [&](std::int32_t id) { return target.counters.at(id).name; });
}

// Step 7: markers, in the natural order of their descriptions.
void readMarkerContext(ContextData& target, const Wire& source)
{
    for (const auto& [id, name] : source.markers.groups)
        target.markerGroups.insert(id, wireText(name));
    disambiguateNames(target.markerGroups, nameField);
    for (const auto& [id, definition] : source.markers.definitions)
        target.markerDefinitions.insert(id, { wireText(definition.name), definition.group, definition.severity });
    disambiguateNames(target.markerDefinitions, nameOfRecord<ContextData::MarkerDefinition>);

    QList<ContextData::Marker> markers;
    markers.reserve(static_cast<qsizetype>(source.markers.occurrences.size()));
    for (const auto& occurrence : source.markers.occurrences)
        markers.push_back({ occurrence.timestamp, occurrence.location, occurrence.token,
            wireText(occurrence.description), occurrence.duration, false, 0 });
    target.markers += sortedNaturally(markers, [](const ContextData::Marker& m) { return m.description; });
}

} // namespace

QString wireText(const std::string& bytes)
{
    const std::size_t end = bytes.find('\0');
    return QString::fromUtf8(bytes.data(), static_cast<qsizetype>(end == std::string::npos ? bytes.size() : end));
}

ProcessContextData::ProcessContextData(ContextData* target, int step, const Stp::TraceContext* source)
    : m_target(target)
    , m_step(step)
    , m_source(source)
{
}

void ProcessContextData::run()
{
    runStep(*m_target, m_step, *m_source);
}

void ProcessContextData::runStep(ContextData& target, int step, const Stp::TraceContext& source)
{
    switch (step) {
    case 0:
        readTraceContext(target, source);
        break;
    case 1:
        readProcessContext(target, source);
        break;
    case 2:
        readStateContext(target, source);
        break;
    case 3:
        readCollectiveContext(target, source);
        break;
    case 4:
        readFileIoContext(target, source);
        break;
    case 5:
        readMessageContext(target, source);
        break;
    case 6:
        readCounterContext(target, source);
        break;
    case 7:
        readMarkerContext(target, source);
        break;
    default:
        break;
    }
}

void deriveContextData(ContextData& target, const Stp::TraceContext& source)
{
    std::vector<std::thread> threads;
    threads.reserve(ProcessContextData::stepCount);
    for (int step = 0; step < ProcessContextData::stepCount; ++step) {
        try {
            threads.emplace_back([step, &target, &source] { ProcessContextData(&target, step, &source).run(); });
        } catch (const std::system_error&) {
            // No thread to be had: this step runs here, beside the others.
            ProcessContextData(&target, step, &source).run();
        }
    }
    for (std::thread& thread : threads)
        thread.join();
    target.postRun();
}
