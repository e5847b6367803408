#include "settings/LegacyCommunicationFilters.h"

#include "query/context/ContextData.h"
#include "settings/FilterSettings.h"
#include "settings/LegacyFilter.h"
#include "settings/NamedIdRule.h"

#include <QByteArray>
#include <QDataStream>
#include <QDebug>
#include <QMetaType>
#include <QVariantList>

#include <algorithm>
#include <array>

namespace {

const QString communicatorsKey = QStringLiteral("communicators");
const QString tagsKey = QStringLiteral("tags");
const QString typesKey = QStringLiteral("types");

// Value types a stored tag expression is read as. Containers are refused
// unread: the data stream reserves what their counts claim and follows
// their nesting.
constexpr std::array<int, 9> plainTypes { QMetaType::UnknownType, QMetaType::Bool, QMetaType::Int, QMetaType::UInt,
    QMetaType::LongLong, QMetaType::ULongLong, QMetaType::Double, QMetaType::QString, QMetaType::QByteArray };

// The tag expression of a stored message filter: a list of tags that is
// not used, then the expression as a variant. Null when the bytes end
// early or hold something other than a plain value.
QVariant storedTagExpression(const QByteArray& bytes)
{
    QDataStream stream(bytes);
    quint32 count = 0;
    stream >> count;
    const qsizetype listSize = qsizetype(sizeof(quint32)) + qsizetype(sizeof(qint32)) * qsizetype(count);
    if (stream.status() != QDataStream::Ok || listSize > bytes.size())
        return {};
    // The list is skipped unread.
    stream.skipRawData(int(listSize - qsizetype(sizeof(quint32))));
    QDataStream typeProbe(bytes.mid(listSize));
    quint32 typeId = 0;
    typeProbe >> typeId;
    if (typeProbe.status() != QDataStream::Ok)
        return {};
    if (std::find(plainTypes.cbegin(), plainTypes.cend(), int(typeId)) == plainTypes.cend()) {
        qDebug() << "Leaving out a stored tag expression of type" << typeId;
        return {};
    }
    QVariant expression;
    stream >> expression;
    return stream.status() == QDataStream::Ok ? expression : QVariant();
}

// A rule "is not in list" naming the ids of the stored set under key.
template <typename T>
void appendListRule(
    QVariantList& rules, const QVariantHash& legacy, const QString& key, int type, const QHash<int, T>& definitions)
{
    QByteArray bytes;
    if (!legacyfilter::legacyByteArray(legacy, key, bytes))
        return;
    const std::optional<CompressedSet<int>> ids = legacyfilter::idSet(bytes);
    if (!ids)
        return;
    const QVariantHash names = legacyfilter::namedIds(*ids, definitions);
    if (!names.isEmpty())
        rules.append(legacyfilter::rule(type, FilterSettings::IsNotInList, names));
}

} // namespace

std::optional<QVariantHash> convertLegacyMessageFilter(const QVariant& legacy, const ContextData& context)
{
    const QVariantHash stored = legacy.toHash();
    QVariantList rules;
    appendListRule(
        rules, stored, communicatorsKey, FilterSettings::MessageCommunicator, namedidrule::communicatorTable(context));
    QByteArray tags;
    // The tag rule stands whatever the expression holds.
    if (legacyfilter::legacyByteArray(stored, tagsKey, tags))
        rules.append(legacyfilter::rule(
            FilterSettings::MessageTag, FilterSettings::MatchesExpression, storedTagExpression(tags)));
    appendListRule(rules, stored, typesKey, FilterSettings::MessageType, context.messageTypes);
    return legacyfilter::convertedFilter(rules);
}

std::optional<QVariantHash> convertLegacyCollectiveFilter(const QVariant& legacy, const ContextData& context)
{
    const QVariantHash stored = legacy.toHash();
    QVariantList rules;
    appendListRule(rules, stored, communicatorsKey, FilterSettings::CollectiveCommunicator,
        namedidrule::communicatorTable(context));
    // Older settings kept the operation types under "tags".
    appendListRule(rules, stored, tagsKey, FilterSettings::CollectiveOperation, context.collectives);
    return legacyfilter::convertedFilter(rules);
}
