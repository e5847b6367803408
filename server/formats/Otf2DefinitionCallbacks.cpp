#include "formats/Otf2DefinitionCallbacks.h"

#include "formats/Otf2CallbackForwarding.h"
#include "formats/Otf2Data.h"

namespace {

using otf2callbacks::dataOf;
using otf2callbacks::define;
using otf2callbacks::passOnly;

// Records whose library callback carries fields the handler does not take,
// or lacks one it does.

OTF2_CallbackCode comm(
    Otf2Data& data, OTF2_CommRef self, OTF2_StringRef name, OTF2_GroupRef group, OTF2_CommRef parent, OTF2_CommFlag)
{
    return data.HandleCommDefinition(self, name, group, parent);
}

OTF2_CallbackCode interComm(Otf2Data& data, OTF2_CommRef self, OTF2_StringRef name, OTF2_GroupRef groupA,
    OTF2_GroupRef groupB, OTF2_CommRef commonCommunicator, OTF2_CommFlag)
{
    return data.HandleInterCommDefinition(self, name, groupA, groupB, commonCommunicator);
}

OTF2_CallbackCode ioParadigm(Otf2Data& data, OTF2_IoParadigmRef self, OTF2_StringRef identification,
    OTF2_StringRef name, OTF2_IoParadigmClass ioParadigmClass, OTF2_IoParadigmFlag ioParadigmFlags, uint8_t,
    const OTF2_IoParadigmProperty*, const OTF2_Type*, const OTF2_AttributeValue*)
{
    return data.HandleIoParadigmDefinition(self, identification, name, ioParadigmClass, ioParadigmFlags);
}

OTF2_CallbackCode ioRegularFile(Otf2Data& data, OTF2_IoFileRef self, OTF2_StringRef name, OTF2_SystemTreeNodeRef scope)
{
    return data.HandleIoFileDefinition(self, name, scope, false);
}

OTF2_CallbackCode ioDirectory(Otf2Data& data, OTF2_IoFileRef self, OTF2_StringRef name, OTF2_SystemTreeNodeRef scope)
{
    return data.HandleIoFileDefinition(self, name, scope, true);
}

#if OTF2_VERSION_MAJOR < 3
// Before version 3 a location group names no creating group and a window
// no flags.
OTF2_CallbackCode locationGroup(Otf2Data& data, OTF2_LocationGroupRef self, OTF2_StringRef name,
    OTF2_LocationGroupType locationGroupType, OTF2_SystemTreeNodeRef systemTreeParent)
{
    return data.HandleLocationGroup(self, name, locationGroupType, systemTreeParent, OTF2_UNDEFINED_LOCATION_GROUP);
}

OTF2_CallbackCode rmaWin(Otf2Data& data, OTF2_RmaWinRef self, OTF2_StringRef name, OTF2_CommRef comm)
{
    return data.HandleRmaWinDefinition(self, name, comm, 0);
}
#endif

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

void registerDefinitionCallbacks(OTF2_GlobalDefReaderCallbacks* c)
{
    OTF2_GlobalDefReaderCallbacks_SetClockPropertiesCallback(
        c, define<"ClockProperties", &Otf2Data::HandleClockProperties>);
    OTF2_GlobalDefReaderCallbacks_SetSystemTreeNodeCallback(
        c, define<"SystemTreeNode", &Otf2Data::HandleSystemTreeNodeDefinition>);
#if OTF2_VERSION_MAJOR >= 3
    OTF2_GlobalDefReaderCallbacks_SetLocationGroupCallback(c, define<"LocationGroup", &Otf2Data::HandleLocationGroup>);
#else
    OTF2_GlobalDefReaderCallbacks_SetLocationGroupCallback(c, define<"LocationGroup", locationGroup>);
#endif
    OTF2_GlobalDefReaderCallbacks_SetLocationCallback(c, define<"Location", &Otf2Data::HandleLocation>);
    OTF2_GlobalDefReaderCallbacks_SetInterruptGeneratorCallback(
        c, define<"InterruptGenerator", &Otf2Data::HandleInterruptGenerator>);
    OTF2_GlobalDefReaderCallbacks_SetParadigmCallback(c, define<"Paradigm", &Otf2Data::HandleParadigm>);
    OTF2_GlobalDefReaderCallbacks_SetParadigmPropertyCallback(
        c, define<"ParadigmProperty", &Otf2Data::HandleParadigmProperty>);
    OTF2_GlobalDefReaderCallbacks_SetSourceCodeLocationCallback(
        c, define<"SourceCodeLocation", &Otf2Data::HandleSourceCodeLocation>);
    OTF2_GlobalDefReaderCallbacks_SetCallingContextCallback(
        c, define<"CallingContext", &Otf2Data::HandleCallingContext>);
    OTF2_GlobalDefReaderCallbacks_SetRegionCallback(c, define<"Region", &Otf2Data::HandleRegionDefinition>);
    OTF2_GlobalDefReaderCallbacks_SetGroupCallback(c, define<"Group", &Otf2Data::HandleGroupDefinition>);
    OTF2_GlobalDefReaderCallbacks_SetCommCallback(c, define<"Comm", comm>);
    OTF2_GlobalDefReaderCallbacks_SetInterCommCallback(c, define<"InterComm", interComm>);
    OTF2_GlobalDefReaderCallbacks_SetAttributeCallback(c, define<"Attribute", &Otf2Data::HandleAttributeDefinition>);
#if OTF2_VERSION_MAJOR >= 3
    OTF2_GlobalDefReaderCallbacks_SetRmaWinCallback(c, define<"RmaWin", &Otf2Data::HandleRmaWinDefinition>);
#else
    OTF2_GlobalDefReaderCallbacks_SetRmaWinCallback(c, define<"RmaWin", rmaWin>);
#endif
    OTF2_GlobalDefReaderCallbacks_SetSystemTreeNodeDomainCallback(
        c, define<"SystemTreeNodeDomain", &Otf2Data::HandleSystemTreeNodeDomain>);
    OTF2_GlobalDefReaderCallbacks_SetIoParadigmCallback(c, define<"IoParadigm", ioParadigm>);
    OTF2_GlobalDefReaderCallbacks_SetIoRegularFileCallback(c, define<"IoRegularFile", ioRegularFile>);
    OTF2_GlobalDefReaderCallbacks_SetIoDirectoryCallback(c, define<"IoDirectory", ioDirectory>);
    OTF2_GlobalDefReaderCallbacks_SetIoHandleCallback(c, define<"IoHandle", &Otf2Data::HandleIoHandleDefinition>);
    OTF2_GlobalDefReaderCallbacks_SetIoFilePropertyCallback(
        c, define<"IoFileProperty", &Otf2Data::HandleIoFileProperty>);
    OTF2_GlobalDefReaderCallbacks_SetSystemTreeNodePropertyCallback(
        c, define<"SystemTreeNodeProperty", &Otf2Data::HandleSystemTreeNodeProperty>);
    OTF2_GlobalDefReaderCallbacks_SetLocationGroupPropertyCallback(
        c, define<"LocationGroupProperty", &Otf2Data::HandleLocationGroupProperty>);
    OTF2_GlobalDefReaderCallbacks_SetLocationPropertyCallback(
        c, define<"LocationProperty", &Otf2Data::HandleLocationProperty>);
    OTF2_GlobalDefReaderCallbacks_SetCallingContextPropertyCallback(
        c, define<"CallingContextProperty", &Otf2Data::HandleCallingContextProperty>);
    OTF2_GlobalDefReaderCallbacks_SetMetricMemberCallback(
        c, define<"MetricMember", &Otf2Data::HandleMetricMemberDefinition>);
    OTF2_GlobalDefReaderCallbacks_SetMetricClassCallback(
        c, define<"MetricClass", &Otf2Data::HandleMetricClassDefinition>);
    OTF2_GlobalDefReaderCallbacks_SetMetricInstanceCallback(
        c, define<"MetricInstance", &Otf2Data::HandleMetricInstanceDefinition>);
    OTF2_GlobalDefReaderCallbacks_SetParameterCallback(c, define<"Parameter", &Otf2Data::HandleParameterDefinition>);
    // Records whose content the trace store does not keep: named, accepted.
    OTF2_GlobalDefReaderCallbacks_SetCallsiteCallback(c, define<"Callsite", passOnly>);
    OTF2_GlobalDefReaderCallbacks_SetCallpathCallback(c, define<"Callpath", passOnly>);
    OTF2_GlobalDefReaderCallbacks_SetCallpathParameterCallback(c, define<"CallpathParameter", passOnly>);
    OTF2_GlobalDefReaderCallbacks_SetMetricClassRecorderCallback(c, define<"MetricClassRecorder", passOnly>);
    OTF2_GlobalDefReaderCallbacks_SetCartDimensionCallback(c, define<"CartDimension", passOnly>);
    OTF2_GlobalDefReaderCallbacks_SetCartTopologyCallback(c, define<"CartTopology", passOnly>);
    OTF2_GlobalDefReaderCallbacks_SetCartCoordinateCallback(c, define<"CartCoordinate", passOnly>);
    OTF2_GlobalDefReaderCallbacks_SetIoPreCreatedHandleStateCallback(c, define<"IoPreCreatedHandleState", passOnly>);
}
