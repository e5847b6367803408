// Region definitions, their state groups and the functions they become.

#include "formats/Otf2Data.h"
#include "formats/Otf2Format.h"

#include "worker/names/Demangle.h"
#include "worker/names/MpiFunctionGroups.h"

#include <sstream>

namespace {

constexpr std::uint8_t roleTask = 20;
constexpr std::uint8_t roleTaskCreate = 21;
constexpr std::uint8_t roleBarrier = 15;
constexpr std::uint8_t roleImplicitBarrier = 16;
constexpr std::uint8_t roleArtificial = 31;
constexpr std::uint8_t roleThreadCreate = 32;
constexpr std::uint8_t roleThreadWait = 33;
constexpr std::uint8_t roleFileIoMetadata = 38;

constexpr std::uint8_t paradigmUser = 1;
constexpr std::uint8_t paradigmCompiler = 2;
constexpr std::uint8_t paradigmCuda = 5;
constexpr std::uint8_t paradigmMpi = 4;
constexpr std::uint8_t paradigmMeasurementSystem = 6;
constexpr std::uint8_t paradigmHardware = 10;
constexpr std::uint8_t paradigmSampling = 21;

constexpr std::uint8_t classForkJoin = 1;
constexpr std::uint8_t classCreateWait = 2;

// Suffix of a role in a composed group name; null for roles whose regions
// belong to "Application" whatever their paradigm.
const char* roleSuffix(std::uint8_t role, std::uint8_t paradigm)
{
    switch (role) {
    case 1:
        return paradigm == paradigmCuda ? "_KERNEL" : "";
    case 3:
        return "_LOOP";
    case 5:
        return "_PARALLEL";
    case 6:
    case 8:
    case 9:
        return "_WORKSHARE";
    case 7:
    case 10:
    case 13:
    case 19:
        return nullptr;
    case 11:
    case 12:
    case 14:
    case 15:
    case 16:
    case 17:
    case 18:
    case 22:
        return "_SYNC";
    case 20:
    case 21:
        return "_TASK";
    case 23:
        return "_COLL_ONE2ALL";
    case 24:
        return "_COLL_ALL2ONE";
    case 25:
        return "_COLL_ALL2ALL";
    case 26:
        return "_COLL_OTHER";
    case 28:
        return "_POINT2POINT";
    case 29:
        return "_RMA";
    case 30:
        return "_DATA_TRANSFER";
    case 35:
        return "_ALLOCATE";
    case 36:
        return "_DEALLOCATE";
    case 37:
        return "_REALLOCATE";
    default:
        return "";
    }
}

// The function group of a mangled function symbol: its declaration context
// ("ns::Class" of "ns::Class<int>::f(int)"), "std" for the standard library.
// Empty when the name is no mangled function.
std::string demangledScope(const std::string& name)
{
    // A NUL inside would let the group come from only the front of the name.
    if (name.find('\0') != std::string::npos)
        return {};
    return contextGroupName(name.c_str());
}

} // namespace

std::int32_t Otf2Data::stateGroupId(const std::string& name)
{
    auto found = m_stateGroups.find(name);
    if (found != m_stateGroups.end())
        return found->second;
    const auto id = static_cast<std::int32_t>(m_stateGroups.size());
    m_stateGroups.emplace(name, id);
    traceStore().defineStateGroup(id, name);
    return id;
}

void Otf2Data::defineDefaultStateGroups()
{
    stateGroupId("Application");
    stateGroupId("User Instrumentation");
    stateGroupId("Monitor");
    stateGroupId("Hardware");
}

OTF2_CallbackCode Otf2Data::HandleRegionDefinition(std::uint32_t self, std::uint32_t name, std::uint32_t canonicalName,
    std::uint32_t description, std::uint8_t regionRole, std::uint8_t paradigm, std::uint32_t regionFlags,
    std::uint32_t sourceFile, std::uint32_t beginLineNumber, std::uint32_t endLineNumber)
{
    (void)description;
    m_regionRefs.insert(self);
    definedRegions.insert(self);
    std::uint32_t line = 0;
    if (beginLineNumber != 0 && beginLineNumber != undefinedRef)
        line = beginLineNumber;
    else if (endLineNumber != undefinedRef)
        line = endLineNumber;
    RegionS region { self, stringText(name), canonicalName, regionRole, paradigm, regionFlags, sourceFile, line };
    if (sourceFile != undefinedRef && line != 0)
        m_regionSourceFiles.emplace(self, sourceFile);
    classifyRegion(self, regionRole, paradigm);
    if (m_maxRegionId == undefinedRef || self > m_maxRegionId)
        m_maxRegionId = self;
    if (region.name == "TRACE BUFFER FLUSH")
        bufferFlushRegion = self;
    else if (region.name == "MEASUREMENT OFF")
        measurementOffRegion = self;
    m_regions.push_back(std::move(region));
    return OTF2_CALLBACK_SUCCESS;
}

void Otf2Data::classifyRegion(std::uint32_t region, std::uint8_t role, std::uint8_t paradigm)
{
    const std::uint8_t paradigmClass = paradigmNamingRow(paradigm).paradigmClass;
    if (role == roleTask)
        taskRegions.insert(region);
    else if (role == roleTaskCreate)
        m_taskCreateRegions.insert(region);
    else if (paradigmClass == classForkJoin && (role == roleBarrier || role == roleImplicitBarrier))
        barrierRegions[region] = paradigm;
    else if (paradigmClass == classCreateWait && (role == roleThreadCreate || role == roleThreadWait))
        threadOperationRegions.emplace(region, std::make_pair(paradigm, role));
    else if (role == roleFileIoMetadata)
        m_ioMetadataRegions.insert(region);
    if (paradigm == paradigmSampling)
        m_samplingRegions.insert(region);
}

std::int32_t Otf2Data::regionGroupId(std::uint32_t region, const std::string& name, const std::string& canonicalName,
    std::uint8_t role, std::uint8_t paradigm, std::uint32_t flags, std::uint32_t sourceFile, std::uint32_t line)
{
    const bool fileNamesGroup = sourceFile != undefinedRef && line == 0;
    if ((role == roleArtificial || paradigm == paradigmMeasurementSystem || paradigm == paradigmHardware)
        && fileNamesGroup)
        return stateGroupId(stringText(sourceFile));

    if (functionGroupMatcher) {
        std::string group = functionGroupMatcher(name, canonicalName, stringText(sourceFile));
        if (!group.empty())
            return stateGroupId(group);
    }

    const std::string scope = demangledScope(canonicalName.empty() ? name : canonicalName);
    if (!scope.empty())
        return stateGroupId(scope);

    auto listed = m_regionGroupNames.find(region);
    if (listed != m_regionGroupNames.end())
        return stateGroupId(stringText(listed->second));

    if (fileNamesGroup) {
        auto ioParadigm = m_ioParadigmsByIdentification.find(sourceFile);
        if (ioParadigm != m_ioParadigmsByIdentification.end()) {
            auto paradigmRecord = m_ioParadigms.find(ioParadigm->second);
            if (paradigmRecord != m_ioParadigms.end())
                return stateGroupId(paradigmRecord->second.name);
        }
    }

    switch (paradigm) {
    case paradigmUser:
        return stateGroupId("User Instrumentation");
    case paradigmCompiler:
    case paradigmSampling:
        return stateGroupId("Application");
    case paradigmMpi:
        return stateGroupId(mpiGroupOf(name));
    case paradigmMeasurementSystem:
        return stateGroupId("Monitor");
    case paradigmHardware:
        return stateGroupId("Hardware");
    default:
        break;
    }

    std::ostringstream composed;
    composed << paradigmName(paradigm, fileNamesGroup ? sourceFile : undefinedRef);
    if (flags & OTF2_REGION_FLAG_DYNAMIC)
        composed << "_DYNAMIC";
    if (flags & OTF2_REGION_FLAG_PHASE)
        composed << "_PHASE";
    const std::uint32_t otherFlags = flags & ~std::uint32_t { OTF2_REGION_FLAG_DYNAMIC | OTF2_REGION_FLAG_PHASE };
    if (otherFlags != 0) {
        definitionHead() << "Unknown region flags " << static_cast<std::int32_t>(otherFlags);
        flushDefinitionWarning(UniFmt::PropertyIgnored);
    }
    const char* suffix = roleSuffix(role, paradigm);
    if (!suffix)
        return stateGroupId("Application");
    composed << suffix;
    const std::string text = composed.str();
    if (!text.empty())
        return stateGroupId(text);
    if (fileNamesGroup)
        return stateGroupId(stringText(sourceFile));
    return stateGroupId("Application");
}

void Otf2Data::defineRegionFunction(const RegionS& region)
{
    const std::int32_t sourceCodeLocation = sourceCodeLocationId(region.sourceFile, region.line);
    const std::string canonical = stringText(region.canonicalName);
    std::int32_t group;
    if (region.id == bufferFlushRegion || region.id == measurementOffRegion)
        group = stateGroupId("Monitor");
    else
        group = regionGroupId(region.id, region.name, canonical, region.role, region.paradigm, region.flags,
            region.sourceFile, region.line);
    traceStore().defineFunction(
        static_cast<std::int32_t>(region.id), FunctionDefinition { region.name, canonical, group, sourceCodeLocation });
}

void Otf2Data::addSyntheticRegions()
{
    auto addRegion = [this](const char* name, std::uint32_t& reference) {
        if (reference != undefinedRef)
            return;
        const std::uint32_t id = m_maxRegionId == undefinedRef ? 0 : m_maxRegionId + 1;
        m_regions.push_back(
            RegionS { id, name, undefinedRef, roleArtificial, paradigmMeasurementSystem, 0, undefinedRef, 0 });
        m_maxRegionId = id;
        reference = id;
    };
    addRegion("TRACE BUFFER FLUSH", bufferFlushRegion);
    addRegion("MEASUREMENT OFF", measurementOffRegion);
}
