#include "settings/LegacyIOFilter.h"

#include "query/context/ContextData.h"
#include "settings/AttributeNameIds.h"
#include "settings/FilterSettings.h"
#include "settings/NameIdList.h"

#include "utils/CompressedSet.h"

#include <QByteArray>
#include <QDataStream>
#include <QDebug>
#include <QVariantList>
#include <QVariantMap>

#include <algorithm>
#include <stdexcept>
#include <vector>

namespace {

// Ids of a stored set that the trace does not have are named by number up
// to this many; a larger rest says nothing about this trace.
constexpr std::uint64_t maxUnknownIds = 4096;

// One stored range list: a data-stream list of 32-bit bounds. A list that
// is cut short, claims more values than it holds, or is no valid range list
// gives nothing.
std::optional<CompressedSet<int>> decodedRangeList(const QByteArray& bytes)
{
    QDataStream stream(bytes);
    quint32 count = 0;
    stream >> count;
    if (stream.status() != QDataStream::Ok || count > quint64(bytes.size()) / sizeof(qint32))
        return std::nullopt;
    std::vector<int> bounds(count);
    for (int& bound : bounds) {
        qint32 value = 0;
        stream >> value;
        bound = value;
    }
    if (stream.status() != QDataStream::Ok)
        return std::nullopt;
    try {
        return CompressedSet<int>::fromTupleList(bounds);
    } catch (const std::invalid_argument& error) {
        qDebug() << "Skipping a stored I/O id set:" << error.what();
        return std::nullopt;
    }
}

// Name -> id for the ids of a stored set, in ascending id order, so that of
// two ids with one name the larger wins in every run.
template <typename T> QVariantHash namedIds(const CompressedSet<int>& ids, const QHash<std::int32_t, T>& definitions)
{
    std::vector<int> known;
    for (auto it = definitions.cbegin(); it != definitions.cend(); ++it) {
        if (ids.contains(it.key()))
            known.push_back(it.key());
    }
    std::vector<int> named = known;
    CompressedSet<int> unknown = ids;
    unknown.difference(CompressedSet<int>::fromValues(std::move(known)));
    if (unknown.size() <= maxUnknownIds) {
        const std::vector<int> rest = unknown.expand();
        named.insert(named.end(), rest.cbegin(), rest.cend());
    } else {
        qDebug() << "Leaving out" << unknown.size() << "stored I/O ids that the trace does not have";
    }
    std::sort(named.begin(), named.end());
    QVariantHash result;
    for (const int id : named) {
        const auto definition = definitions.constFind(id);
        result.insert(definition == definitions.cend() ? QString::number(id) : nameidlist::nameOf(*definition), id);
    }
    return result;
}

QVariantHash rule(int type, int test, const QVariant& data)
{
    return { { "ruleType", type }, { "ruleTest", test }, { "ruleData", data } };
}

void appendIdRules(QVariantList& rules, const QVariantHash& io, const ContextData& context)
{
    const auto stored = [&](const char* key) -> std::optional<CompressedSet<int>> {
        const QByteArray bytes = io.value(QLatin1String(key)).toByteArray();
        return bytes.isNull() ? std::nullopt : decodedRangeList(bytes);
    };
    const auto append = [&](int type, int test, const QVariantHash& names) {
        if (!names.isEmpty())
            rules.append(rule(type, test, names));
    };
    if (const auto handles = stored("handles"))
        append(FilterSettings::IOFileHandle, FilterSettings::IsNotInList, namedIds(*handles, context.ioHandles));
    if (const auto flagsSet = stored("flagsSet"))
        append(FilterSettings::IOOperationFlag, FilterSettings::IsInList, namedIds(*flagsSet, context.ioFlags));
    if (const auto flagsUnset = stored("flagsUnset"))
        append(FilterSettings::IOOperationFlag, FilterSettings::IsNotInList, namedIds(*flagsUnset, context.ioFlags));
    if (const auto operations = stored("operations"))
        append(FilterSettings::IOOperationType, FilterSettings::IsNotInList,
            namedIds(*operations, context.ioOperationTypes));
}

// Attribute names the trace does not define get the id -1; value names
// "Undefined" -1 and other unknown ones -2, for the rule cleaning to mark.
QVariant attributeData(const QVariantMap& stored, const ContextData& context)
{
    const auto [attributeIdByName, valueIdByName] = attributeIdsByName(context);
    AttributeNameIds attributes;
    for (auto it = stored.cbegin(); it != stored.cend(); ++it) {
        std::unordered_multimap<QString, int> values;
        for (const QString& value : it.value().toStringList()) {
            if (values.find(value) != values.end())
                continue;
            const int unknown = value == QLatin1String("Undefined") ? -1 : -2;
            values.emplace(value, valueIdByName.value(value, unknown));
        }
        attributes.insert(it.key(), { attributeIdByName.value(it.key(), -1), std::move(values) });
    }
    return attributeNameIdsToVariant(attributes);
}

} // namespace

std::optional<QVariantHash> convertLegacyIOFilter(const QVariant& legacy, const ContextData& context)
{
    const QVariantHash stored = legacy.toHash();
    QVariantList rules;
    const QVariant io = stored.value(QStringLiteral("ioFilter"));
    if (io.canConvert<QVariantHash>())
        appendIdRules(rules, io.toHash(), context);
    if (stored.contains(QStringLiteral("attributes"))) {
        const QVariant attributes = attributeData(stored.value(QStringLiteral("attributes")).toMap(), context);
        if (!attributes.toList().isEmpty())
            rules.append(rule(FilterSettings::IOATTRIBUTE, FilterSettings::IsNotInList, attributes));
    }
    if (rules.isEmpty())
        return std::nullopt;
    return QVariantHash { { "type", 0 }, { "description", "Converted Legacy Filter" }, { "rules", rules } };
}
