// Attribute and parameter definitions, and the OTF2 value types the trace
// store keeps.

#include "formats/Otf2AttributeValueType.h"
#include "formats/Otf2Data.h"
#include "formats/Otf2Format.h"

#include <ios>

namespace {

// Lower-case hexadecimal with "0x", zero as "0".
struct Hex {
    unsigned value;
};

std::ostream& operator<<(std::ostream& out, Hex hex)
{
    if (hex.value == 0)
        return out << '0';
    return out << "0x" << std::hex << hex.value << std::dec;
}

constexpr std::uint32_t namedAttributeFlag = 2;

} // namespace

bool toAttributeValueType(std::uint8_t type, std::int32_t& kind)
{
    kind = AttributeValueType::Integer;
    switch (type) {
    case OTF2_TYPE_UINT8:
    case OTF2_TYPE_UINT16:
    case OTF2_TYPE_UINT32:
    case OTF2_TYPE_UINT64:
    case OTF2_TYPE_INT8:
    case OTF2_TYPE_INT16:
    case OTF2_TYPE_INT32:
    case OTF2_TYPE_INT64:
        return true;
    case OTF2_TYPE_FLOAT:
    case OTF2_TYPE_DOUBLE:
        kind = AttributeValueType::Floating;
        return true;
    case OTF2_TYPE_STRING:
        kind = AttributeValueType::String;
        return true;
    case OTF2_TYPE_LOCATION:
        kind = AttributeValueType::Location;
        return true;
    case OTF2_TYPE_REGION:
        kind = AttributeValueType::Function;
        return true;
    case OTF2_TYPE_COMM:
    case OTF2_TYPE_RMA_WIN:
    case 25: // LOCATION_GROUP
        kind = AttributeValueType::Group;
        return true;
    default:
        return false;
    }
}

OTF2_CallbackCode Otf2Data::HandleAttributeDefinition(
    std::uint32_t self, std::uint32_t name, std::uint32_t description, std::uint8_t type)
{
    const std::string& nameText = stringText(name);
    if (type == OTF2_TYPE_SOURCE_CODE_LOCATION && nameText == "SOURCE_CODE_LOCATION") {
        m_sourceCodeLocationAttribute = self;
        return OTF2_CALLBACK_SUCCESS;
    }
    if (type == OTF2_TYPE_REGION && nameText == "OTF2::CALLSITE_REGION") {
        m_callsiteRegionAttribute = self;
        return OTF2_CALLBACK_SUCCESS;
    }
    if (type == OTF2_TYPE_UINT32 && nameText == "OTF2::CALLSITE_LINE") {
        m_callsiteLineAttribute = self;
        return OTF2_CALLBACK_SUCCESS;
    }
    std::int32_t kind = 0;
    if (!toAttributeValueType(type, kind)) {
        definitionHead() << "Ignoring attribute " << nameText << " of unhandled type: " << Hex { type };
        flushDefinitionWarning(UniFmt::PropertyIgnored);
        return OTF2_CALLBACK_SUCCESS;
    }
    static const std::string addressSuffix = "_ADDRESS";
    if (kind == AttributeValueType::Integer && nameText.size() > 7
        && nameText.compare(nameText.size() - addressSuffix.size(), addressSuffix.size(), addressSuffix) == 0)
        kind = AttributeValueType::Address;
    std::uint32_t flags = 0;
    if (type == OTF2_TYPE_UINT64 && (nameText == "ThreadId" || nameText == "ProcessId")) {
        m_namedAttributes.emplace(nameText, self);
        flags = namedAttributeFlag;
    }
    const std::int32_t id = m_nextAttributeId++;
    m_attributes.emplace(self, id);
    traceStore().defineAttribute(id, kind, static_cast<std::int32_t>(flags), nameText, stringText(description));
    return OTF2_CALLBACK_SUCCESS;
}

OTF2_CallbackCode Otf2Data::HandleParameterDefinition(
    std::uint32_t self, std::uint32_t name, std::uint8_t parameterType)
{
    auto found = m_parameters.find(self);
    if (found == m_parameters.end()) {
        found = m_parameters.emplace(self, ParameterS { parameterType, m_nextAttributeId++ }).first;
    } else {
        definitionHead() << "Parameter #" << static_cast<std::int32_t>(self) << " redefined";
        flushDefinitionWarning(UniFmt::PropertyRedefined);
    }
    std::int32_t kind;
    switch (parameterType) {
    case OTF2_PARAMETER_TYPE_STRING:
        kind = AttributeValueType::String;
        break;
    case OTF2_PARAMETER_TYPE_INT64:
    case OTF2_PARAMETER_TYPE_UINT64:
        kind = AttributeValueType::Integer;
        break;
    default:
        definitionHead() << "Unhandled parameter type " << Hex { parameterType };
        flushDefinitionWarning(UniFmt::PropertyIgnored);
        return OTF2_CALLBACK_SUCCESS;
    }
    traceStore().defineAttribute(found->second.attributeId, kind, 0, stringText(name), "Profiling parameter");
    return OTF2_CALLBACK_SUCCESS;
}
