#include "display/shared/RequestFilters.h"

#include "query/context/ContextData.h"
#include "settings/FileIOSelection.h"
#include "settings/MessageSelection.h"

#include <vector>

namespace {

template <typename T> void replaceWhenPresent(CompressedSet<T>& target, const std::optional<CompressedSet<T>>& part)
{
    if (part)
        target = *part;
}

CompressedSet<int> rmaAtomicTypes(const ContextData& context)
{
    std::vector<int> ids;
    for (auto it = context.messageTypes.cbegin(); it != context.messageTypes.cend(); ++it) {
        if (it->messageClass == rmaAtomicMessageKind)
            ids.push_back(it.key());
    }
    return CompressedSet<int>::fromValues(std::move(ids));
}

} // namespace

Ctp::MessageFilter toCtpMessageFilter(
    const MessageSelection& selection, bool includeRmaAtomics, const ContextData& context)
{
    Ctp::MessageFilter filter;
    replaceWhenPresent(filter.tagFilter, selection.tagFilter);
    replaceWhenPresent(filter.typeFilter, selection.typeFilter);
    replaceWhenPresent(filter.communicatorFilter, selection.communicatorFilter);
    replaceWhenPresent(filter.sizeFilter, selection.sizeFilter);
    if (!includeRmaAtomics)
        filter.typeFilter.insert(rmaAtomicTypes(context));
    return filter;
}

Ctp::IoFilter toCtpIoFilter(const FileIOSelection& selection)
{
    Ctp::IoFilter filter;
    replaceWhenPresent(filter.handleFilter, selection.handleFilter);
    replaceWhenPresent(filter.typeFilter, selection.typeFilter);
    replaceWhenPresent(filter.sizeFilter, selection.sizeFilter);
    replaceWhenPresent(filter.flagFilter, selection.flagFilter);
    // The user's flag rule lists the flags an event needs; listing none
    // asks for nothing, so every flag passes.
    if (selection.flagSelection && !selection.flagSelection->isEmpty())
        filter.flagSelection = *selection.flagSelection;
    return filter;
}
