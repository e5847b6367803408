#include "settings/CollectiveFilterSettings.h"

#include "query/context/ContextData.h"
#include "settings/LegacyCommunicationFilters.h"
#include "settings/NamedIdRule.h"
#include "settings/SelectionParts.h"

#include <QDebug>

namespace {

const QString ruleTypeKey = QStringLiteral("ruleType");
const QString ruleTestKey = QStringLiteral("ruleTest");
const QString ruleDataKey = QStringLiteral("ruleData");

} // namespace

CollectiveFilterSettings::CollectiveFilterSettings() = default;

CollectiveFilterSettings::~CollectiveFilterSettings() = default;

QString CollectiveFilterSettings::title() const
{
    return tr("Collective Operations");
}

QString CollectiveFilterSettings::storageName() const
{
    return QStringLiteral("CollectiveFilter");
}

FilterSettings::RuleKind CollectiveFilterSettings::ruleKind() const
{
    return CollectiveRules;
}

CollectivesFilterSelection CollectiveFilterSettings::effectiveCollectivesSelection(
    const ContextData& context, const QVariant& rule)
{
    CollectivesFilterSelection selection;
    if (!rule.canConvert<QVariantHash>())
        return selection;
    const QVariantHash hash = rule.toHash();
    if (!hash.contains(ruleTypeKey) || !hash.contains(ruleTestKey) || !hash.contains(ruleDataKey))
        return selection;
    const int type = hash.value(ruleTypeKey).toInt();
    const int test = hash.value(ruleTestKey).toInt();
    const QVariant data = hash.value(ruleDataKey);
    if (!namedidrule::leavesOutUnmatched(test)) {
        qDebug() << "Unknown rule test for collective test: " << test;
        return selection;
    }
    switch (type) {
    case CollectiveOperation:
        selection.typeFilter = namedidrule::leftOutIds(context.collectives, test, data);
        break;
    case CollectiveCommunicator:
    case CollectiveParadigm:
        selection.communicatorFilter = namedidrule::leftOutCommunicators(
            context, context.collectiveCommunicatorsByParadigm, type == CollectiveParadigm, test, data);
        break;
    default:
        qDebug() << "Unknown collective rule type" << type;
        break;
    }
    return selection;
}

CollectivesFilterSelection CollectiveFilterSettings::filterSelection(
    const ContextData& context, const QVariantHash& filter) const
{
    return selectionparts::filterSelection<CollectivesFilterSelection>(evaluatedRules(filter), combination(filter),
        [&](const QVariantHash& rule) { return effectiveCollectivesSelection(context, rule); });
}

CollectivesFilterSelection CollectiveFilterSettings::restoreSelection(const ContextData& context)
{
    const std::optional<QVariantHash> active = activeFilterAfterConversion(context);
    const CollectivesFilterSelection selection = m_collectiveSelections.store(
        context.traceId, active ? filterSelection(context, *active) : CollectivesFilterSelection());
    emit filterChanged();
    return selection;
}

CollectivesFilterSelection CollectiveFilterSettings::collectivesSelection(const QString& traceId) const
{
    return m_collectiveSelections.at(traceId);
}

QVariant CollectiveFilterSettings::sanitizeRule(const ContextData& context, const QVariant& rule) const
{
    const std::optional<int> type = namedidrule::cleanableListRuleType(rule);
    if (!type)
        return rule;
    switch (*type) {
    case CollectiveCommunicator:
        return sanitizeNameIdRule(rule.toHash(), namedidrule::communicatorTable(context));
    case CollectiveOperation:
        return sanitizeNameIdRule(rule.toHash(), context.collectives);
    default: {
        qDebug() << "Unknown rule type" << *type;
        QVariantHash hash = rule.toHash();
        hash.insert(QStringLiteral("hasConflict"), false);
        return hash;
    }
    }
}

void CollectiveFilterSettings::convertOldToNewSettings(const ContextData& context)
{
    if (const std::optional<QVariantHash> converted = convertLegacyCollectiveFilter(oldSelection(), context))
        appendActiveFilter(context.traceId, *converted);
}
