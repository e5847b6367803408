#include "settings/MessageSelection.h"

#include "settings/SelectionParts.h"

bool MessageSelection::isUnrestricted() const
{
    return !communicatorFilter && !tagFilter && !typeFilter && !sizeFilter;
}

MessageSelection MessageSelection::combined(
    const std::vector<MessageSelection>& rules, FilterSettings::Combination combination)
{
    using selectionparts::leftOut;
    MessageSelection result;
    result.communicatorFilter = leftOut(rules, &MessageSelection::communicatorFilter, combination);
    result.tagFilter = leftOut(rules, &MessageSelection::tagFilter, combination);
    result.typeFilter = leftOut(rules, &MessageSelection::typeFilter, combination);
    result.sizeFilter = leftOut(rules, &MessageSelection::sizeFilter, combination);
    return result;
}
