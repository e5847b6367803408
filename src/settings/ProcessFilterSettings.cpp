#include "settings/ProcessFilterSettings.h"

#include "settings/NameIdList.h"
#include "settings/NamedIdRule.h"

#include "query/context/ContextData.h"
#include "utils/NaturalSortKey.h"
#include "utils/QtVariantConversion.h"

#include <QByteArray>
#include <QDebug>
#include <QSet>
#include <QStringList>
#include <QVariantList>

#include <algorithm>
#include <stdexcept>
#include <vector>

namespace {

const QString descriptionKey = QStringLiteral("description");
const QString typeKey = QStringLiteral("type");
const QString rulesKey = QStringLiteral("rules");
const QString ruleTypeKey = QStringLiteral("ruleType");
const QString ruleTestKey = QStringLiteral("ruleTest");
const QString ruleDataKey = QStringLiteral("ruleData");
const QString legacyFiltersKey = QStringLiteral("filters");
const QString legacyCurrentKey = QStringLiteral("currentFilter");

bool isListTest(int test)
{
    return test == FilterSettings::IsInList || test == FilterSettings::IsNotInList;
}

bool isStringTest(int test)
{
    return test >= FilterSettings::Contains && test <= FilterSettings::EndsWith;
}

bool isText(const QVariant& value)
{
    return !utils::holdsList(value) && value.canConvert<QString>();
}

CompressedSet<int> allProcesses(const ContextData& context)
{
    const QList<std::int32_t> ids = context.processes.keys();
    return CompressedSet<int>::fromValues(std::vector<int>(ids.cbegin(), ids.cend()));
}

// The ids that the entries of a name/id list stand for, each entry passed
// with its name and id to take, which appends them. Entries count only
// while id and name still agree, so a list made for another trace, or
// before a rename, selects nothing wrong.
template <typename Take> std::vector<int> listedIds(const QVariantHash& nameToId, Take take)
{
    std::vector<int> ids;
    for (auto it = nameToId.cbegin(); it != nameToId.cend(); ++it) {
        bool isInt = false;
        const int id = it.value().toInt(&isInt);
        if (isInt)
            take(it.key(), id, ids);
    }
    return ids;
}

std::vector<int> listedProcesses(const ContextData& context, const QVariantHash& nameToId)
{
    return listedIds(nameToId, [&context](const QString& name, int id, std::vector<int>& ids) {
        const auto process = context.processes.constFind(id);
        if (process != context.processes.cend() && process->name == name)
            ids.push_back(id);
    });
}

std::vector<int> communicatorMembers(const ContextData& context, const QVariantHash& nameToId)
{
    return listedIds(nameToId, [&context](const QString& name, int id, std::vector<int>& ids) {
        const auto group = context.locationGroups.constFind(id);
        if (context.typeTwoGroupIds.contains(id) && group != context.locationGroups.cend() && group->name == name)
            ids.insert(ids.end(), group->members.cbegin(), group->members.cend());
    });
}

std::vector<int> processesNamed(const ContextData& context, const QString& pattern, int test)
{
    std::vector<int> ids;
    if (!isStringTest(test)) {
        qDebug() << "Invalid rule test" << test << "for process names";
        return ids;
    }
    const auto stringTest = static_cast<FilterSettings::RuleTest>(test);
    for (auto it = context.processes.cbegin(); it != context.processes.cend(); ++it) {
        if (FilterSettings::stringRuleTestMatches(it->name, pattern, stringTest))
            ids.push_back(it.key());
    }
    return ids;
}

// Each id under its process's name; of ids sharing a name the last one
// stays, so with ascending ids the largest.
QVariantHash namesToIds(const ContextData& context, const std::vector<int>& ids)
{
    QVariantHash nameToId;
    for (const int id : ids) {
        const auto process = context.processes.constFind(id);
        if (process != context.processes.cend())
            nameToId.insert(process->name, id);
    }
    return nameToId;
}

QVariantHash nameListRule(FilterSettings::RuleTest test, const QVariantHash& nameToId)
{
    return { { ruleTypeKey, FilterSettings::ProcessName }, { ruleTestKey, test }, { ruleDataKey, nameToId } };
}

QVariantHash nameListFilter(const QString& description, FilterSettings::RuleTest test, const QVariantHash& nameToId)
{
    return { { typeKey, 0 }, { descriptionKey, description },
        { rulesKey, QVariantList { nameListRule(test, nameToId) } } };
}

// The name lists of a filter of name rules with one process added or taken
// out. Showing in a filter whose rules must all hold edits every list, as
// does hiding in one where a rule suffices; the other two edit the first.
QVariantList editedNameLists(QVariantList rules, const QString& name, int processId, bool visible, bool allRules)
{
    for (QVariant& stored : rules) {
        QVariantHash rule = stored.toHash();
        bool isInt = false;
        const int test = rule.value(ruleTestKey).toInt(&isInt);
        if (!isInt || !isListTest(test))
            continue;
        QVariantHash data = rule.value(ruleDataKey).toHash();
        if (FilterSettings::isPositiveRuleTest(test) == visible)
            data.insert(name, processId);
        else
            data.remove(name);
        rule.insert(ruleDataKey, data);
        stored = rule;
        if (allRules != visible)
            break;
    }
    return rules;
}

// Names in natural order; equal ones in plain text order, so that the
// order never depends on where the names came from.
QStringList naturallySorted(QStringList names)
{
    std::sort(names.begin(), names.end());
    sortStringsNaturally(names.begin(), names.end(), [](const QString& name) { return name; });
    return names;
}

} // namespace

ProcessFilterSettings::ProcessFilterSettings() = default;

ProcessFilterSettings::~ProcessFilterSettings() = default;

QString ProcessFilterSettings::title() const
{
    return tr("Processes");
}

QString ProcessFilterSettings::storageName() const
{
    return QStringLiteral("ProcessFilter");
}

FilterSettings::RuleKind ProcessFilterSettings::ruleKind() const
{
    return ProcessRules;
}

CompressedSet<int> ProcessFilterSettings::effectiveProcessSelectionFromRule(
    const ContextData& context, const QVariant& rule)
{
    if (!rule.canConvert<QVariantHash>())
        return {};
    const QVariantHash hash = rule.toHash();
    if (!hash.contains(ruleTypeKey) || !hash.contains(ruleTestKey) || !hash.contains(ruleDataKey))
        return {};
    const int type = hash.value(ruleTypeKey).toInt();
    const int test = hash.value(ruleTestKey).toInt();
    const QVariant data = hash.value(ruleDataKey);
    std::vector<int> ids;
    if (isListTest(test)) {
        if (type == ProcessName) {
            ids = listedProcesses(context, data.toHash());
        } else if (type == ProcessCommunicator) {
            ids = communicatorMembers(context, data.toHash());
        } else {
            qDebug() << "Unknown process rule type" << type;
            return {};
        }
    } else if (type == ProcessName && isText(data)) {
        ids = processesNamed(context, data.toString(), test);
    }
    CompressedSet<int> selected = CompressedSet<int>::fromValues(std::move(ids));
    if (isNegatedRuleTest(test))
        selected.invert();
    return selected;
}

ProcessSelection ProcessFilterSettings::effectiveProcessSelection(
    const ContextData& context, const QVariantHash& filter) const
{
    const bool allRules = combination(filter) == AllRules;
    CompressedSet<int> combined;
    bool first = true;
    for (const QVariantHash& rule : evaluatedRules(filter)) {
        const CompressedSet<int> selected = effectiveProcessSelectionFromRule(context, rule);
        if (first)
            combined = selected;
        else if (allRules)
            combined.intersect(selected);
        else
            combined.insert(selected);
        first = false;
    }
    ProcessSelection selection;
    selection.processes = CompressedSet<int>::intersection(allProcesses(context), combined);
    selection.selectedProcesses = selection.processes;
    selection.name = filter.value(descriptionKey).toString();
    return selection;
}

ProcessSelections ProcessFilterSettings::restoreSelection(const ContextData& context)
{
    if (oldSelection().isValid())
        convertOldToNewSettings(context);
    const QString& traceId = context.traceId;
    const CompressedSet<int> all = allProcesses(context);
    ProcessSelections selections;
    selections.entries.append({ all, all, tr("None") });
    const int count = filterCount(traceId);
    for (int i = 0; i < count; ++i)
        selections.entries.append(effectiveProcessSelection(context, filter(traceId, i)));
    selections.current = std::min(count, std::max(0, activeFilter(traceId) + 1));
    return selections;
}

QVariant ProcessFilterSettings::sanitizeRule(const ContextData& context, const QVariant& rule) const
{
    if (!rule.canConvert<QVariantHash>())
        return rule;
    QVariantHash hash = rule.toHash();
    bool typeIsInt = false;
    bool testIsInt = false;
    const int type = hash.value(ruleTypeKey).toInt(&typeIsInt);
    const int test = hash.value(ruleTestKey).toInt(&testIsInt);
    const QVariant data = hash.value(ruleDataKey);
    const bool dataIsList = utils::holdsList(data) || data.canConvert<QVariantHash>();
    if (!typeIsInt || !testIsInt || !dataIsList || type != ProcessCommunicator || !isListTest(test))
        return rule;
    QVariantHash matched;
    sanitizeNameIdList(matched, data.toHash(), namedidrule::communicatorTable(context));
    hash.insert(ruleDataKey, matched);
    return hash;
}

void ProcessFilterSettings::convertOldToNewSettings(const ContextData& context)
{
    const QVariant legacy = takeOldSelection();
    if (!legacy.canConvert<QVariantHash>())
        return;
    const QVariantHash old = legacy.toHash();
    const QVariant storedFilters = old.value(legacyFiltersKey);
    if (!storedFilters.canConvert<QVariantHash>() || !old.contains(legacyCurrentKey))
        return;
    const QVariantHash filters = storedFilters.toHash();
    bool currentIsInt = false;
    const int current = old.value(legacyCurrentKey).toInt(&currentIsInt);
    const QString& traceId = context.traceId;
    const CompressedSet<int> all = allProcesses(context);
    const QStringList names = naturallySorted(filters.keys());
    for (qsizetype i = 0; i < names.size(); ++i) {
        const QString& name = names[i];
        const QVariant stored = filters.value(name);
        CompressedSet<int> ids;
        try {
            if (stored.metaType() != QMetaType::fromType<QByteArray>())
                throw std::invalid_argument("no byte array");
            ids = CompressedSet<int>::fromByteArray(stored.toByteArray());
        } catch (const std::invalid_argument&) {
            qDebug() << "Could not convert legacy filter" << name;
            continue;
        }
        // Limited to the trace first: a stored set may cover every int.
        ids.intersect(all);
        const QVariantHash nameToId = namesToIds(context, ids.expand());
        if (nameToId.isEmpty())
            continue;
        appendFilter(traceId, nameListFilter(name, IsInList, nameToId));
        if (currentIsInt && current == i + 1)
            setActiveFilter(traceId, filterCount(traceId) - 1);
    }
}

bool ProcessFilterSettings::setProcessVisible(const ContextData& context, int processId, bool visible)
{
    const auto process = context.processes.constFind(processId);
    if (process == context.processes.cend())
        return false;
    const QString name = process->name;
    const QString& traceId = context.traceId;
    const int current = activeFilter(traceId);
    if (current < 0) {
        // Without a filter every process shows.
        if (visible)
            return false;
        appendAutogeneratedFilter(traceId, { { name, processId } }, false);
        setActiveFilter(traceId, filterCount(traceId) - 1);
        return true;
    }

    QVariantHash active = filter(traceId, current);
    const ProcessSelection before = effectiveProcessSelection(context, active);
    if (before.selectedProcesses.contains(processId) == visible)
        return false;
    QVariantList rules = active.value(rulesKey).toList();
    // A filter without rules shows no process, so only showing gets here,
    // and such a filter has no list to show it in.
    if (rules.isEmpty())
        return false;
    if (!std::all_of(rules.cbegin(), rules.cend(), &ProcessFilterSettings::isProcessNameRule)) {
        rules.clear();
    } else {
        rules = editedNameLists(rules, name, processId, visible, combination(active) == AllRules);
        QVariantHash edited = active;
        edited.insert(rulesKey, rules);
        if (effectiveProcessSelection(context, edited).selectedProcesses.contains(processId) != visible)
            rules.clear();
    }
    if (!rules.isEmpty()) {
        active.insert(rulesKey, rules);
        replaceFilter(traceId, current, active);
        return true;
    }

    // The active filter cannot be edited: a new one lists what it shows,
    // with the process added or taken out.
    std::vector<int> shown = CompressedSet<int>::intersection(before.selectedProcesses, before.processes).expand();
    if (!visible)
        shown.erase(std::remove(shown.begin(), shown.end(), processId), shown.end());
    QVariantHash nameToId = namesToIds(context, shown);
    if (visible)
        nameToId.insert(name, processId);
    appendAutogeneratedFilter(traceId, nameToId, true);
    setActiveFilter(traceId, filterCount(traceId) - 1);
    return true;
}

void ProcessFilterSettings::appendAutogeneratedFilter(const QString& traceId, const QVariantHash& nameToId, bool inList)
{
    QSet<QString> taken;
    const int count = filterCount(traceId);
    for (int i = 0; i < count; ++i) {
        const QVariant description = filter(traceId, i).value(descriptionKey);
        if (description.isValid())
            taken.insert(description.toString());
    }
    // Gaps left by deleted filters are filled first.
    QString description;
    for (int number = 1;; ++number) {
        description = QStringLiteral("%1 #%2").arg(tr("Autogenerated Filter"), QString::number(number));
        if (!taken.contains(description))
            break;
    }
    appendFilter(traceId, nameListFilter(description, inList ? IsInList : IsNotInList, nameToId));
}

bool ProcessFilterSettings::isProcessNameRule(const QVariant& rule)
{
    if (!rule.canConvert<QVariantHash>())
        return false;
    const QVariantHash hash = rule.toHash();
    return hash.contains(ruleTypeKey) && hash.value(ruleTypeKey).toInt() == ProcessName;
}

QList<int> ProcessFilterSettings::processesOfGroup(const ContextData& context, int group)
{
    struct Step {
        int group;
        QList<int> subGroups;
        qsizetype next = 0;
    };
    std::vector<int> members;
    QSet<int> entered;
    QSet<int> onPath;
    std::vector<Step> path;
    const auto enter = [&](int id) {
        entered.insert(id);
        onPath.insert(id);
        const ContextData::LocationGroup entry = context.locationGroups.value(id);
        members.insert(members.end(), entry.members.cbegin(), entry.members.cend());
        // Sorted, so that the same loop is reported in every run.
        QList<int> subGroups(entry.subGroups.cbegin(), entry.subGroups.cend());
        std::sort(subGroups.begin(), subGroups.end());
        path.push_back({ id, std::move(subGroups) });
    };
    bool loopReported = false;
    enter(group);
    while (!path.empty()) {
        Step& step = path.back();
        if (step.next == step.subGroups.size()) {
            onPath.remove(step.group);
            path.pop_back();
            continue;
        }
        const int subGroup = step.subGroups[step.next++];
        if (onPath.contains(subGroup)) {
            if (!loopReported)
                qWarning() << "Process group" << step.group << "leads back to group" << subGroup
                           << "through its sub-groups; each group is taken once";
            loopReported = true;
            continue;
        }
        if (!entered.contains(subGroup))
            enter(subGroup);
    }

    std::sort(members.begin(), members.end());
    members.erase(std::unique(members.begin(), members.end()), members.end());
    QList<int> processes;
    for (const int id : members) {
        if (context.processes.contains(id))
            processes.append(id);
    }
    return processes;
}
