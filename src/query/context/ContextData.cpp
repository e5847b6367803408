#include "query/context/ContextData.h"

#include "query/context/ContextMerge.h"
#include "query/context/GraphWalk.h"
#include "query/context/NaturalOrder.h"

#include <QCoreApplication>
#include <QDebug>

#include <algorithm>
#include <cmath>
#include <deque>
#include <functional>
#include <limits>
#include <vector>

namespace {

QString unknownText()
{
    return QCoreApplication::translate("ContextData", "Unknown");
}

template <typename Table> QString nameIn(const Table& table, std::int32_t id)
{
    return table.value(id);
}

} // namespace

ContextData::ContextData()
{
    queryId = -1;
    transactionId = std::numeric_limits<transaction_t>::max();
}

QString ContextData::printResult() const
{
    return BaseQueryData::printResult();
}

QString ContextData::sourceLocationText(std::int32_t id) const
{
    const auto found = sourceCodeLocations.constFind(id);
    if (id == -1 || found == sourceCodeLocations.cend() || found->file < 0 || found->line <= 0)
        return unknownText();
    const QString text = sourceFiles.value(found->file) + QLatin1Char(':') + QString::number(found->line);
    return text.mid(text.lastIndexOf(QLatin1Char('/')) + 1);
}

void ContextData::setTimeOffset(double offset)
{
    const double delta = offset - timeOffset;
    timeOffset = offset;
    startTime += delta;
    stopTime += delta;
    for (Marker& marker : markers)
        marker.time += delta;
}

void ContextData::collectLocationsByGroupLevel(
    std::int32_t group, int level, std::map<std::int32_t, QList<std::int32_t>>& result, std::int32_t target) const
{
    // Each group at most once per call tree, whatever the sub-group links.
    QSet<std::int32_t> visited;
    const std::function<void(std::int32_t, int, std::int32_t)> collect
        = [&](std::int32_t id, int depth, std::int32_t into) {
              if (visited.contains(id))
                  return;
              visited.insert(id);
              const LocationGroup entry = locationGroups.value(id);
              if (depth > 0) {
                  for (const std::int32_t sub : entry.subGroups)
                      collect(sub, depth - 1, -1);
                  return;
              }
              const std::int32_t key = into == -1 ? id : into;
              for (const std::int32_t sub : entry.subGroups)
                  collect(sub, depth, key);
              if (!entry.members.isEmpty())
                  result[key] += entry.members;
          };
    collect(group, level, target);
}

std::int32_t ContextData::idByName(const QString& name) const
{
    std::optional<std::int32_t> found;
    for (auto it = ioParadigms.cbegin(); it != ioParadigms.cend(); ++it) {
        if (it.value().name == name && (!found || it.key() < *found))
            found = it.key();
    }
    return found.value_or(-1);
}

QString ContextData::groupNameOf(std::int32_t handle) const
{
    const auto item = ioHandles.constFind(handle);
    if (item == ioHandles.cend())
        return unknownText();
    const QString name = item->file == -1 ? item->name : ioFiles.value(item->file).path;
    return name.isEmpty() ? unknownText() : name;
}

QString ContextData::ioOperationName(std::int32_t operation, const QSet<std::int32_t>& flags) const
{
    QString text = ioOperationTypes.value(operation).name;
    for (const std::int32_t flag : flags)
        text = QStringLiteral("%1 %2").arg(text, ioFlags.value(flag));
    return text;
}

std::optional<QString> ContextData::sourceFileOf(const State& state) const
{
    if (state.sourceCodeLocation == -1)
        return std::nullopt;
    const auto location = sourceCodeLocations.constFind(state.sourceCodeLocation);
    if (location == sourceCodeLocations.cend())
        return std::nullopt;
    const auto file = sourceFiles.constFind(location->file);
    if (file == sourceFiles.cend())
        return std::nullopt;
    return *file;
}

std::int32_t ContextData::parentGroupOf(std::int32_t root, std::int32_t group) const
{
    std::int32_t parent = -1;
    walkOnce({ root }, [&](std::int32_t id, std::vector<std::int32_t>& next) {
        const auto found = locationGroups.constFind(id);
        if (found == locationGroups.cend())
            return false;
        if (found->subGroups.contains(group)) {
            parent = id;
            return true;
        }
        next.insert(next.end(), found->subGroups.cbegin(), found->subGroups.cend());
        return false;
    });
    return parent;
}

int ContextData::collectGroupLevels(std::int32_t group, std::map<int, QString>& levels, int depth) const
{
    // The path of groups being visited: a group met again on its own path
    // ends the descent instead of recursing forever.
    QSet<std::int32_t> onPath;
    const std::function<int(std::int32_t, int)> collect = [&](std::int32_t id, int level) -> int {
        const LocationGroup entry = locationGroups.value(id);
        const auto stored = levels.find(level);
        if (stored == levels.end()) {
            levels.emplace(level, entry.name);
        } else {
            QString text = stored->second;
            const bool starred = text.endsWith(QLatin1Char('*'));
            if (starred)
                text.chop(1);
            const qsizetype common = std::min(text.size(), entry.name.size());
            qsizetype cut = common;
            for (qsizetype i = 0; i < common; ++i) {
                if (text[i] != entry.name[i]) {
                    cut = i;
                    break;
                }
            }
            if (cut < text.size())
                stored->second = text.left(cut) + QLatin1Char('*');
            else
                stored->second = starred ? text + QLatin1Char('*') : text;
        }
        if (entry.subGroups.isEmpty() || onPath.contains(id))
            return 0;
        onPath.insert(id);
        int height = 0;
        for (const std::int32_t sub : entry.subGroups)
            height = std::max(height, collect(sub, level + 1));
        onPath.remove(id);
        return 1 + height;
    };
    return collect(group, depth);
}

bool ContextData::isSharedMemoryDomain(const QList<AttributeValue>& properties) const
{
    for (const AttributeValue& property : properties) {
        const auto attribute = attributes.constFind(property.attribute);
        if (attribute == attributes.cend() || attribute->name != QLatin1String("System tree domain")
            || attribute->type != 7)
            continue;
        if (!std::isfinite(property.value))
            continue;
        if (attributeStrings.value(static_cast<std::int32_t>(property.value)) == QLatin1String("shared memory"))
            return true;
    }
    return false;
}

QString ContextData::fileKindText(std::int32_t kind)
{
    switch (kind) {
    case IOFile::RegularFile:
        return QCoreApplication::translate("ContextData", "Regular File");
    case IOFile::Directory:
        return QCoreApplication::translate("ContextData", "Directory");
    default:
        return unknownText();
    }
}

void ContextData::rebuildCommunicatorLists()
{
    messageCommunicatorIdsByName.clear();
    typeTwoGroupIdsByName.clear();
    for (const std::int32_t group : std::as_const(locationGroupIdsByName)) {
        if (messageCommunicators.contains(group))
            messageCommunicatorIdsByName.push_back(group);
        if (typeTwoGroupIds.contains(group))
            typeTwoGroupIdsByName.push_back(group);
    }
}

void ContextData::postRun()
{
    rebuildCommunicatorLists();

    const auto addTo = [this](QHash<std::int32_t, ParallelParadigm>& table, std::int32_t paradigm, std::int32_t group) {
        auto entry = table.find(paradigm);
        if (entry == table.end())
            entry = table.insert(paradigm, { paradigms.value(paradigm, unknownText()), {} });
        entry->communicators.insert(group);
    };

    for (const std::int32_t id : std::as_const(locationGroupIdsByName)) {
        const LocationGroup top = locationGroups.value(id);
        if (top.paradigm == -1)
            continue;
        // Each group once per paradigm group, so cyclic sub-group links end.
        QSet<std::int32_t> seen { id };
        std::deque<std::int32_t> worklist(top.subGroups.cbegin(), top.subGroups.cend());
        while (!worklist.empty()) {
            const std::int32_t member = worklist.front();
            worklist.pop_front();
            if (seen.contains(member))
                continue;
            seen.insert(member);
            const LocationGroup group = locationGroups.value(member);
            if (group.paradigm != -1) {
                qDebug() << "Group" << member << "changes paradigm from group" << id << ":" << group.paradigm
                         << top.paradigm << group.name << top.name;
                continue;
            }
            inheritedParadigms.insert(member, top.paradigm);
            worklist.insert(worklist.end(), group.subGroups.cbegin(), group.subGroups.cend());
            if (collectiveCommunicators.contains(member))
                addTo(collectiveCommunicatorsByParadigm, top.paradigm, member);
            if (messageCommunicators.contains(member))
                addTo(messageCommunicatorsByParadigm, top.paradigm, member);
        }
    }

    collectiveIdsByName
        = sortedNaturally(collectives.keys(), [this](std::int32_t id) { return collectives.value(id); });
    collectiveParadigmIds = collectiveCommunicatorsByParadigm.keys();
    std::sort(collectiveParadigmIds.begin(), collectiveParadigmIds.end());
    collectiveParadigmIdsByName = sortedNaturally(
        collectiveParadigmIds, [this](std::int32_t id) { return collectiveCommunicatorsByParadigm.value(id).name; });
    messageParadigmIdsByName = sortedNaturally(messageCommunicatorsByParadigm.keys(),
        [this](std::int32_t id) { return messageCommunicatorsByParadigm.value(id).name; });
}

void ContextData::appendData(const ContextData& other)
{
    eventCounts.stateEvents += other.eventCounts.stateEvents;
    eventCounts.messageEvents += other.eventCounts.messageEvents;
    eventCounts.collectiveEvents += other.eventCounts.collectiveEvents;
    eventCounts.fileIoEvents += other.eventCounts.fileIoEvents;
    eventCounts.counterEvents += other.eventCounts.counterEvents;

    clockPeriod = 1.0;

    // Functions: same name in a group of the same name is the same function.
    std::int32_t nextState = largestKey(states);
    std::int32_t nextStateGroup = largestKey(stateGroups);
    for (auto s = other.states.cbegin(); s != other.states.cend(); ++s) {
        const QString groupName = other.stateGroups.value(s->group).name;
        const bool present = std::any_of(states.cbegin(), states.cend(), [&](const State& existing) {
            return existing.name == s->name && stateGroups.value(existing.group).name == groupName;
        });
        if (present)
            continue;
        State copy = s.value();
        const auto group = std::find_if(
            stateGroups.cbegin(), stateGroups.cend(), [&](const StateGroup& g) { return g.name == groupName; });
        if (group != stateGroups.cend()) {
            copy.group = group.key();
        } else {
            stateGroups.insert(++nextStateGroup, other.stateGroups.value(s->group));
            copy.group = nextStateGroup;
        }
        states.insert(++nextState, std::move(copy));
    }

    // Markers, their times in seconds.
    std::int32_t nextMarkerGroup = largestKey(markerGroups);
    mergeDefinitionTable(
        markerDefinitions, other.markerDefinitions,
        [&](const MarkerDefinition& t, const MarkerDefinition& s) {
            return t.name == s.name && nameIn(markerGroups, t.group) == nameIn(other.markerGroups, s.group);
        },
        [&](MarkerDefinition& stored, const MarkerDefinition& s) {
            stored.group = adoptName(markerGroups, other.markerGroups.value(s.group), nextMarkerGroup);
        });
    for (const Marker& marker : other.markers) {
        const double time = marker.time * other.clockPeriod;
        if (std::isnan(time) || time < 0.0)
            continue;
        Marker copy = marker;
        copy.time = time;
        markers.push_back(std::move(copy));
    }

    std::int32_t nextSourceFile = largestKey(sourceFiles);
    mergeDefinitionTable(
        sourceCodeLocations, other.sourceCodeLocations,
        [&](const SourceCodeLocation& t, const SourceCodeLocation& s) {
            return t.line == s.line && nameIn(sourceFiles, t.file) == nameIn(other.sourceFiles, s.file);
        },
        [&](SourceCodeLocation& stored, const SourceCodeLocation& s) {
            stored.file = adoptName(sourceFiles, other.sourceFiles.value(s.file), nextSourceFile);
        });

    std::int32_t nextCounter = 0;
    for (const auto& [id, counter] : counters)
        nextCounter = std::max(nextCounter, id);
    for (const auto& [id, counter] : other.counters) {
        const bool present = std::any_of(counters.cbegin(), counters.cend(),
            [&](const auto& existing) { return existing.second.name == counter.name; });
        if (present)
            continue;
        counters.emplace(++nextCounter, counter);
        counterIdsByName.push_back(nextCounter);
    }
    counterIdsByName = sortedNaturally(counterIdsByName, [this](std::int32_t id) { return counters.at(id).name; });

    mergeCollectiveNames(collectives, other.collectives, *this);
    collectiveIdsByName
        = sortedNaturally(collectiveIdsByName, [this](std::int32_t id) { return collectives.value(id); });

    mergeDefinitionTable(
        ioOperationTypes, other.ioOperationTypes, [](const IOType& t, const IOType& s) { return t.name == s.name; });
    mergeDefinitionTable(
        messageTypes, other.messageTypes, [](const MessageType& t, const MessageType& s) { return t.name == s.name; });

    mergeLocationGroups(locationGroups, other.locationGroups, *this, other);
    locationGroupIdsByName
        = sortedNaturally(locationGroups.keys(), [this](std::int32_t id) { return locationGroups.value(id).name; });
    rebuildCommunicatorLists();

    messageTags = CompressedSet<int>::unite(messageTags, other.messageTags);

    ioFilePaths += other.ioFilePaths;
    sortStringsNaturally(ioFilePaths.begin(), ioFilePaths.end(), [](const QString& path) { return path; });
    ioFilePaths.erase(std::unique(ioFilePaths.begin(), ioFilePaths.end()), ioFilePaths.end());

    ioFileIds += other.ioFileIds;
    ioFileIds = sortedNaturally(ioFileIds, [this](std::int32_t id) { return ioFiles.value(id).path; });

    // An I/O paradigm of a new name gets a fresh id above every id in use,
    // so that no paradigm of this context is overwritten.
    std::int32_t nextIoParadigm = ioParadigms.isEmpty() ? -1 : largestKey(ioParadigms);
    for (const IOParadigm& paradigm : other.ioParadigms) {
        const bool present = std::any_of(ioParadigms.cbegin(), ioParadigms.cend(),
            [&](const IOParadigm& existing) { return existing.name == paradigm.name; });
        if (!present)
            ioParadigms.insert(++nextIoParadigm, paradigm);
    }
}
