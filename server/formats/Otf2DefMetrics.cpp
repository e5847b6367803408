// MetricMember, MetricClass and MetricInstance definitions: the trace
// store's counters and counter groups.

#include "formats/Otf2Data.h"
#include "formats/Otf2Format.h"

#include <cmath>

OTF2_CallbackCode Otf2Data::HandleMetricMemberDefinition(std::uint32_t self, std::uint32_t name,
    std::uint32_t description, std::uint8_t metricType, std::uint8_t metricMode, std::uint8_t valueType,
    std::uint8_t base, std::int64_t exponent, std::uint32_t unit)
{
    if (m_metricMembers.erase(self)) {
        definitionHead() << "Metric member #" << asSigned(self) << " redefined";
        flushDefinitionWarning(UniFmt::PropertyRedefined);
    }
    if (valueType != OTF2_TYPE_UINT64 && valueType != OTF2_TYPE_INT64 && valueType != OTF2_TYPE_DOUBLE) {
        definitionHead() << "Invalid value type " << hexText(valueType) << " in metric member #" << asSigned(self);
        flushDefinitionWarning(UniFmt::PropertyUndefined);
        return OTF2_CALLBACK_SUCCESS;
    }
    if (base != OTF2_BASE_BINARY && base != OTF2_BASE_DECIMAL) {
        definitionHead() << "Invalid base " << hexText(base) << " in metric member #" << asSigned(self);
        flushDefinitionWarning(UniFmt::PropertyIgnored);
        return OTF2_CALLBACK_SUCCESS;
    }
    auto member = std::make_unique<MetricMemberS>();
    member->name = name;
    member->description = description;
    member->metricType = metricType;
    member->metricMode = metricMode;
    member->valueType = valueType;
    member->scale = std::pow(base == OTF2_BASE_BINARY ? 2.0 : 10.0, static_cast<double>(exponent));
    member->unit = unit;
    switch (metricMode & 0xF0) {
    case OTF2_METRIC_TIMING_POINT:
        member->timing = 2;
        break;
    case OTF2_METRIC_TIMING_NEXT:
    case OTF2_METRIC_TIMING_START:
        member->timing = 1;
        break;
    default:
        member->timing = 0;
        break;
    }
    member->accumulated = (metricMode & 0x0F) == OTF2_METRIC_VALUE_ACCUMULATED ? 1 : 0;
    m_metricMembers[self] = member.get();
    m_metricMemberRecords.push_back(std::move(member));
    return OTF2_CALLBACK_SUCCESS;
}

OTF2_CallbackCode Otf2Data::HandleMetricClassDefinition(std::uint32_t self, std::uint8_t numberOfMembers,
    const std::uint32_t* members, std::uint8_t occurrence, std::uint8_t recorderKind)
{
    if (m_metricInstances.count(self)) {
        definitionHead() << "Metric class #" << asSigned(self) << " is instance duplicate";
        flushDefinitionWarning(UniFmt::PropertyRedefined);
        return OTF2_CALLBACK_SUCCESS;
    }
    if (m_metricClasses.erase(self)) {
        definitionHead() << "Metric class #" << asSigned(self) << " redefined";
        flushDefinitionWarning(UniFmt::PropertyRedefined);
    }
    if (!members)
        numberOfMembers = 0;
    auto metricClass = std::make_unique<MetricClassS>();
    metricClass->groupId = static_cast<std::int32_t>(m_metricClasses.size());
    std::ostringstream groupName;
    switch (occurrence) {
    case OTF2_METRIC_SYNCHRONOUS_STRICT:
        groupName << "strict synchronous #";
        metricClass->scopable = false;
        break;
    case OTF2_METRIC_SYNCHRONOUS:
        groupName << "synchronous #";
        break;
    case OTF2_METRIC_ASYNCHRONOUS:
        groupName << "asynchronous #";
        break;
    default:
        groupName << "unknown #";
        break;
    }
    groupName << metricClass->groupId;
    traceStore().defineCounterGroup(metricClass->groupId, groupName.str());

    metricClass->memberSlots.resize(numberOfMembers);
    for (std::uint8_t i = 0; i < numberOfMembers; ++i) {
        auto found = m_metricMembers.find(members[i]);
        if (found == m_metricMembers.end()) {
            definitionHead() << "Invalid metric member #" << members[i];
            flushDefinitionWarning(UniFmt::PropertyUndefined);
            continue;
        }
        MetricMemberS& member = *found->second;
        std::string counterName = stringText(member.name);
        if (member.useCount > 0) {
            counterName.push_back('[');
            counterName.append(std::to_string(member.useCount));
            counterName.push_back(']');
        }
        ++member.useCount;
        metricClass->memberSlots[i] = MetricSlotS { &member, m_nextCounterId++ };
        traceStore().defineCounter(metricClass->memberSlots[i].counterId, metricClass->groupId, counterName,
            stringText(member.unit), member.accumulated, member.timing);
    }

    std::uint8_t recordedType = 0;
    if (recorderKind == OTF2_RECORDER_KIND_CPU)
        recordedType = OTF2_LOCATION_TYPE_CPU_THREAD;
    else if (recorderKind == OTF2_RECORDER_KIND_GPU)
        recordedType = OTF2_LOCATION_TYPE_ACCELERATOR_STREAM;
    if (recordedType != 0) {
        for (const LocationS* location : locationList)
            if (location->locationType == recordedType)
                metricClass->locations.insert(location->number);
    }
    m_metricClasses[self] = metricClass.get();
    m_metricClassRecords.push_back(std::move(metricClass));
    return OTF2_CALLBACK_SUCCESS;
}

OTF2_CallbackCode Otf2Data::HandleMetricInstanceDefinition(
    std::uint32_t self, std::uint32_t metricClass, std::uint64_t recorder, std::uint8_t scopeKind, std::uint64_t scope)
{
    if (m_metricClasses.count(self)) {
        definitionHead() << "Metric instance #" << asSigned(self) << " is a class duplicate";
        flushDefinitionWarning(UniFmt::PropertyRedefined);
        return OTF2_CALLBACK_SUCCESS;
    }
    if (m_metricInstances.erase(self)) {
        definitionHead() << "Metric instance #" << asSigned(self) << " redefined";
        flushDefinitionWarning(UniFmt::PropertyRedefined);
    }
    auto classFound = m_metricClasses.find(metricClass);
    if (classFound == m_metricClasses.end()) {
        definitionHead() << "Instanced metric class #" << asSigned(metricClass) << " undefined";
        flushDefinitionWarning(UniFmt::PropertyUndefined);
        return OTF2_CALLBACK_SUCCESS;
    }
    MetricClassS& instanced = *classFound->second;
    if (!instanced.scopable) {
        definitionHead() << "Instanced metric class #" << asSigned(metricClass) << " not scopable";
        flushDefinitionWarning(UniFmt::PropertyIgnored);
        return OTF2_CALLBACK_SUCCESS;
    }
    if (!findLocation(recorder)) {
        definitionHead() << "Recorder #" << recorder << " undefined";
        flushDefinitionWarning(UniFmt::PropertyUndefined);
        return OTF2_CALLBACK_SUCCESS;
    }

    // Resolves the scope to a location number or hierarchy index.
    auto refuse = [this](std::int32_t type) {
        flushDefinitionWarning(type);
        return OTF2_CALLBACK_SUCCESS;
    };
    const bool fits32 = scope <= std::numeric_limits<std::uint32_t>::max();
    std::int32_t scopeIndex = -1;
    switch (scopeKind) {
    case OTF2_SCOPE_LOCATION: {
        const LocationS* location = findLocation(scope);
        if (!location) {
            definitionHead() << "Location in scope #" << scope << " undefined";
            return refuse(6);
        }
        if (location->number < 0) {
            definitionHead() << "Location in scope #" << scope << " is virtual";
            return refuse(4);
        }
        scopeIndex = location->number;
        break;
    }
    case OTF2_SCOPE_LOCATION_GROUP: {
        if (!fits32) {
            definitionHead() << "Location group in scope #" << scope << " out of range";
            return refuse(4);
        }
        scopeIndex = locationGroupHierarchyIndex(static_cast<std::uint32_t>(scope));
        if (scopeIndex < 0) {
            definitionHead() << "Location group in scope #" << asSigned(scope) << " undefined";
            return refuse(6);
        }
        break;
    }
    case OTF2_SCOPE_SYSTEM_TREE_NODE: {
        if (!fits32) {
            definitionHead() << "System tree node in scope #" << scope << " out of range";
            return refuse(4);
        }
        auto node = systemTreeNodes.find(static_cast<std::uint32_t>(scope));
        if (node == systemTreeNodes.end()) {
            definitionHead() << "System tree node in scope #" << asSigned(scope) << " undefined";
            return refuse(6);
        }
        scopeIndex = node->second.hierarchyIndex;
        break;
    }
    case OTF2_SCOPE_GROUP: {
        if (!fits32) {
            definitionHead() << "Group in scope #" << scope << " out of range";
            return refuse(4);
        }
        auto group = m_groupSystemTreeEntries.find(static_cast<std::uint32_t>(scope));
        if (group == m_groupSystemTreeEntries.end()) {
            definitionHead() << "Group in scope #" << asSigned(scope) << " undefined";
            return refuse(6);
        }
        scopeIndex = group->second;
        break;
    }
    default:
        definitionHead() << "Invalid scope type " << static_cast<unsigned>(scopeKind);
        return refuse(4);
    }

    for (const auto& [ref, instance] : m_metricInstances) {
        (void)ref;
        if (instance.metricClass == metricClass && instance.scopeIndex == scopeIndex) {
            definitionHead() << "Metric instance #" << asSigned(self) << " records for an existing metric/scope pair";
            return refuse(4);
        }
    }
    if (instanced.locations.contains(scopeIndex)) {
        definitionHead() << "Metric class has already an assignment for #" << asSigned(scope);
        return refuse(4);
    }
    instanced.locations.insert(scopeIndex);
    m_metricInstances[self] = MetricInstanceS { metricClass, recorder, scopeIndex };
    return OTF2_CALLBACK_SUCCESS;
}
