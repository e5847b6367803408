#pragma once

#include "utils/NaturalSortKey.h"

#include <QList>
#include <QString>

#include <algorithm>
#include <vector>

// items stably sorted by the natural order of nameOf(item); each key is
// built once.
template <typename T, typename NameOf> QList<T> sortedNaturally(const QList<T>& items, NameOf nameOf)
{
    std::vector<NaturalSortKey> keys;
    keys.reserve(static_cast<std::size_t>(items.size()));
    for (qsizetype i = 0; i < items.size(); ++i)
        keys.emplace_back(nameOf(items[i]), static_cast<int>(i));
    std::stable_sort(keys.begin(), keys.end());
    QList<T> sorted;
    sorted.reserve(items.size());
    for (const NaturalSortKey& key : keys)
        sorted.push_back(items[key.position()]);
    return sorted;
}
