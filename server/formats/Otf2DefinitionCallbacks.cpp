#include "formats/Otf2DefinitionCallbacks.h"

#include "formats/Otf2Data.h"

namespace {

Otf2Data& dataOf(void* userData)
{
    return *static_cast<Otf2Data*>(userData);
}

// Records whose content the trace store does not keep: named, accepted.
OTF2_CallbackCode ignoredRecord(void* userData, const char* name)
{
    return dataOf(userData).definitionCallback(name, [] { return OTF2_CALLBACK_SUCCESS; });
}

OTF2_CallbackCode globalDefClockProperties(
    void* userData, uint64_t timerResolution, uint64_t globalOffset, uint64_t traceLength, uint64_t realtimeTimestamp)
{
    Otf2Data& data = dataOf(userData);
    return data.definitionCallback("ClockProperties",
        [&] { return data.HandleClockProperties(timerResolution, globalOffset, traceLength, realtimeTimestamp); });
}

OTF2_CallbackCode globalDefInterruptGenerator(void* userData, OTF2_InterruptGeneratorRef self, OTF2_StringRef name,
    OTF2_InterruptGeneratorMode mode, OTF2_Base base, int64_t exponent, uint64_t period)
{
    Otf2Data& data = dataOf(userData);
    return data.definitionCallback(
        "InterruptGenerator", [&] { return data.HandleInterruptGenerator(self, name, mode, base, exponent, period); });
}

OTF2_CallbackCode globalDefParadigm(
    void* userData, OTF2_Paradigm paradigm, OTF2_StringRef name, OTF2_ParadigmClass paradigmClass)
{
    Otf2Data& data = dataOf(userData);
    return data.definitionCallback("Paradigm", [&] { return data.HandleParadigm(paradigm, name, paradigmClass); });
}

OTF2_CallbackCode globalDefParadigmProperty(
    void* userData, OTF2_Paradigm paradigm, OTF2_ParadigmProperty property, OTF2_Type type, OTF2_AttributeValue value)
{
    Otf2Data& data = dataOf(userData);
    return data.definitionCallback(
        "ParadigmProperty", [&] { return data.HandleParadigmProperty(paradigm, property, type, value); });
}

OTF2_CallbackCode globalDefSourceCodeLocation(
    void* userData, OTF2_SourceCodeLocationRef self, OTF2_StringRef file, uint32_t lineNumber)
{
    Otf2Data& data = dataOf(userData);
    return data.definitionCallback(
        "SourceCodeLocation", [&] { return data.HandleSourceCodeLocation(self, file, lineNumber); });
}

OTF2_CallbackCode globalDefCallingContext(void* userData, OTF2_CallingContextRef self, OTF2_RegionRef region,
    OTF2_SourceCodeLocationRef sourceCodeLocation, OTF2_CallingContextRef parent)
{
    Otf2Data& data = dataOf(userData);
    return data.definitionCallback(
        "CallingContext", [&] { return data.HandleCallingContext(self, region, sourceCodeLocation, parent); });
}

OTF2_CallbackCode globalDefRegion(void* userData, OTF2_RegionRef self, OTF2_StringRef name,
    OTF2_StringRef canonicalName, OTF2_StringRef description, OTF2_RegionRole regionRole, OTF2_Paradigm paradigm,
    OTF2_RegionFlag regionFlags, OTF2_StringRef sourceFile, uint32_t beginLineNumber, uint32_t endLineNumber)
{
    Otf2Data& data = dataOf(userData);
    return data.definitionCallback("Region", [&] {
        return data.HandleRegionDefinition(self, name, canonicalName, description, regionRole, paradigm, regionFlags,
            sourceFile, beginLineNumber, endLineNumber);
    });
}

OTF2_CallbackCode globalDefGroup(void* userData, OTF2_GroupRef self, OTF2_StringRef name, OTF2_GroupType groupType,
    OTF2_Paradigm paradigm, OTF2_GroupFlag groupFlags, uint32_t numberOfMembers, const uint64_t* members)
{
    Otf2Data& data = dataOf(userData);
    return data.definitionCallback("Group", [&] {
        return data.HandleGroupDefinition(self, name, groupType, paradigm, groupFlags, numberOfMembers, members);
    });
}

OTF2_CallbackCode globalDefComm(
    void* userData, OTF2_CommRef self, OTF2_StringRef name, OTF2_GroupRef group, OTF2_CommRef parent, OTF2_CommFlag)
{
    Otf2Data& data = dataOf(userData);
    return data.definitionCallback("Comm", [&] { return data.HandleCommDefinition(self, name, group, parent); });
}

OTF2_CallbackCode globalDefInterComm(void* userData, OTF2_CommRef self, OTF2_StringRef name, OTF2_GroupRef groupA,
    OTF2_GroupRef groupB, OTF2_CommRef commonCommunicator, OTF2_CommFlag)
{
    Otf2Data& data = dataOf(userData);
    return data.definitionCallback(
        "InterComm", [&] { return data.HandleInterCommDefinition(self, name, groupA, groupB, commonCommunicator); });
}

OTF2_CallbackCode globalDefAttribute(
    void* userData, OTF2_AttributeRef self, OTF2_StringRef name, OTF2_StringRef description, OTF2_Type type)
{
    Otf2Data& data = dataOf(userData);
    return data.definitionCallback(
        "Attribute", [&] { return data.HandleAttributeDefinition(self, name, description, type); });
}

OTF2_CallbackCode globalDefParameter(
    void* userData, OTF2_ParameterRef self, OTF2_StringRef name, OTF2_ParameterType parameterType)
{
    Otf2Data& data = dataOf(userData);
    return data.definitionCallback(
        "Parameter", [&] { return data.HandleParameterDefinition(self, name, parameterType); });
}

OTF2_CallbackCode globalDefLocation(void* userData, OTF2_LocationRef self, OTF2_StringRef name,
    OTF2_LocationType locationType, uint64_t numberOfEvents, OTF2_LocationGroupRef locationGroup)
{
    Otf2Data& data = dataOf(userData);
    return data.definitionCallback(
        "Location", [&] { return data.HandleLocation(self, name, locationType, numberOfEvents, locationGroup); });
}

OTF2_CallbackCode globalDefLocationGroup(void* userData, OTF2_LocationGroupRef self, OTF2_StringRef name,
    OTF2_LocationGroupType locationGroupType, OTF2_SystemTreeNodeRef systemTreeParent
#if OTF2_VERSION_MAJOR >= 3
    ,
    OTF2_LocationGroupRef creatingLocationGroup
#endif
)
{
#if OTF2_VERSION_MAJOR < 3
    const OTF2_LocationGroupRef creatingLocationGroup = OTF2_UNDEFINED_LOCATION_GROUP;
#endif
    Otf2Data& data = dataOf(userData);
    return data.definitionCallback("LocationGroup", [&] {
        return data.HandleLocationGroup(self, name, locationGroupType, systemTreeParent, creatingLocationGroup);
    });
}

OTF2_CallbackCode globalDefSystemTreeNode(void* userData, OTF2_SystemTreeNodeRef self, OTF2_StringRef name,
    OTF2_StringRef className, OTF2_SystemTreeNodeRef parent)
{
    Otf2Data& data = dataOf(userData);
    return data.definitionCallback(
        "SystemTreeNode", [&] { return data.HandleSystemTreeNodeDefinition(self, name, className, parent); });
}

OTF2_CallbackCode globalDefMetricMember(void* userData, OTF2_MetricMemberRef self, OTF2_StringRef name,
    OTF2_StringRef description, OTF2_MetricType metricType, OTF2_MetricMode metricMode, OTF2_Type valueType,
    OTF2_Base base, int64_t exponent, OTF2_StringRef unit)
{
    Otf2Data& data = dataOf(userData);
    return data.definitionCallback("MetricMember", [&] {
        return data.HandleMetricMemberDefinition(
            self, name, description, metricType, metricMode, valueType, base, exponent, unit);
    });
}

OTF2_CallbackCode globalDefMetricClass(void* userData, OTF2_MetricRef self, uint8_t numberOfMetrics,
    const OTF2_MetricMemberRef* metricMembers, OTF2_MetricOccurrence metricOccurrence, OTF2_RecorderKind recorderKind)
{
    Otf2Data& data = dataOf(userData);
    return data.definitionCallback("MetricClass", [&] {
        return data.HandleMetricClassDefinition(self, numberOfMetrics, metricMembers, metricOccurrence, recorderKind);
    });
}

OTF2_CallbackCode globalDefMetricInstance(void* userData, OTF2_MetricRef self, OTF2_MetricRef metricClass,
    OTF2_LocationRef recorder, OTF2_MetricScope metricScope, uint64_t scope)
{
    Otf2Data& data = dataOf(userData);
    return data.definitionCallback("MetricInstance",
        [&] { return data.HandleMetricInstanceDefinition(self, metricClass, recorder, metricScope, scope); });
}

OTF2_CallbackCode globalDefSystemTreeNodeProperty(
    void* userData, OTF2_SystemTreeNodeRef node, OTF2_StringRef name, OTF2_Type type, OTF2_AttributeValue value)
{
    Otf2Data& data = dataOf(userData);
    return data.definitionCallback(
        "SystemTreeNodeProperty", [&] { return data.HandleSystemTreeNodeProperty(node, name, type, value); });
}

OTF2_CallbackCode globalDefLocationGroupProperty(
    void* userData, OTF2_LocationGroupRef group, OTF2_StringRef name, OTF2_Type type, OTF2_AttributeValue value)
{
    Otf2Data& data = dataOf(userData);
    return data.definitionCallback(
        "LocationGroupProperty", [&] { return data.HandleLocationGroupProperty(group, name, type, value); });
}

OTF2_CallbackCode globalDefLocationProperty(
    void* userData, OTF2_LocationRef location, OTF2_StringRef name, OTF2_Type type, OTF2_AttributeValue value)
{
    Otf2Data& data = dataOf(userData);
    return data.definitionCallback(
        "LocationProperty", [&] { return data.HandleLocationProperty(location, name, type, value); });
}

OTF2_CallbackCode globalDefCallingContextProperty(void* userData, OTF2_CallingContextRef callingContext,
    OTF2_StringRef name, OTF2_Type type, OTF2_AttributeValue value)
{
    Otf2Data& data = dataOf(userData);
    return data.definitionCallback(
        "CallingContextProperty", [&] { return data.HandleCallingContextProperty(callingContext, name, type, value); });
}

OTF2_CallbackCode globalDefSystemTreeNodeDomain(
    void* userData, OTF2_SystemTreeNodeRef node, OTF2_SystemTreeDomain domain)
{
    Otf2Data& data = dataOf(userData);
    return data.definitionCallback(
        "SystemTreeNodeDomain", [&] { return data.HandleSystemTreeNodeDomain(node, domain); });
}

OTF2_CallbackCode globalDefIoParadigm(void* userData, OTF2_IoParadigmRef self, OTF2_StringRef identification,
    OTF2_StringRef name, OTF2_IoParadigmClass ioParadigmClass, OTF2_IoParadigmFlag ioParadigmFlags, uint8_t,
    const OTF2_IoParadigmProperty*, const OTF2_Type*, const OTF2_AttributeValue*)
{
    Otf2Data& data = dataOf(userData);
    return data.definitionCallback("IoParadigm",
        [&] { return data.HandleIoParadigmDefinition(self, identification, name, ioParadigmClass, ioParadigmFlags); });
}

OTF2_CallbackCode globalDefRmaWin(void* userData, OTF2_RmaWinRef self, OTF2_StringRef name, OTF2_CommRef comm
#if OTF2_VERSION_MAJOR >= 3
    ,
    OTF2_RmaWinFlag flags
#endif
)
{
#if OTF2_VERSION_MAJOR < 3
    const std::uint32_t flags = 0;
#endif
    Otf2Data& data = dataOf(userData);
    return data.definitionCallback("RmaWin", [&] { return data.HandleRmaWinDefinition(self, name, comm, flags); });
}

OTF2_CallbackCode globalDefIoRegularFile(
    void* userData, OTF2_IoFileRef self, OTF2_StringRef name, OTF2_SystemTreeNodeRef scope)
{
    Otf2Data& data = dataOf(userData);
    return data.definitionCallback(
        "IoRegularFile", [&] { return data.HandleIoFileDefinition(self, name, scope, false); });
}

OTF2_CallbackCode globalDefIoDirectory(
    void* userData, OTF2_IoFileRef self, OTF2_StringRef name, OTF2_SystemTreeNodeRef scope)
{
    Otf2Data& data = dataOf(userData);
    return data.definitionCallback("IoDirectory", [&] { return data.HandleIoFileDefinition(self, name, scope, true); });
}

OTF2_CallbackCode globalDefIoHandle(void* userData, OTF2_IoHandleRef self, OTF2_StringRef name, OTF2_IoFileRef file,
    OTF2_IoParadigmRef ioParadigm, OTF2_IoHandleFlag ioHandleFlags, OTF2_CommRef comm, OTF2_IoHandleRef parent)
{
    Otf2Data& data = dataOf(userData);
    return data.definitionCallback("IoHandle",
        [&] { return data.HandleIoHandleDefinition(self, name, file, ioParadigm, ioHandleFlags, comm, parent); });
}

OTF2_CallbackCode globalDefIoFileProperty(
    void* userData, OTF2_IoFileRef file, OTF2_StringRef name, OTF2_Type type, OTF2_AttributeValue value)
{
    Otf2Data& data = dataOf(userData);
    return data.definitionCallback(
        "IoFileProperty", [&] { return data.HandleIoFileProperty(file, name, type, value); });
}

OTF2_CallbackCode globalDefCallsite(
    void* userData, OTF2_CallsiteRef, OTF2_StringRef, uint32_t, OTF2_RegionRef, OTF2_RegionRef)
{
    return ignoredRecord(userData, "Callsite");
}

OTF2_CallbackCode globalDefCallpath(void* userData, OTF2_CallpathRef, OTF2_CallpathRef, OTF2_RegionRef)
{
    return ignoredRecord(userData, "Callpath");
}

OTF2_CallbackCode globalDefCallpathParameter(
    void* userData, OTF2_CallpathRef, OTF2_ParameterRef, OTF2_Type, OTF2_AttributeValue)
{
    return ignoredRecord(userData, "CallpathParameter");
}

OTF2_CallbackCode globalDefMetricClassRecorder(void* userData, OTF2_MetricRef, OTF2_LocationRef)
{
    return ignoredRecord(userData, "MetricClassRecorder");
}

OTF2_CallbackCode globalDefCartDimension(
    void* userData, OTF2_CartDimensionRef, OTF2_StringRef, uint32_t, OTF2_CartPeriodicity)
{
    return ignoredRecord(userData, "CartDimension");
}

OTF2_CallbackCode globalDefCartTopology(
    void* userData, OTF2_CartTopologyRef, OTF2_StringRef, OTF2_CommRef, uint8_t, const OTF2_CartDimensionRef*)
{
    return ignoredRecord(userData, "CartTopology");
}

OTF2_CallbackCode globalDefCartCoordinate(void* userData, OTF2_CartTopologyRef, uint32_t, uint8_t, const uint32_t*)
{
    return ignoredRecord(userData, "CartCoordinate");
}

OTF2_CallbackCode globalDefIoPreCreatedHandleState(
    void* userData, OTF2_IoHandleRef, OTF2_IoAccessMode, OTF2_IoStatusFlag)
{
    return ignoredRecord(userData, "IoPreCreatedHandleState");
}

// Marker records run no definition or event frame of their own.
OTF2_CallbackCode markerDefMarker(void* userData, OTF2_MarkerRef self, const char* markerGroup,
    const char* markerCategory, OTF2_MarkerSeverity severity)
{
    Otf2Data& data = dataOf(userData);
    try {
        return data.HandleDefMarker(
            self, markerGroup ? markerGroup : "", markerCategory ? markerCategory : "", severity);
    } catch (const Otf2Data::Otf2Exception&) {
        return OTF2_CALLBACK_SUCCESS;
    } catch (...) {
        return data.keepException();
    }
}

OTF2_CallbackCode markerMarker(void* userData, OTF2_TimeStamp timestamp, OTF2_TimeStamp duration, OTF2_MarkerRef marker,
    OTF2_MarkerScope scope, uint64_t scopeRef, const char* text)
{
    Otf2Data& data = dataOf(userData);
    try {
        data.recordName = "Marker";
        data.recordLocation = Otf2Data::undefinedLocation;
        return data.HandleMarker(timestamp, duration, marker, scope, scopeRef, text ? text : "");
    } catch (const Otf2Data::Otf2Exception&) {
        return OTF2_CALLBACK_SUCCESS;
    } catch (...) {
        return data.keepException();
    }
}

} // namespace

void registerMarkerCallbacks(OTF2_MarkerReaderCallbacks* callbacks)
{
    OTF2_MarkerReaderCallbacks_SetDefMarkerCallback(callbacks, markerDefMarker);
    OTF2_MarkerReaderCallbacks_SetMarkerCallback(callbacks, markerMarker);
}

void registerDefinitionCallbacks(OTF2_GlobalDefReaderCallbacks* callbacks)
{
    OTF2_GlobalDefReaderCallbacks_SetClockPropertiesCallback(callbacks, globalDefClockProperties);
    OTF2_GlobalDefReaderCallbacks_SetSystemTreeNodeCallback(callbacks, globalDefSystemTreeNode);
    OTF2_GlobalDefReaderCallbacks_SetLocationGroupCallback(callbacks, globalDefLocationGroup);
    OTF2_GlobalDefReaderCallbacks_SetLocationCallback(callbacks, globalDefLocation);
    OTF2_GlobalDefReaderCallbacks_SetInterruptGeneratorCallback(callbacks, globalDefInterruptGenerator);
    OTF2_GlobalDefReaderCallbacks_SetParadigmCallback(callbacks, globalDefParadigm);
    OTF2_GlobalDefReaderCallbacks_SetParadigmPropertyCallback(callbacks, globalDefParadigmProperty);
    OTF2_GlobalDefReaderCallbacks_SetSourceCodeLocationCallback(callbacks, globalDefSourceCodeLocation);
    OTF2_GlobalDefReaderCallbacks_SetCallingContextCallback(callbacks, globalDefCallingContext);
    OTF2_GlobalDefReaderCallbacks_SetRegionCallback(callbacks, globalDefRegion);
    OTF2_GlobalDefReaderCallbacks_SetGroupCallback(callbacks, globalDefGroup);
    OTF2_GlobalDefReaderCallbacks_SetCommCallback(callbacks, globalDefComm);
    OTF2_GlobalDefReaderCallbacks_SetInterCommCallback(callbacks, globalDefInterComm);
    OTF2_GlobalDefReaderCallbacks_SetAttributeCallback(callbacks, globalDefAttribute);
    OTF2_GlobalDefReaderCallbacks_SetRmaWinCallback(callbacks, globalDefRmaWin);
    OTF2_GlobalDefReaderCallbacks_SetSystemTreeNodeDomainCallback(callbacks, globalDefSystemTreeNodeDomain);
    OTF2_GlobalDefReaderCallbacks_SetIoParadigmCallback(callbacks, globalDefIoParadigm);
    OTF2_GlobalDefReaderCallbacks_SetIoRegularFileCallback(callbacks, globalDefIoRegularFile);
    OTF2_GlobalDefReaderCallbacks_SetIoDirectoryCallback(callbacks, globalDefIoDirectory);
    OTF2_GlobalDefReaderCallbacks_SetIoHandleCallback(callbacks, globalDefIoHandle);
    OTF2_GlobalDefReaderCallbacks_SetIoFilePropertyCallback(callbacks, globalDefIoFileProperty);
    OTF2_GlobalDefReaderCallbacks_SetSystemTreeNodePropertyCallback(callbacks, globalDefSystemTreeNodeProperty);
    OTF2_GlobalDefReaderCallbacks_SetLocationGroupPropertyCallback(callbacks, globalDefLocationGroupProperty);
    OTF2_GlobalDefReaderCallbacks_SetLocationPropertyCallback(callbacks, globalDefLocationProperty);
    OTF2_GlobalDefReaderCallbacks_SetCallingContextPropertyCallback(callbacks, globalDefCallingContextProperty);
    OTF2_GlobalDefReaderCallbacks_SetMetricMemberCallback(callbacks, globalDefMetricMember);
    OTF2_GlobalDefReaderCallbacks_SetMetricClassCallback(callbacks, globalDefMetricClass);
    OTF2_GlobalDefReaderCallbacks_SetMetricInstanceCallback(callbacks, globalDefMetricInstance);
    OTF2_GlobalDefReaderCallbacks_SetParameterCallback(callbacks, globalDefParameter);
    OTF2_GlobalDefReaderCallbacks_SetCallsiteCallback(callbacks, globalDefCallsite);
    OTF2_GlobalDefReaderCallbacks_SetCallpathCallback(callbacks, globalDefCallpath);
    OTF2_GlobalDefReaderCallbacks_SetCallpathParameterCallback(callbacks, globalDefCallpathParameter);
    OTF2_GlobalDefReaderCallbacks_SetMetricClassRecorderCallback(callbacks, globalDefMetricClassRecorder);
    OTF2_GlobalDefReaderCallbacks_SetCartDimensionCallback(callbacks, globalDefCartDimension);
    OTF2_GlobalDefReaderCallbacks_SetCartTopologyCallback(callbacks, globalDefCartTopology);
    OTF2_GlobalDefReaderCallbacks_SetCartCoordinateCallback(callbacks, globalDefCartCoordinate);
    OTF2_GlobalDefReaderCallbacks_SetIoPreCreatedHandleStateCallback(callbacks, globalDefIoPreCreatedHandleState);
}
