#include "settings/LegacyIOFilter.h"

#include "query/context/ContextData.h"
#include "settings/AttributeNameIds.h"
#include "settings/FilterSettings.h"
#include "settings/LegacyFilter.h"

#include "utils/CompressedSet.h"

#include <QByteArray>
#include <QVariantList>
#include <QVariantMap>

namespace {

void appendIdRules(QVariantList& rules, const QVariantHash& io, const ContextData& context)
{
    const auto stored = [&](const char* key) -> std::optional<CompressedSet<int>> {
        const QByteArray bytes = io.value(QLatin1String(key)).toByteArray();
        return bytes.isNull() ? std::nullopt : legacyfilter::idSet(bytes);
    };
    const auto append = [&](int type, int test, const QVariantHash& names) {
        if (!names.isEmpty())
            rules.append(legacyfilter::rule(type, test, names));
    };
    if (const auto handles = stored("handles"))
        append(FilterSettings::IOFileHandle, FilterSettings::IsNotInList,
            legacyfilter::namedIds(*handles, context.ioHandles));
    if (const auto flagsSet = stored("flagsSet"))
        append(FilterSettings::IOOperationFlag, FilterSettings::IsInList,
            legacyfilter::namedIds(*flagsSet, context.ioFlags));
    if (const auto flagsUnset = stored("flagsUnset"))
        append(FilterSettings::IOOperationFlag, FilterSettings::IsNotInList,
            legacyfilter::namedIds(*flagsUnset, context.ioFlags));
    if (const auto operations = stored("operations"))
        append(FilterSettings::IOOperationType, FilterSettings::IsNotInList,
            legacyfilter::namedIds(*operations, context.ioOperationTypes));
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
            rules.append(legacyfilter::rule(FilterSettings::IOATTRIBUTE, FilterSettings::IsNotInList, attributes));
    }
    return legacyfilter::convertedFilter(rules);
}
