// Paradigm, paradigm property, source-code-location and calling-context
// definitions, and the per-paradigm naming table.

#include "formats/Otf2Data.h"
#include "formats/Otf2Format.h"
#include "formats/Otf2NameTemplates.h"

#include <array>
#include <limits>
#include <string>

namespace {

constexpr std::uint8_t otf2TypeUint8 = OTF2_TYPE_UINT8;
constexpr std::uint8_t otf2TypeString = OTF2_TYPE_STRING;

} // namespace

UniFmt& Otf2Data::traceStore()
{
    return *format;
}

const std::string& Otf2Data::stringText(std::uint32_t ref) const
{
    static const std::string empty;
    auto found = m_strings.find(ref);
    return found == m_strings.end() ? empty : found->second;
}

std::unordered_map<std::uint8_t, Otf2Data::ParadigmNamingS> Otf2Data::builtInParadigmNaming()
{
    struct Row {
        std::uint8_t paradigm;
        std::uint8_t paradigmClass;
        bool rmaOnly;
    };
    static constexpr std::array<Row, 19> rows { {
        { 3, 1, false },
        { 4, 0, false },
        { 5, 3, true },
        { 7, 2, false },
        { 8, 3, false },
        { 9, 1, false },
        { 11, 0, false },
        { 12, 0, false },
        { 13, 0, true },
        { 14, 2, false },
        { 15, 2, false },
        { 16, 2, false },
        { 17, 1, false },
        { 18, 3, true },
        { 19, 3, true },
        { 20, 1, false },
        { 23, 3, true },
        { 24, 3, true },
        { 25, 3, true },
    } };
    std::unordered_map<std::uint8_t, ParadigmNamingS> table;
    for (const Row& row : rows) {
        ParadigmNamingS& naming = table[row.paradigm];
        naming.paradigmClass = row.paradigmClass;
        naming.rmaOnly = row.rmaOnly;
    }
    table[4].interCommNameTemplate = "InterComm {1}";
    table[7].commNameTemplate = "Pthreads {1}";
    return table;
}

Otf2Data::ParadigmNamingS& Otf2Data::paradigmNamingRow(std::uint8_t paradigm)
{
    return paradigmNaming[paradigm];
}

std::string Otf2Data::paradigmName(std::uint32_t code, std::uint32_t nameRef)
{
    static const std::array<const char*, 26> names { "UNKNOWN", "", "COMPILER", "OMP", "MPI", "CUDA",
        "MEASUREMENT_SYSTEM", "PTHREAD", "HMPP", "OMPSS", "HARDWARE", "GASPI", "UPC", "SHMEM", "WINTHREAD", "QTTHREAD",
        "ACETHREAD", "TBBTHREAD", "OPENACC", "OPENCL", "MTAPI", "SAMPLING", "", "HIP", "KOKKOS", "OMP_TARGET" };
    if (code < names.size() && code != 1 && code != 22)
        return names[code];
    if (nameRef == undefinedRef)
        return "UNKNOWN<" + std::to_string(code) + ">";
    return stringText(nameRef);
}

std::int32_t Otf2Data::sourceCodeLocationId(std::uint32_t file, std::uint32_t line)
{
    if (file == undefinedRef || line == 0)
        return -1;
    std::int32_t id;
    if (!m_definitionsRead) {
        id = m_nextSourceCodeLocationId++;
        if (file + 1 > m_sourceFileBound)
            m_sourceFileBound = file + 1;
    } else {
        // Positions met after the definitions (event call sites, read by each
        // worker in its own order) get an id computed from the position
        // alone, so every worker gives one position the same id without
        // talking to the others. It is one id per (file, line), above those
        // handed out while reading the definitions. A file outside the bound
        // would share ids with other positions, and an id past the 32-bit
        // range would wrap onto them: such positions get none.
        if (file >= m_sourceFileBound)
            return -1;
        const std::int64_t computed = static_cast<std::int64_t>(m_nextSourceCodeLocationId)
            + static_cast<std::int64_t>(m_sourceFileBound) * line + file;
        if (computed > std::numeric_limits<std::int32_t>::max())
            return -1;
        id = static_cast<std::int32_t>(computed);
    }
    traceStore().defineSourceFile(static_cast<std::int32_t>(file), stringText(file));
    traceStore().defineSourceCodeLocation(id, static_cast<std::int32_t>(file), static_cast<std::int32_t>(line));
    return id;
}

OTF2_CallbackCode Otf2Data::HandleParadigm(std::uint8_t paradigm, std::uint32_t name, std::uint8_t paradigmClass)
{
    (void)name;
    paradigmNamingRow(paradigm).paradigmClass = paradigmClass;
    return OTF2_CALLBACK_SUCCESS;
}

OTF2_CallbackCode Otf2Data::HandleParadigmProperty(
    std::uint8_t paradigm, std::uint8_t property, std::uint8_t type, OTF2_AttributeValue value)
{
    switch (property) {
    case OTF2_PARADIGM_PROPERTY_COMM_NAME_TEMPLATE:
    case OTF2_PARADIGM_PROPERTY_RMA_WIN_NAME_TEMPLATE: {
        if (type != otf2TypeString)
            break;
        std::string text = stringText(value.stringRef);
        convertNameTemplate(text);
        ParadigmNamingS& row = paradigmNamingRow(paradigm);
        if (property == OTF2_PARADIGM_PROPERTY_COMM_NAME_TEMPLATE)
            row.commNameTemplate = std::move(text);
        else
            row.rmaWinNameTemplate = std::move(text);
        break;
    }
    case OTF2_PARADIGM_PROPERTY_RMA_ONLY: {
        if (type != otf2TypeUint8)
            break;
        OTF2_Boolean flag = OTF2_FALSE;
        if (OTF2_AttributeValue_GetBoolean(type, value, &flag) != OTF2_SUCCESS)
            break;
        paradigmNamingRow(paradigm).rmaOnly = flag == OTF2_TRUE;
        break;
    }
    default:
        break;
    }
    return OTF2_CALLBACK_SUCCESS;
}

OTF2_CallbackCode Otf2Data::HandleSourceCodeLocation(std::uint32_t self, std::uint32_t file, std::uint32_t lineNumber)
{
    m_sourceCodeLocations[self] = sourceCodeLocationId(file, lineNumber);
    return OTF2_CALLBACK_SUCCESS;
}

OTF2_CallbackCode Otf2Data::HandleCallingContext(
    std::uint32_t self, std::uint32_t region, std::uint32_t sourceCodeLocation, std::uint32_t parent)
{
    const bool sampled = m_samplingRegions.count(region) != 0;
    callingContextRegions.emplace(self, region);
    if (self + 1 > m_nextCallingContextId)
        m_nextCallingContextId = self + 1;
    auto location = m_sourceCodeLocations.find(sourceCodeLocation);
    const std::int32_t locationId = location == m_sourceCodeLocations.end() ? -1 : location->second;
    m_callingContextDefinitions[self] = CallingContextS { region, parent, sampled, locationId };
    traceStore().defineCallingContext(static_cast<std::int32_t>(self), static_cast<std::int32_t>(region),
        static_cast<std::int32_t>(parent), sampled, locationId);
    return OTF2_CALLBACK_SUCCESS;
}

void Otf2Data::checkCallingContextParents()
{
    recordName = "CallingContext";
    recordLocation = undefinedLocation;
    recordTime = -1.0;
    for (auto& [self, context] : m_callingContextDefinitions) {
        if (context.parent == undefinedRef || m_callingContextDefinitions.count(context.parent))
            continue;
        definitionHead() << "Parent calling context #" << static_cast<std::int32_t>(context.parent)
                         << " of calling context #" << static_cast<std::int32_t>(self) << " undefined";
        flushDefinitionWarning(UniFmt::PropertyUndefined);
        context.parent = undefinedRef;
        traceStore().defineCallingContext(static_cast<std::int32_t>(self), static_cast<std::int32_t>(context.region),
            -1, context.sampled, context.sourceCodeLocation);
    }
}
