#pragma once

#include "settings/NameIdList.h"

#include "utils/CompressedSet.h"

#include <QByteArray>
#include <QHash>
#include <QString>
#include <QVariant>
#include <QVariantHash>
#include <QVariantList>

#include <algorithm>
#include <cstdint>
#include <optional>
#include <vector>

// What the conversions of older filter settings share. Older settings kept
// fixed filters as stored id sets; each kind turns its own into one filter
// of rules, "Converted Legacy Filter", with the names the trace gives the
// ids.
namespace legacyfilter {

// Ids of a stored set that the trace does not have are named by number up
// to this many; a larger rest says nothing about this trace.
constexpr std::uint64_t maxUnknownIds = 4096;

// The value under key as bytes, when the legacy map holds one that converts.
bool legacyByteArray(const QVariantHash& legacy, const QString& key, QByteArray& bytes);

// A stored id set (CompressedSet<int>::fromByteArray); none when its bound
// list is refused. Bytes that end early give the empty set.
std::optional<CompressedSet<int>> idSet(const QByteArray& bytes);

void reportUnnamedIds(std::uint64_t count);

// Name -> id for the ids of a stored set, in ascending id order, so that of
// two ids with one name the larger wins in every run. Ids the definitions
// lack are named by their number. The set may span every int: only the
// definitions' ids and a bounded number of others are named.
template <typename T> QVariantHash namedIds(const CompressedSet<int>& ids, const QHash<int, T>& definitions)
{
    std::vector<int> known;
    for (auto it = definitions.cbegin(); it != definitions.cend(); ++it) {
        if (ids.contains(it.key()))
            known.push_back(it.key());
    }
    std::vector<int> named = known;
    CompressedSet<int> unknown = ids;
    unknown.difference(CompressedSet<int>::fromValues(std::move(known)));
    if (unknown.size() <= maxUnknownIds) {
        const std::vector<int> rest = unknown.expand();
        named.insert(named.end(), rest.cbegin(), rest.cend());
    } else {
        reportUnnamedIds(unknown.size());
    }
    std::sort(named.begin(), named.end());
    QVariantHash result;
    for (const int id : named) {
        const auto definition = definitions.constFind(id);
        result.insert(definition == definitions.cend() ? QString::number(id) : nameidlist::nameOf(*definition), id);
    }
    return result;
}

QVariantHash rule(int type, int test, const QVariant& data);

// The filter of the converted rules, combined so that every rule must hold;
// none without rules.
std::optional<QVariantHash> convertedFilter(const QVariantList& rules);

} // namespace legacyfilter
