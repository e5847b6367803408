#include "settings/IOFilterSettings.h"

#include "query/context/ContextData.h"
#include "settings/AttributeNameIds.h"
#include "settings/IOHandleFiles.h"
#include "settings/IOHandleSelection.h"
#include "settings/LegacyIOFilter.h"
#include "settings/NameIdList.h"

#include "utils/QtVariantConversion.h"

#include <QDebug>
#include <QVariantList>

#include <algorithm>

namespace {

const QString ruleTypeKey = QStringLiteral("ruleType");
const QString ruleTestKey = QStringLiteral("ruleTest");
const QString ruleDataKey = QStringLiteral("ruleData");
const QString hasConflictKey = QStringLiteral("hasConflict");

CompressedSet<int> allIds()
{
    return CompressedSet<int>::full();
}

// A set that a list test selects: "is not in list" leaves out the listed
// ids, "is in list" every other one.
CompressedSet<int> leftOut(CompressedSet<int> listed, int test)
{
    if (test == FilterSettings::IsInList)
        listed.invert();
    return listed;
}

bool isListTest(int test)
{
    return test == FilterSettings::IsInList || test == FilterSettings::IsNotInList;
}

template <typename T> CompressedSet<int> matchedIds(const QVariant& data, const QHash<std::int32_t, T>& definitions)
{
    return nameIdListToFilter(data.toHash(), definitions, NameIdMatching::IdAndName, false);
}

// The handles whose file path passes a text test; each file is tested once.
CompressedSet<int> handlesOfFilesMatching(const ContextData& context, const QString& pattern, int test)
{
    QHash<std::int32_t, bool> fileMatches;
    for (auto it = context.ioFiles.cbegin(); it != context.ioFiles.cend(); ++it)
        fileMatches.insert(
            it.key(), FilterSettings::stringRuleTestMatches(it->path, pattern, FilterSettings::RuleTest(test)));
    const IOHandleFiles files(context);
    std::vector<int> handles;
    for (auto it = context.ioHandles.cbegin(); it != context.ioHandles.cend(); ++it) {
        if (fileMatches.value(files.fileOf(it.key()), false))
            handles.push_back(it.key());
    }
    return CompressedSet<int>::fromValues(std::move(handles));
}

CompressedSet<int> handlesOfParadigms(const ContextData& context, const CompressedSet<int>& paradigms)
{
    std::vector<int> handles;
    for (auto it = context.ioHandles.cbegin(); it != context.ioHandles.cend(); ++it) {
        if (paradigms.contains(it->paradigm))
            handles.push_back(it.key());
    }
    return CompressedSet<int>::fromValues(std::move(handles));
}

void applyFlagRule(FileIOSelection& selection, const ContextData& context, int test, const QVariant& data)
{
    if (!isListTest(test)) {
        selection.flagFilter = CompressedSet<int>();
        return;
    }
    CompressedSet<int> flags = matchedIds(data, context.ioFlags);
    if (test == FilterSettings::IsInList) {
        // No flag that the trace knows: no event passes.
        if (flags.isEmpty())
            selection.handleFilter = allIds();
        else
            selection.flagSelection = std::move(flags);
    } else if (flags.isEmpty()) {
        selection.handleFilter = CompressedSet<int>();
    } else {
        selection.flagFilter = std::move(flags);
    }
}

// Files named by a list rule: "is in list" keeps only their handles, "is
// not in list" leaves their handles out.
void applyListedHandles(CompressedSet<int>& filter, const CompressedSet<int>& handles, int test)
{
    if (test == FilterSettings::IsInList)
        filter.difference(handles);
    else
        filter.insert(handles);
}

// The handles a handle rule leaves out.
CompressedSet<int> handleRuleFilter(const ContextData& context, int type, int test, const QVariant& data)
{
    CompressedSet<int> filter = FilterSettings::isPositiveRuleTest(test) ? allIds() : CompressedSet<int>();
    const bool listTest = isListTest(test);
    switch (type) {
    case FilterSettings::IOFileHandle:
        if (listTest)
            filter = leftOut(matchedIds(data, context.ioHandles), test);
        break;
    case FilterSettings::IOFileName:
        if (listTest) {
            applyListedHandles(filter, handleIdsFromFileNames(data.toHash().keys(), context), test);
        } else if (!utils::holdsList(data) && data.canConvert<QString>()) {
            CompressedSet<int> matching = handlesOfFilesMatching(context, data.toString(), test);
            if (FilterSettings::isPositiveRuleTest(test))
                matching.invert();
            filter = std::move(matching);
        }
        break;
    case FilterSettings::IOATTRIBUTE:
        if (listTest)
            applyListedHandles(filter, handleIdsFromFileAttributes(attributeNameIdsFromVariant(data), context), test);
        break;
    case FilterSettings::IOParadigm:
        if (listTest)
            filter = leftOut(handlesOfParadigms(context, matchedIds(data, context.ioParadigms)), test);
        break;
    default:
        break;
    }
    return filter;
}

// A name/id list matched again by name; renumbered or dropped entries are
// a conflict.
template <typename T>
QVariantHash sanitizedByName(const QVariantHash& stored, const QHash<std::int32_t, T>& definitions, bool& conflict)
{
    QVariantHash matched;
    const int dropped = sanitizeNameIdList(matched, stored, definitions, NameIdMatching::NameFirst);
    if (dropped > 0 || matched != stored)
        conflict = true;
    return matched;
}

// Handles are known by id: an entry keeps its id and takes the handle's
// current name.
QVariantHash sanitizedHandles(const QVariantHash& stored, const ContextData& context, bool& conflict)
{
    QStringList names = stored.keys();
    // Sorted, so that two entries renamed alike resolve the same way in
    // every run.
    std::sort(names.begin(), names.end());
    QVariantHash result;
    for (const QString& name : names) {
        bool isInt = false;
        const int id = stored.value(name).toInt(&isInt);
        if (!isInt) {
            conflict = true;
            continue;
        }
        const auto handle = context.ioHandles.constFind(id);
        if (handle == context.ioHandles.cend()) {
            result.insert(name, id);
            conflict = true;
        } else {
            result.insert(handle->name, id);
            if (handle->name != name)
                conflict = true;
        }
    }
    return result;
}

bool isHash(const QVariant& value)
{
    return !utils::holdsList(value) && value.canConvert<QVariantHash>();
}

} // namespace

IOFilterSettings::IOFilterSettings() = default;

IOFilterSettings::~IOFilterSettings() = default;

QString IOFilterSettings::title() const
{
    return tr("I/O Events");
}

QString IOFilterSettings::storageName() const
{
    return QStringLiteral("IOFilter");
}

FilterSettings::RuleKind IOFilterSettings::ruleKind() const
{
    return IORules;
}

QVariant IOFilterSettings::sanitizeRule(const ContextData& context, const QVariant& rule) const
{
    if (!rule.canConvert<QVariantHash>())
        return rule;
    QVariantHash result = rule.toHash();
    bool typeIsInt = false;
    bool testIsInt = false;
    const int type = result.value(ruleTypeKey).toInt(&typeIsInt);
    const int test = result.value(ruleTestKey).toInt(&testIsInt);
    const QVariant data = result.value(ruleDataKey);
    const bool dataIsList = utils::holdsList(data);
    if (!typeIsInt || !testIsInt || !(dataIsList || isHash(data)) || !isListTest(test))
        return rule;
    bool conflict = false;
    QVariant cleaned;
    switch (type) {
    case IOFileHandle:
        cleaned = sanitizedHandles(data.toHash(), context, conflict);
        break;
    case IOFileName: {
        cleaned = data;
        const QStringList names = data.toHash().keys();
        conflict = std::any_of(
            names.cbegin(), names.cend(), [&](const QString& name) { return !context.ioFilePaths.contains(name); });
        break;
    }
    case IOOperationFlag:
        cleaned = sanitizedByName(data.toHash(), context.ioFlags, conflict);
        break;
    case IOATTRIBUTE:
        cleaned
            = attributeNameIdsToVariant(sanitizeAttributeNameIds(attributeNameIdsFromVariant(data), context, conflict));
        break;
    case IOOperationType:
        cleaned = sanitizedByName(data.toHash(), context.ioOperationTypes, conflict);
        break;
    case IOParadigm:
        cleaned = sanitizedByName(data.toHash(), context.ioParadigms, conflict);
        break;
    case IOSize: {
        const auto [sizeTest, sizeData] = sanitizeDataSizeRule(RuleTest(test), data);
        result.insert(ruleTestKey, int(sizeTest));
        cleaned = sizeData;
        break;
    }
    default:
        qDebug() << "Invalid/unknown rule type encountered while import IO filter settings. Ignoring it.";
        result.insert(hasConflictKey, true);
        return result;
    }
    // The list rules need a name hash, the Attribute rule a list.
    if (type != IOSize && (type == IOATTRIBUTE) != dataIsList)
        conflict = true;
    result.insert(ruleDataKey, cleaned);
    result.insert(hasConflictKey, conflict);
    return result;
}

std::optional<FileIOSelection> IOFilterSettings::ruleSelection(const ContextData& context, const QVariantHash& rule)
{
    if (!rule.contains(ruleTypeKey) || !rule.contains(ruleTestKey) || !rule.contains(ruleDataKey))
        return std::nullopt;
    const int type = rule.value(ruleTypeKey).toInt();
    const int test = rule.value(ruleTestKey).toInt();
    const QVariant data = rule.value(ruleDataKey);
    FileIOSelection selection;
    switch (type) {
    case IOFileHandle:
    case IOFileName:
    case IOATTRIBUTE:
    case IOParadigm:
        selection.handleFilter = handleRuleFilter(context, type, test, data);
        break;
    case IOOperationFlag:
        applyFlagRule(selection, context, test, data);
        break;
    case IOOperationType:
        if (isListTest(test))
            selection.typeFilter = leftOut(matchedIds(data, context.ioOperationTypes), test);
        else
            selection.typeFilter = isPositiveRuleTest(test) ? allIds() : CompressedSet<int>();
        break;
    case IOSize:
        if (isListTest(test)) {
            qDebug() << "Unknown I/O rule type (" << type << "). Will ignore it.";
            return std::nullopt;
        }
        selection.sizeFilter
            = CompressedSet<location_t>::fromTupleList(convertDataSizeSelection(RuleTest(test), data)).complement();
        break;
    default:
        qDebug() << "Unknown I/O rule type" << type << "with test" << test;
        return std::nullopt;
    }
    return selection;
}

FileIOSelection IOFilterSettings::effectiveFileIOSelection(const ContextData& context, const QVariant& rule)
{
    return ruleSelection(context, rule.toHash()).value_or(FileIOSelection());
}

FileIOSelection IOFilterSettings::filterSelection(const ContextData& context, const QVariantHash& filter) const
{
    std::vector<FileIOSelection> selections;
    for (const QVariantHash& rule : evaluatedRules(filter)) {
        if (std::optional<FileIOSelection> selection = ruleSelection(context, rule))
            selections.push_back(std::move(*selection));
    }
    return FileIOSelection::combined(selections, combination(filter));
}

FileIOSelection IOFilterSettings::restoreSelection(const ContextData& context)
{
    const std::optional<QVariantHash> active = activeFilterAfterConversion(context);
    const FileIOSelection selection
        = m_fileIOSelections.store(context.traceId, active ? filterSelection(context, *active) : FileIOSelection());
    emit filterChanged();
    return selection;
}

FileIOSelection IOFilterSettings::fileIOSelection(const QString& traceId) const
{
    return m_fileIOSelections.at(traceId);
}

void IOFilterSettings::convertOldToNewSettings(const ContextData& context)
{
    if (const std::optional<QVariantHash> converted = convertLegacyIOFilter(oldSelection(), context))
        appendActiveFilter(context.traceId, *converted);
}
