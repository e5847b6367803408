// Properties of system tree nodes, location groups, locations and calling
// contexts: named values that become attributes of the trace store.

#include "formats/Otf2AttributeValueType.h"
#include "formats/Otf2Data.h"
#include "formats/Otf2Format.h"

namespace {

std::string hexText(unsigned value)
{
    if (value == 0)
        return "0";
    std::ostringstream text;
    text << "0x" << std::hex << value;
    return text.str();
}

constexpr std::int32_t definitionSource = 2;

// Stores a property of a system tree node or location group on its node of
// the hierarchy; properties of a type or value it cannot hold are warned
// about and dropped.
void storeHierarchyProperty(Otf2Data& data, std::int32_t index, std::uint32_t name, std::uint8_t type,
                            OTF2_AttributeValue value)
{
    const std::string& nameText = data.stringText(name);
    std::int32_t kind = 0;
    if (!toAttributeValueType(type, kind)) {
        data.definitionHead() << "Ignoring system tree node property " << nameText << " of unhandled type: "
                              << hexText(type);
        data.flushDefinitionWarning(4);
        return;
    }
    const std::int32_t attribute = data.ensureSyntheticAttribute(data.systemTreePropertyAttributes, nameText, kind,
                                                                 definitionSource, "System tree node property");
    double converted = 0.0;
    if (!data.convertPropertyValue(type, value, converted)) {
        data.definitionHead() << "Ignoring system tree node property " << nameText << " of invalid value";
        data.flushDefinitionWarning(4);
        return;
    }
    data.hierarchyNodes[index].properties[attribute] = converted;
}

} // namespace

bool Otf2Data::convertPropertyValue(std::uint8_t type, OTF2_AttributeValue value, double& converted)
{
    switch (type) {
    case OTF2_TYPE_UINT8: converted = value.uint8; return true;
    case OTF2_TYPE_UINT16: converted = value.uint16; return true;
    case OTF2_TYPE_UINT32: converted = value.uint32; return true;
    case OTF2_TYPE_UINT64: converted = static_cast<double>(value.uint64); return true;
    case OTF2_TYPE_INT8: converted = value.int8; return true;
    case OTF2_TYPE_INT16: converted = value.int16; return true;
    case OTF2_TYPE_INT32: converted = value.int32; return true;
    case OTF2_TYPE_INT64: converted = static_cast<double>(value.int64); return true;
    case OTF2_TYPE_FLOAT: converted = value.float32; return true;
    case OTF2_TYPE_DOUBLE: converted = value.float64; return true;
    case OTF2_TYPE_STRING: {
        auto text = m_strings.find(value.stringRef);
        if (text == m_strings.end()) {
            definitionHead() << "Undefined string #" << static_cast<std::int32_t>(value.stringRef);
            flushDefinitionWarning(6);
            return false;
        }
        if (m_definedAttributeStrings.insert(value.stringRef).second)
            traceStore().defineAttributeString(static_cast<std::int32_t>(value.stringRef), text->second);
        converted = value.stringRef;
        return true;
    }
    case OTF2_TYPE_LOCATION: {
        const LocationS* location = findLocation(value.locationRef);
        if (!location) {
            definitionHead() << "Undefined location #" << static_cast<std::int32_t>(value.locationRef);
            flushDefinitionWarning(6);
            return false;
        }
        converted = location->number;
        return true;
    }
    case OTF2_TYPE_REGION:
        if (!definedRegions.count(value.regionRef)) {
            definitionHead() << "Undefined region #" << static_cast<std::int32_t>(value.regionRef);
            flushDefinitionWarning(6);
            return false;
        }
        converted = value.regionRef;
        return true;
    case OTF2_TYPE_COMM: {
        const CommunicatorS* communicator = findCommunicator(value.commRef);
        if (!communicator) {
            definitionHead() << "Undefined communicator #" << static_cast<std::int32_t>(value.commRef);
            flushDefinitionWarning(6);
            return false;
        }
        converted = communicator->storeId;
        return true;
    }
    case 25: { // LOCATION_GROUP
        const std::int32_t index = locationGroupHierarchyIndex(value.uint32);
        if (index < 0) {
            definitionHead() << "Undefined location group #" << static_cast<std::int32_t>(value.uint32);
            flushDefinitionWarning(6);
            return false;
        }
        converted = index;
        return true;
    }
    default:
        return false;
    }
}

OTF2_CallbackCode Otf2Data::HandleSystemTreeNodeProperty(std::uint32_t node, std::uint32_t name, std::uint8_t type,
                                                         OTF2_AttributeValue value)
{
    auto found = systemTreeNodes.find(node);
    if (found == systemTreeNodes.end()) {
        definitionHead() << "System tree node #" << static_cast<std::int32_t>(node) << " undefined";
        flushDefinitionWarning(6);
        return OTF2_CALLBACK_SUCCESS;
    }
    const std::int32_t index = found->second.hierarchyIndex;
    storeHierarchyProperty(*this, index, name, type, value);
    return OTF2_CALLBACK_SUCCESS;
}

OTF2_CallbackCode Otf2Data::HandleLocationGroupProperty(std::uint32_t group, std::uint32_t name, std::uint8_t type,
                                                        OTF2_AttributeValue value)
{
    const std::int32_t index = locationGroupHierarchyIndex(group);
    if (index < 0) {
        definitionHead() << "Location group #" << static_cast<std::int32_t>(group) << " undefined";
        flushDefinitionWarning(6);
        return OTF2_CALLBACK_SUCCESS;
    }
    storeHierarchyProperty(*this, index, name, type, value);
    return OTF2_CALLBACK_SUCCESS;
}

OTF2_CallbackCode Otf2Data::HandleLocationProperty(std::uint64_t location, std::uint32_t name, std::uint8_t type,
                                                   OTF2_AttributeValue value)
{
    LocationS* target = findLocation(location);
    if (!target) {
        definitionHead() << "Invalid location #" << static_cast<std::int32_t>(location);
        flushDefinitionWarning(6);
        return OTF2_CALLBACK_SUCCESS;
    }
    if (target->number < 0) {
        definitionHead() << "Location in location property #" << static_cast<std::int32_t>(location)
                         << " is virtual";
        flushDefinitionWarning(4);
        return OTF2_CALLBACK_SUCCESS;
    }
    const std::string& nameText = stringText(name);
    std::int32_t kind = 0;
    if (!toAttributeValueType(type, kind)) {
        definitionHead() << "Ignoring location property " << nameText << " of unhandled type: " << hexText(type);
        flushDefinitionWarning(4);
        return OTF2_CALLBACK_SUCCESS;
    }
    const std::int32_t attribute =
        ensureSyntheticAttribute(locationPropertyAttributes, nameText, kind, definitionSource, "Location property");
    double converted = 0.0;
    if (!convertPropertyValue(type, value, converted)) {
        definitionHead() << "Ignoring location property " << nameText << " of invalid value";
        flushDefinitionWarning(4);
        return OTF2_CALLBACK_SUCCESS;
    }
    target->properties[attribute] = converted;
    return OTF2_CALLBACK_SUCCESS;
}

OTF2_CallbackCode Otf2Data::HandleCallingContextProperty(std::uint32_t callingContext, std::uint32_t name,
                                                         std::uint8_t type, OTF2_AttributeValue value)
{
    const std::string& nameText = stringText(name);
    std::int32_t kind = 0;
    if (!toAttributeValueType(type, kind)) {
        definitionHead() << "Ignoring calling context property " << nameText << " of unhandled type: "
                         << hexText(type);
        flushDefinitionWarning(4);
        return OTF2_CALLBACK_SUCCESS;
    }
    if (type == OTF2_TYPE_UINT64 && nameText.compare(0, 12, "INSTRUCTION ") == 0)
        kind = AttributeValueType::Address;
    const std::int32_t attribute =
        ensureSyntheticAttribute(callingContextPropertyAttributes, nameText, kind, 0, "Calling context property");
    double converted = 0.0;
    if (!convertPropertyValue(type, value, converted)) {
        definitionHead() << "Ignoring calling context property " << nameText << " of invalid value";
        flushDefinitionWarning(4);
        return OTF2_CALLBACK_SUCCESS;
    }
    traceStore().setCallingContextProperties(static_cast<std::int32_t>(callingContext), {{attribute, converted}});
    return OTF2_CALLBACK_SUCCESS;
}

OTF2_CallbackCode Otf2Data::HandleIoFileProperty(std::uint32_t file, std::uint32_t name, std::uint8_t type,
                                                 OTF2_AttributeValue value)
{
    auto target = m_ioFiles.find(file);
    if (target == m_ioFiles.end()) {
        definitionHead() << "I/O regular file #" << static_cast<std::int32_t>(file) << " undefined";
        flushDefinitionWarning(6);
        return OTF2_CALLBACK_SUCCESS;
    }
    const std::string& nameText = stringText(name);
    std::int32_t kind = 0;
    if (!toAttributeValueType(type, kind)) {
        definitionHead() << "Ignoring I/O file property " << nameText << " of unhandled type: " << hexText(type);
        flushDefinitionWarning(4);
        return OTF2_CALLBACK_SUCCESS;
    }
    const std::int32_t attribute =
        ensureSyntheticAttribute(ioFilePropertyAttributes, nameText, kind, definitionSource, "I/O file property");
    double converted = 0.0;
    if (!convertPropertyValue(type, value, converted)) {
        definitionHead() << "Ignoring I/O file property " << nameText << " of invalid value";
        flushDefinitionWarning(4);
        return OTF2_CALLBACK_SUCCESS;
    }
    target->second.properties[attribute] = converted;
    traceStore().setIoFileProperties(static_cast<std::int32_t>(file), {{attribute, converted}});
    return OTF2_CALLBACK_SUCCESS;
}
