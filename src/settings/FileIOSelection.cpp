#include "settings/FileIOSelection.h"

#include <algorithm>

namespace {

enum class Merge { Unite, Intersect };

// One part over the rules: absent parts are skipped when joining
// restrictions, and make the result absent when only what all rules
// restrict counts.
template <typename T>
std::optional<CompressedSet<T>> mergedPart(const std::vector<FileIOSelection>& rules,
    std::optional<CompressedSet<T>> FileIOSelection::*part, Merge merge, bool absentPassesAll)
{
    if (absentPassesAll
        && std::any_of(rules.cbegin(), rules.cend(), [&](const FileIOSelection& rule) { return !(rule.*part); }))
        return std::nullopt;
    std::optional<CompressedSet<T>> result;
    for (const FileIOSelection& rule : rules) {
        const std::optional<CompressedSet<T>>& value = rule.*part;
        if (!value)
            continue;
        if (!result)
            result = *value;
        else if (merge == Merge::Unite)
            result->insert(*value);
        else
            result->intersect(*value);
    }
    return result;
}

} // namespace

FileIOSelection FileIOSelection::combined(
    const std::vector<FileIOSelection>& rules, FilterSettings::Combination combination)
{
    const bool all = combination == FilterSettings::AllRules;
    // Parts that list what is left out.
    const Merge excluded = all ? Merge::Unite : Merge::Intersect;
    // The flag selection lists what passes.
    const Merge included = all ? Merge::Intersect : Merge::Unite;
    FileIOSelection result;
    result.handleFilter = mergedPart(rules, &FileIOSelection::handleFilter, excluded, !all);
    result.typeFilter = mergedPart(rules, &FileIOSelection::typeFilter, excluded, !all);
    result.flagSelection = mergedPart(rules, &FileIOSelection::flagSelection, included, !all);
    result.flagFilter = mergedPart(rules, &FileIOSelection::flagFilter, excluded, !all);
    result.sizeFilter = mergedPart(rules, &FileIOSelection::sizeFilter, excluded, !all);
    return result;
}
