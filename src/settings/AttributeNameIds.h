#pragma once

#include <QHash>
#include <QString>
#include <QVariant>

#include <unordered_map>
#include <utility>

class ContextData;

// File attributes chosen by name, each with the values chosen of it:
// attribute name -> (attribute id, value name -> value id). The id is -1
// when an older settings file named an attribute the trace did not define.
// The value "Undefined" with id -1 stands for files without a value and is
// always kept.
using AttributeNameIds = QHash<QString, std::pair<int, std::unordered_multimap<QString, int>>>;

// The stored form, the "ruleData" of an Attribute rule: a list of hashes
// {"AttributeName", "AttributeID", "AttributeValues": value name -> id}.
// Entries that are no hash are skipped.
AttributeNameIds attributeNameIdsFromVariant(const QVariant& value);
// Entries sorted by attribute name, so that saving twice writes the same.
QVariant attributeNameIdsToVariant(const AttributeNameIds& attributes);

// The trace's attribute ids and attribute value ids by name; a name that
// several carry maps to the smallest id.
struct AttributeIdsByName {
    QHash<QString, int> attributes;
    QHash<QString, int> values;
};
AttributeIdsByName attributeIdsByName(const ContextData& context);

// The chosen attributes and values matched again against the trace at hand,
// by name; conflict is set when something had to be renumbered or dropped.
AttributeNameIds sanitizeAttributeNameIds(
    const AttributeNameIds& attributes, const ContextData& context, bool& conflict);
