#pragma once

// A small trace for the process filter tests: ranks named so that natural
// and plain text order differ, two processes sharing a name, communicators
// next to a system group of the same name, and a group hierarchy that loops.

#include "query/context/ContextData.h"
#include "utils/CompressedSet.h"

#include <QString>
#include <QVariantHash>
#include <QVariantList>

#include <vector>

namespace processfiltertest {

// Processes 0 "rank 0", 1 "rank 1", 2 "rank 2", 3 "rank 10", 4 and 5
// "worker". Communicators 20 "world" {0-3}, 21 "even" {0, 2}, 22 "odd"
// {1, 3}; group 30 "even" {4, 5} is no communicator. Groups 40 "node" {0, 1}
// -> 41 "socket" {2} -> 42 "core" {3}, and both 41 and 42 lead back up.
inline ContextData trace()
{
    ContextData context;
    context.traceId = QStringLiteral("trace");
    const std::vector<std::pair<int, QString>> processes {
        { 0, "rank 0" },
        { 1, "rank 1" },
        { 2, "rank 2" },
        { 3, "rank 10" },
        { 4, "worker" },
        { 5, "worker" },
    };
    for (const auto& [id, name] : processes) {
        ContextData::Process process;
        process.name = name;
        context.processes.insert(id, process);
        context.processIds.append(id);
    }
    const auto group = [&](int id, const QString& name, QList<int> members, QSet<int> subGroups = {}) {
        ContextData::LocationGroup entry;
        entry.name = name;
        entry.members = std::move(members);
        entry.subGroups = std::move(subGroups);
        context.locationGroups.insert(id, entry);
    };
    group(20, "world", { 0, 1, 2, 3 });
    group(21, "even", { 0, 2 });
    group(22, "odd", { 1, 3 });
    context.typeTwoGroupIds = { 20, 21, 22 };
    group(30, "even", { 4, 5 });
    group(40, "node", { 0, 1 }, { 41 });
    group(41, "socket", { 2 }, { 42, 40 });
    group(42, "core", { 3 }, { 41 });
    return context;
}

inline QVariantHash rule(int type, int test, const QVariant& data)
{
    return { { "ruleType", type }, { "ruleTest", test }, { "ruleData", data } };
}

inline QVariantHash filter(const QString& description, int type, const QVariantList& rules)
{
    return { { "description", description }, { "type", type }, { "rules", rules } };
}

inline std::vector<int> ids(const CompressedSet<int>& set)
{
    return set.expand();
}

} // namespace processfiltertest
