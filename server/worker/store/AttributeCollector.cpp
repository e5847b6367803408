#include "worker/store/AttributeCollector.h"

void AttributeCollector::collectAttributes(
    const UniFmtTypes::PropertyMap& attributes, const AttributeDefinitions& definitions)
{
    for (const auto& [attribute, value] : attributes) {
        m_attributeIds.insert(attribute);
        if (!definitions.hasValueType(attribute, AttributeDefinitions::collectedValueType))
            continue;
        if (const auto stringId = AttributeDefinitions::collectableValue(value))
            m_stringAttributeValues[attribute].insert(*stringId);
        else
            ++m_invalidStringValues;
    }
}
