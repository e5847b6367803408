#include "worker/queries/IdValueList.h"

#include <algorithm>

void addIdValuePairs(IdValueList& list, const std::unordered_map<std::int32_t, double>& values)
{
    auto& entries = list.entries;
    for (const auto& [id, value] : values) {
        const auto first
            = std::find_if(entries.begin(), entries.end(), [id = id](const auto& entry) { return entry.first == id; });
        if (first != entries.end() && first->second == value)
            continue;
        entries.emplace_back(id, value);
        if (entries.size() > 1 && id > entries[entries.size() - 2].first)
            list.idsNonIncreasing = false;
    }
}
