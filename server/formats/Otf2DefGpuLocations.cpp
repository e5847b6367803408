// Accelerator locations: the device and host a GPU location runs on, so
// that the locations of one device can be kept together.

#include "formats/Otf2Data.h"
#include "formats/Otf2Format.h"
#include "worker/statedb/LocationTable.h"

#include <regex>

namespace {

constexpr std::uint8_t domainSharedMemory = 1;
constexpr std::uint8_t domainAcceleratorDevice = 7;

// A CUDA number as 32 bits (higher bits dropped); empty when it does not fit
// an unsigned long at all.
std::optional<std::uint32_t> cudaNumber(const std::string& digits)
{
    try {
        return static_cast<std::uint32_t>(std::stoul(digits, nullptr, 10));
    } catch (const std::out_of_range&) {
        return std::nullopt;
    }
}

} // namespace

std::optional<std::pair<std::uint32_t, std::uint32_t>> parseCudaLocationName(const std::string& name)
{
    // Compiled once per process; only read afterwards.
    static const std::regex pattern("CUDA\\[([0-9]+):([0-9]+)\\]", std::regex::ECMAScript);
    std::smatch match;
    if (!std::regex_search(name, match, pattern))
        return std::nullopt;
    const auto device = cudaNumber(match[1].str());
    const auto context = cudaNumber(match[2].str());
    if (!device || !context)
        return std::nullopt;
    return std::make_pair(*device, *context);
}

std::optional<Otf2Data::GpuLocationKeys> Otf2Data::resolveGpuLocation(const LocationS& location)
{
    if (location.locationType != OTF2_LOCATION_TYPE_ACCELERATOR_STREAM)
        return std::nullopt;
    if (location.locationGroupRef == undefinedRef) {
        definitionHead() << "GPU location " << location.number << " has no location group parent";
        flushDefinitionWarning(UniFmt::RangeViolated);
        return std::nullopt;
    }
    const LocationGroupS* group = findLocationGroup(location.locationGroupRef);
    if (!group) {
        definitionHead() << "Location group parent #" << static_cast<std::int32_t>(location.locationGroupRef)
                         << " undefined";
        flushDefinitionWarning(UniFmt::PropertyUndefined);
        return std::nullopt;
    }

    std::optional<std::pair<std::uint32_t, std::uint32_t>> cudaName;
    if (majorVersion <= 2) {
        const std::string& name = stringText(location.nameRef);
        cudaName = parseCudaLocationName(name);
        if (!cudaName) {
            definitionHead() << "Cannot extract GPU device ID from unknown GPU location naming scheme: " << name;
            flushDefinitionWarning(UniFmt::RangeViolated);
            return std::nullopt;
        }
    }

    // Up the hierarchy to the nearest shared-memory node. The walk is bounded
    // by the number of nodes, so that a cycle cannot hang the load, and a
    // missing record ends it like a missing host.
    std::int32_t accelerator = -1;
    std::int32_t index = group->hierarchyIndex;
    for (std::size_t steps = 0; index != -1 && steps <= hierarchyNodes.size(); ++steps) {
        auto node = hierarchyNodes.find(index);
        if (node == hierarchyNodes.end())
            break;
        const HierarchyNodeS& record = node->second;
        if (record.isSystemTreeNode) {
            if (majorVersion > 2 && record.domains.count(domainAcceleratorDevice))
                accelerator = index;
            if (record.domains.count(domainSharedMemory)) {
                if (cudaName)
                    return GpuLocationKeys { static_cast<std::int32_t>(cudaName->second),
                        static_cast<std::int32_t>(cudaName->first), index };
                return GpuLocationKeys { group->hierarchyIndex, accelerator, index };
            }
        }
        index = record.parent;
    }
    definitionHead() << "Did not find a shared memory domain parent system tree node";
    flushDefinitionWarning(UniFmt::RangeViolated);
    return std::nullopt;
}

void Otf2Data::resolveGpuLocations()
{
    // The load driver has no record of its own; name the warnings after the
    // definitions they are about.
    recordName = "Location";
    recordLocation = undefinedLocation;
    recordTime = -1.0;
    for (const LocationS* location : locationList) {
        if (location->number < 0)
            continue;
        const auto keys = resolveGpuLocation(*location);
        if (!keys)
            continue;
        const std::pair<std::int32_t, std::int32_t> device { keys->deviceKey, keys->hostNode };
        gpuLocationKeys[location->number] = device;
        gpuContexts[location->number] = keys->contextKey;
        const std::int32_t first = gpuStreams.try_emplace(device, location->number).first->second;
        gpuStreamRepresentatives.try_emplace(location->number, first);
    }
}

std::int32_t Otf2Data::ownerGroupOf(const LocationS& location) const
{
    const LocationS* keyed = &location;
    if (const auto first = gpuStreamRepresentatives.find(location.number); first != gpuStreamRepresentatives.end()) {
        const auto index = static_cast<std::size_t>(first->second);
        if (first->second >= 0 && index < locationList.size())
            keyed = locationList[index];
    }
    return locationGroupHierarchyIndex(keyed->locationGroupRef);
}

void Otf2Data::storeGpuGrouping()
{
    UniFmt& store = *format;
    LocationTable& table = store.session().locationTable();
    for (const auto& [number, deviceAndHost] : gpuLocationKeys) {
        if (!store.ownsLocation(number))
            continue;
        table.setGroupingPair(number, deviceAndHost);
        if (const auto context = gpuContexts.find(number); context != gpuContexts.end())
            table.setGroupingValue(number, context->second);
    }
}
