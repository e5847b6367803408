#include "settings/AttributeNameIds.h"

#include "query/context/ContextData.h"
#include "settings/NameIdList.h"

#include <QVariantHash>
#include <QVariantList>

#include <algorithm>

namespace {

const QString nameKey = QStringLiteral("AttributeName");
const QString idKey = QStringLiteral("AttributeID");
const QString valuesKey = QStringLiteral("AttributeValues");
const QString undefinedValue = QStringLiteral("Undefined");

// Name -> id of a definitions table. Where several ids share a name the
// smallest wins, whatever the hash order of the run.
template <typename T> QHash<QString, int> idsByName(const QHash<std::int32_t, T>& table)
{
    QHash<QString, int> ids;
    for (auto it = table.cbegin(); it != table.cend(); ++it) {
        const QString& name = nameidlist::nameOf(*it);
        const auto found = ids.constFind(name);
        if (found == ids.cend() || it.key() < *found)
            ids.insert(name, it.key());
    }
    return ids;
}

} // namespace

AttributeIdsByName attributeIdsByName(const ContextData& context)
{
    return { idsByName(context.attributes), idsByName(context.attributeStrings) };
}

AttributeNameIds attributeNameIdsFromVariant(const QVariant& value)
{
    AttributeNameIds attributes;
    for (const QVariant& item : value.toList()) {
        if (!item.canConvert<QVariantHash>())
            continue;
        const QVariantHash entry = item.toHash();
        std::unordered_multimap<QString, int> values;
        const QVariantHash stored = entry.value(valuesKey).toHash();
        for (auto it = stored.cbegin(); it != stored.cend(); ++it)
            values.emplace(it.key(), it.value().toInt());
        attributes.insert(entry.value(nameKey).toString(), { entry.value(idKey).toInt(), std::move(values) });
    }
    return attributes;
}

QVariant attributeNameIdsToVariant(const AttributeNameIds& attributes)
{
    QStringList names = attributes.keys();
    std::sort(names.begin(), names.end());
    QVariantList list;
    for (const QString& name : names) {
        const auto& [id, values] = attributes.value(name);
        QVariantHash stored;
        for (const auto& [valueName, valueId] : values)
            stored.insert(valueName, valueId);
        list.append(QVariantHash { { nameKey, name }, { idKey, id }, { valuesKey, stored } });
    }
    return list;
}

AttributeNameIds sanitizeAttributeNameIds(
    const AttributeNameIds& attributes, const ContextData& context, bool& conflict)
{
    const auto [attributeIdByName, valueIdByName] = attributeIdsByName(context);
    AttributeNameIds result;
    for (auto it = attributes.cbegin(); it != attributes.cend(); ++it) {
        const QString& name = it.key();
        const auto& [id, values] = it.value();
        std::unordered_multimap<QString, int> kept;
        for (const auto& [valueName, valueId] : values) {
            if (valueName == undefinedValue && valueId == -1) {
                kept.emplace(valueName, valueId);
            } else if (context.attributeStrings.contains(valueId)
                && context.attributeStrings.value(valueId) == valueName) {
                kept.emplace(valueName, valueId);
            } else if (valueIdByName.contains(valueName)) {
                kept.emplace(valueName, valueIdByName.value(valueName));
                conflict = true;
            } else {
                conflict = true;
            }
        }
        const auto definition = context.attributes.constFind(id);
        if (definition == context.attributes.cend()) {
            conflict = true;
        } else if (definition->name == name) {
            result.insert(name, { id, std::move(kept) });
        } else {
            result.insert(name, { attributeIdByName.value(name, 0), std::move(kept) });
            conflict = true;
        }
    }
    return result;
}
