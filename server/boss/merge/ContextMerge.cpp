#include "boss/merge/ContextMerge.h"

#include "boss/merge/ElementMerge.h"

#include <iostream>
#include <stdexcept>

namespace Boss::Merge {

void throwContextConflict(const std::string& prefix)
{
    throw std::logic_error(prefix + "The contexts should not contain conflicting values per key!");
}

void throwMissingKey(const std::string& prefix)
{
    throw std::logic_error(prefix + "Target should contain all keys after merge.");
}

namespace {

using namespace Ctp::Context;

// Copies the entries of ids that target lacks; target's value wins for a
// shared id, unseen.
template <typename Map> void addMissing(Map& target, const Map& source)
{
    for (const auto& [id, value] : source)
        target.try_emplace(id, value);
}

template <typename Set> void unite(Set& target, const Set& source)
{
    target.insert(source.begin(), source.end());
}

void takeIfUnset(std::int32_t& target, std::int32_t source)
{
    if (target == -1)
        target = source;
}

// The type of a location is not compared: workers may know it differently
// and the first report stands.
void resolveLocation(Location* target, Location&& source, const std::string& prefix)
{
    if (target->name != source.name || target->parent != source.parent
        || target->representative != source.representative)
        throwContextConflict(prefix);
    mergeKeyedMap(target->attributes, std::move(source.attributes), prefix);
}

// A group type 0 means "not given" and takes the other side's.
void resolveLocationGroup(LocationGroup* target, LocationGroup&& source, const std::string& prefix)
{
    if (target->type == 0)
        target->type = source.type;
    else if (source.type == 0)
        source.type = target->type;
    if (target->name != source.name || target->type != source.type || target->paradigm != source.paradigm
        || target->members != source.members || target->subGroups != source.subGroups)
        throwContextConflict(prefix);
    mergeKeyedMap(target->attributes, std::move(source.attributes), prefix);
}

void resolveAttribute(Attribute* target, Attribute&& source, const std::string&)
{
    merge(*target, source);
}

// The real time at which the trace started; -1.0 is "not given".
void mergeStartUnixTime(double& target, double source)
{
    if (target == -1.0) {
        target = source;
    } else if (source != -1.0 && source != target) {
        std::cerr << "[Warning] Got differing real time stamps from workers. Will use the smallest one!";
        if (source < target)
            target = source;
    }
}

} // namespace

void merge(LocationContext& target, LocationContext&& source)
{
    mergeKeyedMap(
        target.locations, std::move(source.locations), "Locations: ", DuplicateResolver<Location>(resolveLocation));
}

void merge(StateContext& target, StateContext&& source)
{
    mergeKeyedMap(target.states, std::move(source.states), "States: ");
    mergeKeyedMap(target.groups, std::move(source.groups), "StateGroups: ");
}

void merge(MessageContext& target, MessageContext&& source)
{
    unite(target.tags, source.tags);
    unite(target.communicators, source.communicators);
    mergeKeyedMap(target.types, std::move(source.types), "Message Types: ");
}

void merge(FileIoContext& target, FileIoContext&& source)
{
    mergeKeyedMap(target.files, std::move(source.files), "Files: ");
    mergeKeyedMap(target.handles, std::move(source.handles), "I/O Handles:");
    mergeKeyedMap(target.operationTypes, std::move(source.operationTypes), "I/O Operations: ");
    mergeKeyedMap(target.paradigms, std::move(source.paradigms), "I/O Paradigms: ");
    mergeKeyedMap(target.flags, std::move(source.flags), "I/O Flags: ");
    takeIfUnset(target.defaultParadigm, source.defaultParadigm);
}

void merge(LocationGroupContext& target, LocationGroupContext&& source)
{
    mergeKeyedMap(target.groups, std::move(source.groups),
        "Location Groups: ", DuplicateResolver<LocationGroup>(resolveLocationGroup));
    mergeKeyedMap(target.paradigms, std::move(source.paradigms), "Location Group Paradigms: ");
    takeIfUnset(target.systemTreeRoot, source.systemTreeRoot);
}

void merge(CounterContext& target, CounterContext&& source)
{
    mergeKeyedMap(target.counter, std::move(source.counter), "Counter: ");
    mergeKeyedMap(target.group, std::move(source.group), "Counter Groups: ");
}

void merge(MarkerContext& target, MarkerContext&& source)
{
    mergeKeyedMap(target.definitions, std::move(source.definitions), "Marker Definitions: ");
    mergeKeyedMap(target.groups, std::move(source.groups), "Marker Groups: ");
    unite(target.occurrences, source.occurrences);
}

void merge(SourceCodeLocationContext& target, SourceCodeLocationContext&& source)
{
    mergeKeyedMap(target.files, std::move(source.files), "Source Files: ");
    mergeKeyedMap(target.sourceCodeLocations, std::move(source.sourceCodeLocations), "Source Code Locations: ");
}

void merge(AttributeContext& target, AttributeContext&& source)
{
    mergeKeyedMap(target.attributes, std::move(source.attributes),
        "Attributes: ", DuplicateResolver<Attribute>(resolveAttribute));
    mergeKeyedMap(target.attributeStrings, std::move(source.attributeStrings), "Attribute Strings: ");
    target.usedAttributeStrings.merge(source.usedAttributeStrings);
    for (auto& [id, used] : source.usedAttributeStrings)
        target.usedAttributeStrings[id].insert(used);
}

void merge(Stp::TraceContext& target, Stp::TraceContext&& source, bool copyHeader)
{
    if (copyHeader) {
        target.clockPeriod = source.clockPeriod;
        target.creator = source.creator;
        target.version = source.version;
        target.versionString = source.versionString;
        target.comments = std::move(source.comments);
        source.comments.clear();
    }
    if (!source.traceIdLong.empty())
        target.traceIdLong = source.traceIdLong;
    if (source.traceId != 0)
        target.traceId = source.traceId;

    // A negative start time is "not given".
    if (target.startTime < 0.0)
        target.startTime = source.startTime;
    if (source.startTime >= 0.0 && source.startTime < target.startTime)
        target.startTime = source.startTime;
    if (source.stopTime > target.stopTime)
        target.stopTime = source.stopTime;
    mergeStartUnixTime(target.startUnixTime, source.startUnixTime);

    merge(target.locations, std::move(source.locations));
    merge(target.states, std::move(source.states));
    merge(target.messages, std::move(source.messages));
    merge(target.fileIo, std::move(source.fileIo));
    merge(target.locationGroups, std::move(source.locationGroups));

    addMissing(target.communicators, source.communicators);
    unite(target.collectiveCommunicators, source.collectiveCommunicators);
    addMissing(target.collectiveTypes, source.collectiveTypes);
    unite(target.collectiveTypesUsed, source.collectiveTypesUsed);

    merge(target.counters, std::move(source.counters));
    merge(target.markers, std::move(source.markers));
    merge(target.sourceCodeLocations, std::move(source.sourceCodeLocations));
    merge(target.attributes, std::move(source.attributes));

    add(target.eventCounts, source.eventCounts);
    target.messageTagNames.merge(source.messageTagNames);
}

} // namespace Boss::Merge
