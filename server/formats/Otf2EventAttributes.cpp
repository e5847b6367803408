#include "formats/Otf2Data.h"
#include "formats/Otf2Format.h"

#include <cstdint>

void Otf2Data::readEventAttributes(
    OTF2_AttributeList* attributes, std::unordered_map<std::int32_t, double>& values, std::int32_t* sourceCodeLocation)
{
    // Most events carry none: the look-ups below are library calls each.
    if (!attributes || OTF2_AttributeList_GetNumberOfElements(attributes) == 0)
        return;

    // The reader's own attributes name the event's position in the source;
    // they never become attribute values.
    if (m_sourceCodeLocationAttribute != undefinedRef
        && OTF2_AttributeList_TestAttributeByID(attributes, m_sourceCodeLocationAttribute)) {
        OTF2_SourceCodeLocationRef ref = OTF2_UNDEFINED_SOURCE_CODE_LOCATION;
        OTF2_AttributeList_GetSourceCodeLocationRef(attributes, m_sourceCodeLocationAttribute, &ref);
        auto found = m_sourceCodeLocations.find(ref);
        if (found != m_sourceCodeLocations.end() && sourceCodeLocation)
            *sourceCodeLocation = found->second;
        OTF2_AttributeList_RemoveAttribute(attributes, m_sourceCodeLocationAttribute);
    }

    // The call site goes last, so it wins over a source code location.
    if (m_callsiteRegionAttribute != undefinedRef && m_callsiteLineAttribute != undefinedRef
        && OTF2_AttributeList_TestAttributeByID(attributes, m_callsiteRegionAttribute)
        && OTF2_AttributeList_TestAttributeByID(attributes, m_callsiteLineAttribute)) {
        OTF2_RegionRef region = OTF2_UNDEFINED_REGION;
        std::uint32_t line = 0;
        OTF2_AttributeList_GetRegionRef(attributes, m_callsiteRegionAttribute, &region);
        OTF2_AttributeList_GetUint32(attributes, m_callsiteLineAttribute, &line);
        auto file = m_regionSourceFiles.find(region);
        if (file != m_regionSourceFiles.end() && sourceCodeLocation)
            *sourceCodeLocation = sourceCodeLocationId(file->second, line);
        OTF2_AttributeList_RemoveAttribute(attributes, m_callsiteRegionAttribute);
        OTF2_AttributeList_RemoveAttribute(attributes, m_callsiteLineAttribute);
    }

    while (OTF2_AttributeList_GetNumberOfElements(attributes) > 0) {
        OTF2_AttributeRef ref = OTF2_UNDEFINED_ATTRIBUTE;
        OTF2_Type type = OTF2_TYPE_NONE;
        OTF2_AttributeValue value {};
        if (OTF2_AttributeList_PopAttribute(attributes, &ref, &type, &value) != OTF2_SUCCESS)
            break; // a list that cannot shrink must not loop forever
        auto attribute = m_attributes.find(ref);
        if (attribute == m_attributes.end()) {
            eventHead() << "Ignoring unhandled attribute " << static_cast<std::int32_t>(ref);
            flushEventWarning(recordTime, UniFmt::PropertyIgnored);
            continue;
        }
        double converted = 0.0;
        if (convertAttributeValue(type, value, converted))
            values[attribute->second] = converted;
    }
}

bool Otf2Data::convertAttributeValue(OTF2_Type type, const OTF2_AttributeValue& value, double& result)
{
    result = 0.0;
    auto refuse = [this](const char* text, auto ref) {
        definitionHead() << text << ref;
        flushDefinitionWarning(UniFmt::PropertyIgnored);
        return false;
    };
    switch (type) {
    case OTF2_TYPE_UINT8:
        result = value.uint8;
        return true;
    case OTF2_TYPE_UINT16:
        result = value.uint16;
        return true;
    case OTF2_TYPE_UINT32:
        result = value.uint32;
        return true;
    case OTF2_TYPE_UINT64:
        result = static_cast<double>(value.uint64);
        return true;
    case OTF2_TYPE_INT8:
        result = value.int8;
        return true;
    case OTF2_TYPE_INT16:
        result = value.int16;
        return true;
    case OTF2_TYPE_INT32:
        result = value.int32;
        return true;
    case OTF2_TYPE_INT64:
        result = static_cast<double>(value.int64);
        return true;
    case OTF2_TYPE_FLOAT:
        result = value.float32;
        return true;
    case OTF2_TYPE_DOUBLE:
        result = value.float64;
        return true;
    case OTF2_TYPE_STRING: {
        auto text = m_strings.find(value.stringRef);
        if (text == m_strings.end())
            return refuse(
                "Invalid std::string reference in attribute value:", static_cast<std::int32_t>(value.stringRef));
        // Each text reaches the trace store once.
        if (m_definedAttributeStrings.insert(value.stringRef).second)
            traceStore().defineAttributeString(static_cast<std::int32_t>(value.stringRef), text->second);
        result = value.stringRef;
        return true;
    }
    case OTF2_TYPE_LOCATION: {
        const LocationS* location = findLocation(value.locationRef);
        if (!location)
            return refuse("Invalid location reference in attribute value: #", value.locationRef);
        if (location->number < 0)
            return refuse("Invalid reference to virtual location in attribute value: #", value.locationRef);
        result = location->number;
        return true;
    }
    case OTF2_TYPE_REGION:
        result = value.regionRef;
        return true;
    case OTF2_TYPE_COMM: {
        const CommunicatorS* communicator = findCommunicator(value.commRef);
        if (!communicator || communicator->storeId < 0)
            return refuse(
                "Invalid communicator reference in attribute value:", static_cast<std::int32_t>(value.commRef));
        result = communicator->storeId;
        return true;
    }
    case OTF2_TYPE_RMA_WIN: {
        auto window = m_rmaWindows.find(value.rmaWinRef);
        if (window == m_rmaWindows.end() || window->second.storeId < 0)
            return refuse(
                "Invalid rma window reference in attribute value:", static_cast<std::int32_t>(value.rmaWinRef));
        result = window->second.storeId;
        return true;
    }
    case 25: { // LOCATION_GROUP, not named by every library version
        const std::int32_t index = locationGroupHierarchyIndex(value.uint32);
        if (index < 0)
            return refuse("Invalid location group reference in attribute value: #", value.uint32);
        result = index;
        return true;
    }
    default:
        // Kinds the trace store has no value for are kept as 0.
        return true;
    }
}
