#include "settings/FileIOSelection.h"

#include "settings/SelectionParts.h"

FileIOSelection FileIOSelection::combined(
    const std::vector<FileIOSelection>& rules, FilterSettings::Combination combination)
{
    using namespace selectionparts;
    const bool all = combination == FilterSettings::AllRules;
    FileIOSelection result;
    result.handleFilter = leftOut(rules, &FileIOSelection::handleFilter, combination);
    result.typeFilter = leftOut(rules, &FileIOSelection::typeFilter, combination);
    // The flag selection lists what passes.
    result.flagSelection = merged(rules, &FileIOSelection::flagSelection, all ? Merge::Intersect : Merge::Unite, !all);
    result.flagFilter = leftOut(rules, &FileIOSelection::flagFilter, combination);
    result.sizeFilter = leftOut(rules, &FileIOSelection::sizeFilter, combination);
    return result;
}
