// Metric values become counter samples; profiling parameters become
// attributes of the open call; a program begin becomes properties of its
// process and thread.

#include "formats/Otf2CallbackForwarding.h"
#include "formats/Otf2CallbackSets.h"
#include "formats/Otf2Data.h"
#include "formats/Otf2Format.h"

#include <algorithm>
#include <cstring>

namespace {

using otf2callbacks::forward;
using otf2callbacks::replay;

// The value of an unsigned 64-bit attribute of the record; all bits set
// when it is absent or of another type.
std::uint64_t uint64Attribute(OTF2_AttributeList* attributes, std::uint32_t ref)
{
    std::uint64_t value = ~std::uint64_t { 0 };
    if (attributes && OTF2_AttributeList_TestAttributeByID(attributes, ref))
        OTF2_AttributeList_GetUint64(attributes, ref, &value);
    return value;
}

} // namespace

void registerMetricEventCallbacks(Otf2CallbackSets& sets)
{
    // Metrics are recorded on virtual locations too.
    constexpr auto anyLocation = otf2callbacks::From::AnyLocation;
    ORVANE_SET_EVENT(sets, Metric, forward<"Metric", &Otf2Data::HandleMetric, anyLocation>);
    ORVANE_SET_EVENT(sets, ParameterString, forward<"ParameterString", &Otf2Data::HandleParameterString>);
    ORVANE_SET_EVENT(sets, ParameterInt, forward<"ParameterInt", &Otf2Data::HandleParameterInt>);
    ORVANE_SET_EVENT(
        sets, ParameterUnsignedInt, forward<"ParameterUnsignedInt", &Otf2Data::HandleParameterUnsignedInt>);
    ORVANE_SET_EVENT(sets, ProgramBegin, forward<"ProgramBegin", &Otf2Data::HandleProgramBegin>);
    OTF2_GlobalSnapReaderCallbacks_SetMetricCallback(
        sets.globalSnapCallbacks, replay<"Metric", &Otf2Data::HandleMetric, anyLocation>);
    OTF2_GlobalSnapReaderCallbacks_SetParameterStringCallback(
        sets.globalSnapCallbacks, replay<"ParameterString", &Otf2Data::HandleParameterString>);
    OTF2_GlobalSnapReaderCallbacks_SetParameterIntCallback(
        sets.globalSnapCallbacks, replay<"ParameterInt", &Otf2Data::HandleParameterInt>);
    OTF2_GlobalSnapReaderCallbacks_SetParameterUnsignedIntCallback(
        sets.globalSnapCallbacks, replay<"ParameterUnsignedInt", &Otf2Data::HandleParameterUnsignedInt>);
}

// ------------------------------------------------------------------- metrics

OTF2_CallbackCode Otf2Data::HandleMetric(LocationS& location, double time, OTF2_AttributeList*, std::uint32_t metric,
    std::uint8_t numberOfMetrics, const OTF2_Type*, const OTF2_MetricValue* metricValues)
{
    std::int32_t target = location.number;
    std::uint32_t classRef = metric;
    bool scoped = false;
    if (auto instance = m_metricInstances.find(metric); instance != m_metricInstances.end()) {
        if (instance->second.recorder != location.locationRef) {
            eventHead() << "Got metric instance #" << metric << " event from the wrong recorder #"
                        << instance->second.recorder;
            flushEventWarning(time, UniFmt::EventIgnored);
            return OTF2_CALLBACK_SUCCESS;
        }
        target = instance->second.scopeIndex;
        classRef = instance->second.metricClass;
        scoped = true;
    }
    if (target < 0) {
        eventHead() << "Got metric class #" << classRef << " event for virtual location";
        flushEventWarning(time, UniFmt::EventIgnored);
        return OTF2_CALLBACK_SUCCESS;
    }
    // A location left out of the load, also one that another worker owns
    // (an instance's scope).
    if (static_cast<std::size_t>(target) < locationList.size()
        && (locationList[static_cast<std::size_t>(target)]->skipEvents || !format->loadSelection().selects(target)))
        return OTF2_CALLBACK_SUCCESS;
    auto found = m_metricClasses.find(classRef);
    if (found == m_metricClasses.end()) {
        eventHead() << "Invalid metric #" << classRef << " (scoped " << (scoped ? 1 : 0) << ") ";
        flushEventWarning(time, UniFmt::EventIgnored);
        return OTF2_CALLBACK_SUCCESS;
    }
    const MetricClassS& metricClass = *found->second;
    if (!metricClass.locations.isEmpty() && !metricClass.locations.contains(target)) {
        eventHead() << "Metric event for location #" << location.locationRef << " not in metric class #" << classRef
                    << " assignment's";
        flushEventWarning(time, UniFmt::EventIgnored);
        return OTF2_CALLBACK_SUCCESS;
    }
    if (numberOfMetrics != metricClass.memberSlots.size()) {
        eventHead() << "Invalid member size #" << classRef;
        flushEventWarning(time, UniFmt::EventIgnored);
        return OTF2_CALLBACK_SUCCESS;
    }
    if (numberOfMetrics == 0 || !metricValues)
        return OTF2_CALLBACK_SUCCESS;

    UniFmt& store = traceStore();
    for (std::uint8_t i = 0; i < numberOfMetrics; ++i) {
        const MetricSlotS& slot = metricClass.memberSlots[i];
        if (slot.counterId < 0 || !slot.member) {
            eventHead() << "Ignoring undefined metric member at index " << unsigned { i }
                        << " in metric class/instance #" << metric;
            flushEventWarning(time, UniFmt::PropertyUndefined);
            continue;
        }
        // The member's definition decides how the 64 bits are read, not the
        // record's own type list.
        double value = 0.0;
        switch (slot.member->valueType) {
        case OTF2_TYPE_INT64:
            value = static_cast<double>(metricValues[i].signed_int);
            break;
        case OTF2_TYPE_UINT64:
            value = static_cast<double>(metricValues[i].unsigned_int);
            break;
        case OTF2_TYPE_DOUBLE:
            value = metricValues[i].floating_point;
            break;
        default:
            break;
        }
        value *= slot.member->scale;
        const bool absolute = (slot.member->metricMode & 0x0F) != OTF2_METRIC_VALUE_RELATIVE;
        // The store keeps the sample on the owner of the target, or sends
        // it there: each record is read by one worker only.
        store.addCounterSample({ target, time, slot.counterId, value, absolute });
    }
    return OTF2_CALLBACK_SUCCESS;
}

std::vector<Otf2Data::LocationS*> Otf2Data::metricRecordersToRead()
{
    std::vector<std::uint32_t> refs;
    refs.reserve(m_metricInstances.size());
    for (const auto& [ref, instance] : m_metricInstances)
        refs.push_back(ref);
    std::sort(refs.begin(), refs.end());
    std::unordered_set<std::uint64_t> assigned;
    std::vector<LocationS*> result;
    for (const std::uint32_t ref : refs) {
        const MetricInstanceS& instance = m_metricInstances.at(ref);
        if (!assigned.insert(instance.recorder).second)
            continue;
        LocationS* recorder = findLocation(instance.recorder);
        // Recorders that are threads are read by their owner anyway.
        if (!recorder || recorder->number >= 0 || instance.scopeIndex < 0)
            continue;
        if (format->ownsLocation(instance.scopeIndex))
            result.push_back(recorder);
    }
    return result;
}

// ---------------------------------------------------------------- parameters

std::int32_t Otf2Data::parameterAttribute(std::uint32_t parameter, std::uint8_t type)
{
    auto found = m_parameters.find(parameter);
    if (found == m_parameters.end()) {
        definitionHead() << "Parameter #" << asSigned(parameter) << " undefined";
        flushDefinitionWarning(UniFmt::EventIgnored);
        return -1;
    }
    if (found->second.type != type) {
        definitionHead() << "Type mismatch for parameter #" << asSigned(parameter);
        flushDefinitionWarning(UniFmt::EventIgnored);
        return -1;
    }
    return found->second.attributeId;
}

void Otf2Data::addCallAttributes(LocationS& location, std::unordered_map<std::int32_t, double> attributes)
{
    if (location.callStack.empty())
        return;
    const std::int64_t number = location.callStack.back().eventNumber;
    // An enter the intake refused has no call to attach to.
    if (number < 0)
        return;
    traceStore().addStateAttributes({ location.number, static_cast<std::uint64_t>(number), std::move(attributes) });
}

OTF2_CallbackCode Otf2Data::HandleParameterString(
    LocationS& location, double, OTF2_AttributeList*, std::uint32_t parameter, std::uint32_t string)
{
    const std::int32_t attribute = parameterAttribute(parameter, OTF2_PARAMETER_TYPE_STRING);
    if (attribute < 0)
        return OTF2_CALLBACK_SUCCESS;
    auto text = m_strings.find(string);
    if (text == m_strings.end()) {
        definitionHead() << "Invalid std::string reference in std::string profiling parameter:" << string;
        flushDefinitionWarning(UniFmt::PropertyIgnored);
        return OTF2_CALLBACK_SUCCESS;
    }
    if (m_definedAttributeStrings.insert(string).second)
        traceStore().defineAttributeString(static_cast<std::int32_t>(string), text->second);
    addCallAttributes(location, { { attribute, static_cast<double>(string) } });
    return OTF2_CALLBACK_SUCCESS;
}

OTF2_CallbackCode Otf2Data::HandleParameterInt(
    LocationS& location, double, OTF2_AttributeList*, std::uint32_t parameter, std::int64_t value)
{
    const std::int32_t attribute = parameterAttribute(parameter, OTF2_PARAMETER_TYPE_INT64);
    if (attribute >= 0)
        addCallAttributes(location, { { attribute, static_cast<double>(value) } });
    return OTF2_CALLBACK_SUCCESS;
}

OTF2_CallbackCode Otf2Data::HandleParameterUnsignedInt(
    LocationS& location, double, OTF2_AttributeList*, std::uint32_t parameter, std::uint64_t value)
{
    const std::int32_t attribute = parameterAttribute(parameter, OTF2_PARAMETER_TYPE_UINT64);
    if (attribute >= 0)
        addCallAttributes(location, { { attribute, static_cast<double>(value) } });
    return OTF2_CALLBACK_SUCCESS;
}

// ------------------------------------------------------------- program begin

OTF2_CallbackCode Otf2Data::HandleProgramBegin(LocationS& location, double time, OTF2_AttributeList* attributes,
    std::uint32_t programName, std::uint32_t numberOfArguments, const std::uint32_t* programArguments)
{
    if (location.locationType != OTF2_LOCATION_TYPE_CPU_THREAD) {
        eventHead() << "ProgramBegin event on non-CPU location #" << location.locationRef;
        flushEventWarning(time, UniFmt::EventIgnored);
        return OTF2_CALLBACK_SUCCESS;
    }
    UniFmt& store = traceStore();
    // The store's attribute id of a named id attribute the record carries.
    auto idAttribute = [&](const char* name, std::int32_t& attribute, std::uint64_t& value) {
        auto named = m_namedAttributes.find(name);
        if (named == m_namedAttributes.end())
            return false;
        auto id = m_attributes.find(named->second);
        if (id == m_attributes.end())
            return false;
        value = uint64Attribute(attributes, named->second);
        attribute = id->second;
        return value != ~std::uint64_t { 0 };
    };

    if (const LocationGroupS* group = findLocationGroup(location.locationGroupRef);
        group && group->hierarchyIndex >= 0) {
        const std::int32_t process = group->hierarchyIndex;
        auto attach = [&](std::int32_t attribute, double value) {
            store.addLocationGroupProperties({ process, { { attribute, value } } });
        };
        store.defineAttributeString(static_cast<std::int32_t>(programName), stringText(programName));
        attach(
            ensureSyntheticAttribute("Executable", 7, 2, "Path of the executable."), static_cast<double>(programName));
        if (!programArguments)
            numberOfArguments = 0;
        for (std::uint32_t n = 0; n < numberOfArguments; ++n) {
            // The same id for argument n of every process, past every id the
            // definitions took.
            const std::int32_t attribute = m_nextAttributeId + static_cast<std::int32_t>(n);
            store.defineAttribute(attribute, 7, 2, "Program argument[" + std::to_string(n) + "]", "");
            store.defineAttributeString(
                static_cast<std::int32_t>(programArguments[n]), stringText(programArguments[n]));
            attach(attribute, static_cast<double>(programArguments[n]));
        }
        std::int32_t attribute = -1;
        std::uint64_t processId = 0;
        if (idAttribute("ProcessId", attribute, processId))
            attach(attribute, static_cast<double>(processId));
    }
    std::int32_t attribute = -1;
    std::uint64_t threadId = 0;
    if (idAttribute("ThreadId", attribute, threadId))
        store.addLocationProperties({ location.number, { { attribute, static_cast<double>(threadId) } } });
    return OTF2_CALLBACK_SUCCESS;
}
