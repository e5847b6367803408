#pragma once

// A small whole-trace context and the parts of it that N workers report:
// every worker knows the global definitions, only the owner of a location
// or location group knows its attributes, its events and its markers, only
// the first worker carries the header, and an attribute's name and
// description may be known on different workers.

#include "serialization/OpenTraceMessages.h"

#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

namespace contextmergetest {

constexpr std::int32_t locationCount = 8;
constexpr std::int32_t groupCount = 4;

inline std::uint32_t ownerOfGroup(std::int32_t group, std::uint32_t workers)
{
    return static_cast<std::uint32_t>(group) % workers;
}

inline std::uint32_t ownerOfLocation(std::int32_t location, std::uint32_t workers)
{
    return ownerOfGroup(location / 2, workers);
}

// prefix followed by the number (appended: GCC 12 warns falsely about
// "text" + std::string).
inline std::string named(const char* prefix, std::int32_t number)
{
    return std::string(prefix).append(std::to_string(number));
}

// Worker `worker` of `workers`; workers == 1 gives the whole context.
inline Stp::TraceContext contextPart(std::uint32_t worker, std::uint32_t workers)
{
    using namespace Ctp::Context;
    Stp::TraceContext c;
    const bool master = worker == 0;
    if (master) {
        c.clockPeriod = 1e-9;
        c.creator = "generator";
        c.version = { 3, 0, 2 };
        c.versionString = "3.0.2";
        c.comments = { "first", "second" };
    }
    c.traceId = 77;
    c.startUnixTime = 1700000000.5;

    for (std::int32_t l = 0; l < locationCount; ++l) {
        const bool owner = ownerOfLocation(l, workers) == worker;
        Location& location = c.locations.locations[l];
        location.name = named("L", l);
        location.type = 1;
        location.parent = l / 2;
        location.representative = l;
        if (owner) {
            location.attributes[1] = 1.5 * l;
            c.messages.tags.insert(l % 3);
            c.markers.occurrences.insert({ 1.0 + l, 0.5, l, 1, named("marker of L", l) });
            c.eventCounts.states += 10;
            c.eventCounts.messages += 2;
            c.eventCounts.fileIo += static_cast<std::uint64_t>(l);
            c.collectiveTypesUsed.insert(1 + l % 2);
            c.attributes.usedAttributeStrings[5].insert(l);
            const double start = 0.5 + l;
            if (c.startTime < 0.0 || start < c.startTime)
                c.startTime = start;
            c.stopTime = std::max(c.stopTime, 30.0 + l);
        }
    }
    c.eventCounts.totalInTrace = 1000;
    c.states.states[1] = { "main", "main", 0, 1 };
    c.states.states[2] = { "work", "_Z4workv", 0, 2 };
    c.states.groups[0] = "Application";
    c.messages.communicators = { 0, 1 };
    c.messages.types[1] = { 0, "point to point" };
    c.fileIo.files[1] = { "/tmp/out", 1, 0, {} };
    c.fileIo.handles[4] = { "out", 1, 2, -1, -1 };
    c.fileIo.operationTypes[1] = { "write", false };
    c.fileIo.paradigms[2] = "POSIX";
    c.fileIo.flags[1] = "append";
    c.fileIo.defaultParadigm = 2;
    for (std::int32_t g = 0; g < groupCount; ++g) {
        const bool owner = ownerOfGroup(g, workers) == worker;
        LocationGroup& group = c.locationGroups.groups[g];
        group.name = named("P", g);
        group.type = owner ? 1 : 0;
        group.paradigm = 1;
        group.members = { 2 * g, 2 * g + 1 };
        if (owner)
            group.attributes[2] = 100.0 + g;
    }
    c.locationGroups.paradigms[1] = "MPI";
    c.locationGroups.systemTreeRoot = 0;
    c.communicators[0] = { 0, 1, 2, 3, 4, 5, 6, 7 };
    c.collectiveCommunicators = { 0 };
    c.collectiveTypes[1] = "barrier";
    c.collectiveTypes[2] = "bcast";
    c.counters.counter[1] = { "cycles", "#", 0, 0, {} };
    c.counters.group[0] = "hardware";
    c.markers.definitions[1] = { "phase", 0, 1 };
    c.markers.groups[0] = "phases";
    c.sourceCodeLocations.files[0] = "main.c";
    c.sourceCodeLocations.sourceCodeLocations[1] = { 0, 10 };
    c.sourceCodeLocations.sourceCodeLocations[2] = { 0, 20 };
    // The first worker knows the attribute's name, the last its description;
    // each worker has seen it on other kinds of records.
    Attribute& attribute = c.attributes.attributes[5];
    attribute.type = worker == workers - 1 ? 7 : -1;
    attribute.source = 0;
    for (std::uint32_t bit = worker; bit < 4; bit += workers)
        attribute.source |= 1u << bit;
    attribute.name = master ? "request" : "";
    attribute.description = worker == workers - 1 ? "the request's name" : "";
    c.attributes.attributeStrings[1] = "GET";
    c.messageTagNames[0] = "default";
    return c;
}

// The read-context reply of that worker: only the owner of a location gives
// it a non-zero value.
inline Stp::OpenTrace::ReadContextReply replyPart(std::uint32_t worker, std::uint32_t workers)
{
    Stp::OpenTrace::ReadContextReply reply;
    reply.isMaster = worker == 0;
    reply.context = contextPart(worker, workers);
    for (std::int32_t l = 0; l < locationCount; ++l) {
        const bool owner = ownerOfLocation(l, workers) == worker;
        reply.locationValues[l] = owner ? 100 + l : 0;
        if (owner)
            reply.traceFeatures.insert(l % 2);
    }
    return reply;
}

} // namespace contextmergetest
