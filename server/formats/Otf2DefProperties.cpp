// Properties of system tree nodes, location groups, locations and calling
// contexts: named values that become attributes of the trace store.

#include "formats/Otf2AttributeValueType.h"
#include "formats/Otf2Data.h"
#include "formats/Otf2Format.h"

namespace {

constexpr std::int32_t definitionSource = 2;

// Stores a property of a system tree node or location group on its node of
// the hierarchy; properties of a type or value it cannot hold are warned
// about and dropped.
void storeHierarchyProperty(
    Otf2Data& data, std::int32_t index, std::uint32_t name, std::uint8_t type, OTF2_AttributeValue value)
{
    const std::string& nameText = data.stringText(name);
    std::int32_t kind = 0;
    if (!toAttributeValueType(type, kind)) {
        data.definitionHead() << "Ignoring system tree node property " << nameText
                              << " of unhandled type: " << Otf2Data::hexText(type);
        data.flushDefinitionWarning(UniFmt::PropertyIgnored);
        return;
    }
    const std::int32_t attribute = data.ensureSyntheticAttribute(
        data.systemTreePropertyAttributes, nameText, kind, definitionSource, "System tree node property");
    double converted = 0.0;
    if (!data.convertAttributeValue(static_cast<OTF2_Type>(type), value, converted)) {
        data.definitionHead() << "Ignoring system tree node property " << nameText << " of invalid value";
        data.flushDefinitionWarning(UniFmt::PropertyIgnored);
        return;
    }
    data.hierarchyNodes[index].properties[attribute] = converted;
}

} // namespace

OTF2_CallbackCode Otf2Data::HandleSystemTreeNodeProperty(
    std::uint32_t node, std::uint32_t name, std::uint8_t type, OTF2_AttributeValue value)
{
    auto found = systemTreeNodes.find(node);
    if (found == systemTreeNodes.end()) {
        definitionHead() << "System tree node #" << static_cast<std::int32_t>(node) << " undefined";
        flushDefinitionWarning(UniFmt::PropertyUndefined);
        return OTF2_CALLBACK_SUCCESS;
    }
    const std::int32_t index = found->second.hierarchyIndex;
    storeHierarchyProperty(*this, index, name, type, value);
    return OTF2_CALLBACK_SUCCESS;
}

OTF2_CallbackCode Otf2Data::HandleLocationGroupProperty(
    std::uint32_t group, std::uint32_t name, std::uint8_t type, OTF2_AttributeValue value)
{
    const std::int32_t index = locationGroupHierarchyIndex(group);
    if (index < 0) {
        definitionHead() << "Location group #" << static_cast<std::int32_t>(group) << " undefined";
        flushDefinitionWarning(UniFmt::PropertyUndefined);
        return OTF2_CALLBACK_SUCCESS;
    }
    storeHierarchyProperty(*this, index, name, type, value);
    return OTF2_CALLBACK_SUCCESS;
}

OTF2_CallbackCode Otf2Data::HandleLocationProperty(
    std::uint64_t location, std::uint32_t name, std::uint8_t type, OTF2_AttributeValue value)
{
    LocationS* target = findLocation(location);
    if (!target) {
        definitionHead() << "Invalid location #" << static_cast<std::int32_t>(location);
        flushDefinitionWarning(UniFmt::PropertyUndefined);
        return OTF2_CALLBACK_SUCCESS;
    }
    if (target->number < 0) {
        definitionHead() << "Location in location property #" << static_cast<std::int32_t>(location) << " is virtual";
        flushDefinitionWarning(UniFmt::PropertyIgnored);
        return OTF2_CALLBACK_SUCCESS;
    }
    const std::string& nameText = stringText(name);
    std::int32_t kind = 0;
    if (!toAttributeValueType(type, kind)) {
        definitionHead() << "Ignoring location property " << nameText << " of unhandled type: " << hexText(type);
        flushDefinitionWarning(UniFmt::PropertyIgnored);
        return OTF2_CALLBACK_SUCCESS;
    }
    const std::int32_t attribute
        = ensureSyntheticAttribute(locationPropertyAttributes, nameText, kind, definitionSource, "Location property");
    double converted = 0.0;
    if (!convertAttributeValue(static_cast<OTF2_Type>(type), value, converted)) {
        definitionHead() << "Ignoring location property " << nameText << " of invalid value";
        flushDefinitionWarning(UniFmt::PropertyIgnored);
        return OTF2_CALLBACK_SUCCESS;
    }
    target->properties[attribute] = converted;
    return OTF2_CALLBACK_SUCCESS;
}

OTF2_CallbackCode Otf2Data::HandleCallingContextProperty(
    std::uint32_t callingContext, std::uint32_t name, std::uint8_t type, OTF2_AttributeValue value)
{
    const std::string& nameText = stringText(name);
    std::int32_t kind = 0;
    if (!toAttributeValueType(type, kind)) {
        definitionHead() << "Ignoring calling context property " << nameText << " of unhandled type: " << hexText(type);
        flushDefinitionWarning(UniFmt::PropertyIgnored);
        return OTF2_CALLBACK_SUCCESS;
    }
    if (type == OTF2_TYPE_UINT64 && nameText.compare(0, 12, "INSTRUCTION ") == 0)
        kind = AttributeValueType::Address;
    const std::int32_t attribute
        = ensureSyntheticAttribute(callingContextPropertyAttributes, nameText, kind, 0, "Calling context property");
    double converted = 0.0;
    if (!convertAttributeValue(static_cast<OTF2_Type>(type), value, converted)) {
        definitionHead() << "Ignoring calling context property " << nameText << " of invalid value";
        flushDefinitionWarning(UniFmt::PropertyIgnored);
        return OTF2_CALLBACK_SUCCESS;
    }
    traceStore().setCallingContextProperties(static_cast<std::int32_t>(callingContext), { { attribute, converted } });
    return OTF2_CALLBACK_SUCCESS;
}

OTF2_CallbackCode Otf2Data::HandleIoFileProperty(
    std::uint32_t file, std::uint32_t name, std::uint8_t type, OTF2_AttributeValue value)
{
    auto target = m_ioFiles.find(file);
    if (target == m_ioFiles.end()) {
        definitionHead() << "I/O regular file #" << static_cast<std::int32_t>(file) << " undefined";
        flushDefinitionWarning(UniFmt::PropertyUndefined);
        return OTF2_CALLBACK_SUCCESS;
    }
    const std::string& nameText = stringText(name);
    std::int32_t kind = 0;
    if (!toAttributeValueType(type, kind)) {
        definitionHead() << "Ignoring I/O file property " << nameText << " of unhandled type: " << hexText(type);
        flushDefinitionWarning(UniFmt::PropertyIgnored);
        return OTF2_CALLBACK_SUCCESS;
    }
    const std::int32_t attribute
        = ensureSyntheticAttribute(ioFilePropertyAttributes, nameText, kind, definitionSource, "I/O file property");
    double converted = 0.0;
    if (!convertAttributeValue(static_cast<OTF2_Type>(type), value, converted)) {
        definitionHead() << "Ignoring I/O file property " << nameText << " of invalid value";
        flushDefinitionWarning(UniFmt::PropertyIgnored);
        return OTF2_CALLBACK_SUCCESS;
    }
    target->second.properties[attribute] = converted;
    traceStore().setIoFileProperties(static_cast<std::int32_t>(file), { { attribute, converted } });
    return OTF2_CALLBACK_SUCCESS;
}
