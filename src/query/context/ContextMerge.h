#pragma once

#include "query/context/ContextData.h"

#include <algorithm>
#include <cstdint>

// Pieces of ContextData::appendData: tables of another trace's context are
// merged by content, new entries get ids above every id of the target.

// The largest key of an id-keyed table, 0 for an empty one.
template <typename Table> std::int32_t largestKey(const Table& table)
{
    std::int32_t largest = 0;
    bool first = true;
    for (auto it = table.cbegin(); it != table.cend(); ++it) {
        const std::int32_t key = it.key();
        largest = first ? key : std::max(largest, key);
        first = false;
    }
    return largest;
}

// Copies the entries of source that no entry of target matches (sameEntry)
// under fresh ids; adoptEntry re-targets a stored copy's references.
template <typename Table, typename Same, typename Adopt>
void mergeDefinitionTable(Table& target, const Table& source, Same sameEntry, Adopt adoptEntry)
{
    std::int32_t next = largestKey(target);
    for (auto s = source.cbegin(); s != source.cend(); ++s) {
        const bool present = std::any_of(
            target.cbegin(), target.cend(), [&](const auto& existing) { return sameEntry(existing, s.value()); });
        if (present)
            continue;
        auto stored = target.insert(++next, s.value());
        adoptEntry(stored.value(), s.value());
    }
}

template <typename Table, typename Same> void mergeDefinitionTable(Table& target, const Table& source, Same sameEntry)
{
    mergeDefinitionTable(target, source, sameEntry, [](auto&, const auto&) {});
}

// The id of the first entry of names equal to name, or a new id (counter
// increased) under which name is stored.
std::int32_t adoptName(QHash<std::int32_t, QString>& names, const QString& name, std::int32_t& counter);

void mergeCollectiveNames(
    QHash<std::int32_t, QString>& collectives, const QHash<std::int32_t, QString>& other, ContextData& context);
void mergeLocationGroups(QHash<std::int32_t, ContextData::LocationGroup>& groups,
    const QHash<std::int32_t, ContextData::LocationGroup>& otherGroups, ContextData& context, const ContextData& other);
