#include "settings/MessageFilterSettings.h"

#include "query/context/ContextData.h"
#include "settings/LegacyCommunicationFilters.h"
#include "settings/NamedIdRule.h"
#include "settings/SelectionParts.h"
#include "shared/NumberList.h"

#include <QDebug>

namespace {

const QString ruleTypeKey = QStringLiteral("ruleType");
const QString ruleTestKey = QStringLiteral("ruleTest");
const QString ruleDataKey = QStringLiteral("ruleData");
const QString hasConflictKey = QStringLiteral("hasConflict");

using namedidrule::isListTest;
using namedidrule::isText;

} // namespace

MessageFilterSettings::MessageFilterSettings() = default;

MessageFilterSettings::~MessageFilterSettings() = default;

QString MessageFilterSettings::title() const
{
    return tr("Messages");
}

QString MessageFilterSettings::storageName() const
{
    return QStringLiteral("MessageFilter");
}

FilterSettings::RuleKind MessageFilterSettings::ruleKind() const
{
    return MessageRules;
}

MessageSelection MessageFilterSettings::effectiveMessageSelection(const ContextData& context, const QVariant& rule)
{
    MessageSelection selection;
    if (!rule.canConvert<QVariantHash>())
        return selection;
    const QVariantHash hash = rule.toHash();
    if (!hash.contains(ruleTypeKey) || !hash.contains(ruleTestKey) || !hash.contains(ruleDataKey))
        return selection;
    const int type = hash.value(ruleTypeKey).toInt();
    const int test = hash.value(ruleTestKey).toInt();
    const QVariant data = hash.value(ruleDataKey);
    switch (type) {
    case MessageType:
        if (isListTest(test))
            selection.typeFilter = namedidrule::leftOutIds(context.messageTypes, test, data);
        else
            qDebug() << "Unknown rule test for message type test: " << test;
        break;
    case MessageTag:
        if (test == MatchesExpression) {
            selection.tagFilter
                = isText(data) ? parseNumberList(data.toString(), context.messageTags) : CompressedSet<int>();
        } else {
            qDebug() << "Unknown rule test for message tag test: " << test;
            if (isListTest(test))
                qDebug() << "Unknown message filter rule type" << type;
        }
        break;
    case MessageCommunicator:
    case MessageParadigm:
        if (namedidrule::leavesOutUnmatched(test))
            selection.communicatorFilter = namedidrule::leftOutCommunicators(
                context, context.messageCommunicatorsByParadigm, type == MessageParadigm, test, data);
        else
            qDebug() << "Unknown rule test for message communicator test: " << test;
        break;
    case MessageSize:
        if (isListTest(test)) {
            selection.sizeFilter = CompressedSet<location_t>();
            qDebug() << "Unknown message filter rule type" << type;
        } else {
            selection.sizeFilter
                = CompressedSet<location_t>::fromTupleList(convertDataSizeSelection(RuleTest(test), data)).complement();
        }
        break;
    default:
        qDebug() << "Unknown message rule type" << type;
        break;
    }
    return selection;
}

MessageSelection MessageFilterSettings::filterSelection(const ContextData& context, const QVariantHash& filter) const
{
    return selectionparts::filterSelection<MessageSelection>(evaluatedRules(filter), combination(filter),
        [&](const QVariantHash& rule) { return effectiveMessageSelection(context, rule); });
}

MessageSelection MessageFilterSettings::restoreSelection(const ContextData& context)
{
    const std::optional<QVariantHash> active = activeFilterAfterConversion(context);
    const MessageSelection selection
        = m_messageSelections.store(context.traceId, active ? filterSelection(context, *active) : MessageSelection());
    emit filterChanged();
    return selection;
}

MessageSelection MessageFilterSettings::messageSelection(const QString& traceId) const
{
    return m_messageSelections.at(traceId);
}

QVariant MessageFilterSettings::sanitizeRule(const ContextData& context, const QVariant& rule) const
{
    const std::optional<int> type = namedidrule::cleanableListRuleType(rule);
    if (!type)
        return rule;
    QVariantHash hash = rule.toHash();
    const int test = hash.value(ruleTestKey).toInt();
    const QVariant data = hash.value(ruleDataKey);
    bool conflict = false;
    switch (*type) {
    case MessageType:
        return sanitizeNameIdRule(hash, context.messageTypes);
    case MessageCommunicator:
        return sanitizeNameIdRule(hash, namedidrule::communicatorTable(context));
    case MessageTag:
        // Tags are chosen by a number list only.
        hash.insert(ruleTestKey, int(MatchesExpression));
        hash.insert(ruleDataKey, isText(data) ? data.toString() : QString());
        conflict = true;
        break;
    case MessageSize: {
        const auto [sizeTest, sizeData] = sanitizeDataSizeRule(RuleTest(test), data);
        if (sizeTest != test || sizeData != data) {
            hash.insert(ruleTestKey, int(sizeTest));
            hash.insert(ruleDataKey, sizeData);
            conflict = true;
        }
        break;
    }
    default:
        qDebug() << "Unknown rule type" << *type;
        break;
    }
    hash.insert(hasConflictKey, conflict);
    return hash;
}

void MessageFilterSettings::convertOldToNewSettings(const ContextData& context)
{
    if (const std::optional<QVariantHash> converted = convertLegacyMessageFilter(oldSelection(), context))
        appendActiveFilter(context.traceId, *converted);
}
