#pragma once

// A small trace for the message and collective filter tests.
//
//   communicators  20 MPI_COMM_WORLD, 21 comm even, 22 comm odd,
//                  23 shmem team, 24 and 25 both named self;
//                  group 30 world is no communicator
//   paradigms      1 MPI {20, 21, 22}, 2 SHMEM {23}; 24 and 25 in none
//                  (the same table for messages and collective operations)
//   message types  0 send, 1 isend, 2 put
//   message tags   0-10 and 100
//   operations     0 MPI_Barrier, 1 MPI_Bcast, 2 MPI_Allreduce,
//                  3 shmem_barrier

#include "query/context/ContextData.h"

#include "SelectionText.h"

#include <QString>
#include <QVariantHash>
#include <QVariantList>

#include <vector>

namespace communicationtrace {

enum Communicator { World = 20, Even = 21, Odd = 22, Team = 23, SelfA = 24, SelfB = 25, NoCommunicator = 30 };

inline ContextData context()
{
    ContextData c;
    c.traceId = QStringLiteral("trace");
    const auto group = [&](int id, const QString& name) {
        ContextData::LocationGroup entry;
        entry.name = name;
        c.locationGroups.insert(id, entry);
    };
    group(World, "MPI_COMM_WORLD");
    group(Even, "comm even");
    group(Odd, "comm odd");
    group(Team, "shmem team");
    group(SelfA, "self");
    group(SelfB, "self");
    group(NoCommunicator, "world");
    c.typeTwoGroupIds = { World, Even, Odd, Team, SelfA, SelfB };
    const QHash<std::int32_t, ContextData::ParallelParadigm> paradigms { { 1, { "MPI", { World, Even, Odd } } },
        { 2, { "SHMEM", { Team } } } };
    c.messageCommunicatorsByParadigm = paradigms;
    c.collectiveCommunicatorsByParadigm = paradigms;
    c.collectiveParadigmIds = { 1, 2 };
    c.messageTypes = { { 0, { 0, "send" } }, { 1, { 0, "isend" } }, { 2, { 1, "put" } } };
    c.messageTags = CompressedSet<int>::fromTupleList({ 0, 10, 100, 100 });
    c.collectives = { { 0, "MPI_Barrier" }, { 1, "MPI_Bcast" }, { 2, "MPI_Allreduce" }, { 3, "shmem_barrier" } };
    return c;
}

inline QVariantHash rule(int type, int test, const QVariant& data)
{
    return { { "ruleType", type }, { "ruleTest", test }, { "ruleData", data } };
}

inline QVariantHash filterOf(int type, const QVariantList& rules)
{
    return { { "description", "f" }, { "type", type }, { "rules", rules } };
}

inline QVariantHash withConflict(QVariantHash rule, bool conflict)
{
    rule.insert("hasConflict", conflict);
    return rule;
}

using Ids = CompressedSet<int>;

inline Ids ids(std::vector<int> values)
{
    return Ids::fromValues(std::move(values));
}

inline Ids allBut(std::vector<int> values)
{
    return ids(std::move(values)).complement();
}

using selectiontext::describe;

} // namespace communicationtrace
