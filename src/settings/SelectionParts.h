#pragma once

#include "settings/FilterSettings.h"

#include "utils/CompressedSet.h"

#include <QList>
#include <QVariantHash>

#include <algorithm>
#include <optional>
#include <vector>

// The message, collective and I/O selections are records of optional id
// sets, one per property. These fold one part over the selections of a
// filter's rules.
namespace selectionparts {

enum class Merge { Unite, Intersect };

// One part over the rules: absent parts are skipped when joining
// restrictions, and make the result absent when only what all rules
// restrict counts (a rule without the part lets every value of it pass).
template <typename Selection, typename T>
std::optional<CompressedSet<T>> merged(const std::vector<Selection>& rules,
    std::optional<CompressedSet<T>> Selection::*part, Merge merge, bool absentPassesAll)
{
    if (absentPassesAll
        && std::any_of(rules.cbegin(), rules.cend(), [&](const Selection& rule) { return !(rule.*part); }))
        return std::nullopt;
    std::optional<CompressedSet<T>> result;
    for (const Selection& rule : rules) {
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

// A part that lists what is left out. With every rule, what any rule leaves
// out is left out; with one rule sufficing, only what every rule leaves out.
template <typename Selection, typename T>
std::optional<CompressedSet<T>> leftOut(const std::vector<Selection>& rules,
    std::optional<CompressedSet<T>> Selection::*part, FilterSettings::Combination combination)
{
    const bool all = combination == FilterSettings::AllRules;
    return merged(rules, part, all ? Merge::Unite : Merge::Intersect, !all);
}

// The selection of a filter: each rule evaluated, rules that say nothing
// left out (they neither restrict nor lift a restriction), the rest
// combined as the filter says.
template <typename Selection, typename Evaluate>
Selection filterSelection(const QList<QVariantHash>& rules, FilterSettings::Combination combination, Evaluate evaluate)
{
    std::vector<Selection> selections;
    for (const QVariantHash& rule : rules) {
        Selection selection = evaluate(rule);
        if (!selection.isUnrestricted())
            selections.push_back(std::move(selection));
    }
    return Selection::combined(selections, combination);
}

} // namespace selectionparts
