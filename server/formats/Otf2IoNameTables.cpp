#include "formats/Otf2Data.h"
#include "formats/Otf2Format.h"

#include <algorithm>
#include <cstdint>
#include <utility>
#include <vector>

namespace {

struct FlagName {
    std::uint32_t key;
    const char* name;
};

constexpr FlagName operationFlags[] = {
    { 1, "Non blocking (operation)" },
    { 2, "Collective (operation)" },
};

constexpr FlagName statusFlags[] = {
    { 1, "Close on exec (status)" },
    { 2, "Append (status)" },
    { 4, "Non blocking (status)" },
    { 8, "Async (status)" },
    { 16, "Sync (status)" },
    { 32, "Data sync (status)" },
    { 64, "Avoid caching (status)" },
    { 128, "No access time (status)" },
    { 256, "Delete on close (status)" },
};

constexpr FlagName creationFlags[] = {
    { 1, "Create (creation)" },
    { 2, "Truncate (creation)" },
    { 4, "Directory (creation)" },
    { 8, "Exclusive (creation)" },
    { 16, "No controlling terminal (creation)" },
    { 32, "No follow (creation)" },
    { 64, "Path (creation)" },
    { 128, "Temporary file (creation)" },
    { 256, "Largefile (creation)" },
    { 512, "No seek (creation)" },
    { 1024, "Unique (creation)" },
};

constexpr FlagName accessModes[] = {
    { 0, "Read only (access)" },
    { 1, "Write only (access)" },
    { 2, "Read write (access)" },
    { 3, "Execute only (access)" },
    { 4, "Search only (access)" },
};

void appendBits(
    std::vector<std::int32_t>& out, std::uint32_t bits, const std::unordered_map<std::uint32_t, std::int32_t>& table)
{
    for (std::uint32_t bit = 1; bits != 0 && bit != 0; bit <<= 1) {
        if (!(bits & bit))
            continue;
        bits &= ~bit;
        auto found = table.find(bit);
        if (found != table.end())
            out.push_back(found->second);
    }
}

} // namespace

void Otf2Data::defineIoNames()
{
    for (const char* name :
        { "Open", "Close", "Duplicate", "Seek", "Delete", "Change Flags", "Lock", "Unlock", "Trylock" })
        defineIoOperationKind(name, true);
    defineIoOperationModes();
    defineIoFlags();
    m_sharedLockFlagId = defineNextIoFlag("Shared lock");
}

std::int32_t Otf2Data::defineIoOperationKind(const std::string& name, bool isMeta)
{
    const auto id = static_cast<std::int32_t>(m_ioOperationIds.size());
    m_ioOperationIds[name] = id;
    format->defineIoOperation(id, name, isMeta);
    return id;
}

void Otf2Data::defineIoOperationModes()
{
    const std::pair<std::uint8_t, const char*> modes[] = {
        { OTF2_IO_OPERATION_MODE_READ, "Read" },
        { OTF2_IO_OPERATION_MODE_WRITE, "Write" },
        { OTF2_IO_OPERATION_MODE_FLUSH, "Flush" },
    };
    for (const auto& [mode, name] : modes)
        m_ioOperationModeIds[mode] = defineIoOperationKind(name, false);
}

std::int32_t Otf2Data::defineNextIoFlag(const std::string& name)
{
    const auto id = static_cast<std::int32_t>(m_ioFlagCount++);
    format->defineIoFlag(id, name);
    return id;
}

void Otf2Data::defineIoFlags()
{
    for (const FlagName& flag : operationFlags)
        m_ioOperationFlagIds[flag.key] = defineNextIoFlag(flag.name);
    for (const FlagName& flag : statusFlags)
        m_ioStatusFlagIds[flag.key] = defineNextIoFlag(flag.name);
    for (const FlagName& flag : creationFlags)
        m_ioCreationFlagIds[flag.key] = defineNextIoFlag(flag.name);
    for (const FlagName& flag : accessModes)
        m_ioAccessModeIds[static_cast<std::uint8_t>(flag.key)] = defineNextIoFlag(flag.name);
}

void Otf2Data::appendIoFlagIds(std::vector<std::int32_t>& out, std::uint32_t operationFlags, std::uint32_t statusFlags,
    std::uint32_t creationFlags) const
{
    appendBits(out, operationFlags, m_ioOperationFlagIds);
    appendBits(out, statusFlags, m_ioStatusFlagIds);
    appendBits(out, creationFlags, m_ioCreationFlagIds);
}

void Otf2Data::defineCounterAssignments()
{
    // Reference order, so that every worker hands them over alike.
    std::vector<std::pair<std::uint32_t, const MetricClassS*>> classes(m_metricClasses.begin(), m_metricClasses.end());
    std::sort(classes.begin(), classes.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
    for (const auto& [ref, metricClass] : classes) {
        (void)ref;
        if (metricClass->memberSlots.empty() || metricClass->locations.isEmpty())
            continue;
        for (const MetricSlotS& slot : metricClass->memberSlots) {
            // A slot whose member was undefined has no counter.
            if (slot.counterId < 0)
                continue;
            format->defineCounterAssignment(slot.counterId, metricClass->locations.expand());
        }
    }
}

void Otf2Data::defineIoFileProperties()
{
    for (const auto& [ref, file] : m_ioFiles) {
        if (!file.properties.empty())
            format->setIoFileProperties(static_cast<std::int32_t>(ref), file.properties);
    }
}
