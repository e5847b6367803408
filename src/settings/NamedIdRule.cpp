#include "settings/NamedIdRule.h"

#include "utils/QtVariantConversion.h"

namespace namedidrule {

std::optional<bool> leavesOutUnmatched(int test)
{
    switch (test) {
    case FilterSettings::Contains:
    case FilterSettings::IsEqualTo:
    case FilterSettings::BeginsWith:
    case FilterSettings::EndsWith:
    case FilterSettings::IsInList:
        return true;
    case FilterSettings::DoesNotContain:
    case FilterSettings::IsNotEqualTo:
    case FilterSettings::IsNotInList:
        return false;
    default:
        return std::nullopt;
    }
}

bool isListTest(int test)
{
    return test == FilterSettings::IsInList || test == FilterSettings::IsNotInList;
}

bool isText(const QVariant& data)
{
    return !utils::holdsList(data) && data.canConvert<QString>();
}

CompressedSet<int> leftOut(std::optional<CompressedSet<int>> named, bool unmatched)
{
    if (!named)
        return unmatched ? CompressedSet<int>::full() : CompressedSet<int>();
    if (unmatched)
        named->invert();
    return std::move(*named);
}

std::optional<int> cleanableListRuleType(const QVariant& rule)
{
    if (!rule.canConvert<QVariantHash>())
        return std::nullopt;
    const QVariantHash hash = rule.toHash();
    bool typeIsInt = false;
    bool testIsInt = false;
    const int type = hash.value(QStringLiteral("ruleType")).toInt(&typeIsInt);
    const int test = hash.value(QStringLiteral("ruleTest")).toInt(&testIsInt);
    const QVariant data = hash.value(QStringLiteral("ruleData"));
    const bool dataIsList = utils::holdsList(data) || data.canConvert<QVariantHash>();
    if (!typeIsInt || !testIsInt || !dataIsList || !isListTest(test))
        return std::nullopt;
    return type;
}

QHash<int, ContextData::LocationGroup> communicatorTable(const ContextData& context)
{
    QHash<int, ContextData::LocationGroup> table;
    for (const std::int32_t id : context.typeTwoGroupIds) {
        const auto group = context.locationGroups.constFind(id);
        if (group != context.locationGroups.cend())
            table.insert(id, *group);
    }
    return table;
}

CompressedSet<int> leftOutCommunicators(const ContextData& context,
    const QHash<int, ContextData::ParallelParadigm>& paradigms, bool byParadigm, int test, const QVariant& data)
{
    const bool unmatched = leavesOutUnmatched(test).value_or(false);
    if (!byParadigm)
        return leftOut(namedIds(communicatorTable(context), test, data), unmatched);
    const std::optional<CompressedSet<int>> named = namedIds(paradigms, test, data);
    if (!named)
        return leftOut(std::nullopt, unmatched);
    std::vector<int> communicators;
    for (auto it = paradigms.cbegin(); it != paradigms.cend(); ++it) {
        if (named->contains(it.key()))
            communicators.insert(communicators.end(), it->communicators.cbegin(), it->communicators.cend());
    }
    return leftOut(CompressedSet<int>::fromValues(std::move(communicators)), unmatched);
}

} // namespace namedidrule
