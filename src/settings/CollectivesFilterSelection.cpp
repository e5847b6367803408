#include "settings/CollectivesFilterSelection.h"

#include "settings/SelectionParts.h"

bool CollectivesFilterSelection::isUnrestricted() const
{
    return !typeFilter && !communicatorFilter;
}

CollectivesFilterSelection CollectivesFilterSelection::combined(
    const std::vector<CollectivesFilterSelection>& rules, FilterSettings::Combination combination)
{
    using selectionparts::leftOut;
    CollectivesFilterSelection result;
    result.typeFilter = leftOut(rules, &CollectivesFilterSelection::typeFilter, combination);
    result.communicatorFilter = leftOut(rules, &CollectivesFilterSelection::communicatorFilter, combination);
    return result;
}
