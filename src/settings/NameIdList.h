#pragma once

#include "utils/CompressedSet.h"

#include <QHash>
#include <QList>
#include <QString>
#include <QVariant>
#include <QVariantHash>

#include <functional>
#include <vector>

// List rules name the definitions they mean (communicators, message types,
// collective operations, paradigms) by a stored hash from each definition's
// name to the id it had when the rule was made. Another trace, or the same
// trace read again, may number them differently, so the names are matched
// again against the definitions of the trace at hand.

// How a stored entry is matched against a definitions table.
enum class NameIdMatching {
    // The name decides: a name carried by one definition takes its id; a
    // name shared by several keeps the stored id if the table has it.
    NameFirst,
    // The id decides, and the definition under it must carry the name.
    IdAndName,
};

namespace nameidlist {

inline const QString& nameOf(const QString& definition)
{
    return definition;
}

template <typename T> const QString& nameOf(const T& definition)
{
    return definition.name;
}

} // namespace nameidlist

std::vector<int> toIntVector(const QList<QVariant>& values, const std::function<int(const QVariant&)>& convert);

// Writes the stored list, matched against the definitions, into result (which
// the caller passes empty) and returns how many stored entries were dropped.
// Each entry is decided by itself, so neither the stored order nor the hash
// order of the table changes the outcome.
template <typename T>
int sanitizeNameIdList(QVariantHash& result, const QVariantHash& stored, const QHash<int, T>& definitions,
    NameIdMatching matching = NameIdMatching::NameFirst)
{
    QHash<QString, QList<int>> idsByName;
    if (matching == NameIdMatching::NameFirst) {
        for (auto it = definitions.cbegin(); it != definitions.cend(); ++it)
            idsByName[nameidlist::nameOf(it.value())].append(it.key());
    }
    int dropped = 0;
    for (auto it = stored.cbegin(); it != stored.cend(); ++it) {
        bool isInt = false;
        const int storedId = it.value().toInt(&isInt);
        if (!isInt) {
            ++dropped;
            continue;
        }
        if (matching == NameIdMatching::IdAndName) {
            const auto definition = definitions.constFind(storedId);
            if (definition != definitions.cend() && nameidlist::nameOf(*definition) == it.key())
                result.insert(it.key(), storedId);
            else
                ++dropped;
            continue;
        }
        const auto ids = idsByName.constFind(it.key());
        if (ids == idsByName.cend())
            ++dropped;
        else if (ids->size() == 1)
            result.insert(it.key(), ids->first());
        else if (definitions.contains(storedId))
            result.insert(it.key(), storedId);
        else
            ++dropped;
    }
    return dropped;
}

// The ids of the stored list matched against the definitions; with
// complement, every other int. Either way a range set, never one entry per
// id.
template <typename Set = CompressedSet<int>, typename T>
Set nameIdListToFilter(
    const QHash<QString, QVariant>& stored, const QHash<int, T>& definitions, NameIdMatching matching, bool complement)
{
    QVariantHash matched;
    sanitizeNameIdList(matched, stored, definitions, matching);
    Set set = Set::fromValues(toIntVector(matched.values(), [](const QVariant& value) { return value.toInt(); }));
    if (complement)
        set.invert();
    return set;
}

// A list rule's "ruleData" matched against the definitions; "hasConflict"
// tells the rule editor whether entries had to be dropped. Data that is no
// name/id hash is a conflict of its own.
template <typename T>
QVariantHash sanitizeNameIdRule(
    const QVariantHash& rule, const QHash<int, T>& definitions, NameIdMatching matching = NameIdMatching::NameFirst)
{
    const QVariant data = rule.value(QStringLiteral("ruleData"));
    const bool isHash = data.canConvert<QVariantHash>();
    QVariantHash matched;
    const int dropped = isHash ? sanitizeNameIdList(matched, data.toHash(), definitions, matching) : 0;
    QVariantHash result = rule;
    result.insert(QStringLiteral("ruleData"), matched);
    result.insert(QStringLiteral("hasConflict"), dropped > 0 || (data.isValid() && !isHash));
    return result;
}
