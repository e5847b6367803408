#include "formats/Otf2Data.h"
#include "formats/Otf2Format.h"

#include <string>

// After the global definitions: what the reader adds itself, the functions,
// and the locations of this worker.
void Otf2Data::finishDefinitionTables()
{
    UniFmt& store = *format;

    addSyntheticRegions();
    for (const RegionS& region : m_regions)
        defineRegionFunction(region);
    for (const RegionS& region : m_regions)
        definedRegions.insert(region.id);

    // Calling contexts of the reader's own regions, only when the archive
    // uses calling contexts at all.
    if (!callingContextRegions.empty()) {
        auto addContext = [&](std::uint32_t region, std::uint32_t& context) {
            if (region == undefinedRef)
                return;
            context = m_nextCallingContextId++;
            callingContextRegions[context] = region;
            store.defineCallingContext(
                static_cast<std::int32_t>(context), static_cast<std::int32_t>(region), -1, false, -1);
        };
        addContext(bufferFlushRegion, bufferFlushCallingContext);
        addContext(measurementOffRegion, measurementOffCallingContext);
    }

    ensureSyntheticAttribute("Task ID", 1, 0, "The associated OpenMP Task ID for this region.");

    // Communicators, windows, paradigm and MPI_COMM_SELF groups, domains and
    // the hierarchy. The type names below take no group ids or attributes,
    // so defining all groups first gives the same ids on every worker.
    defineStoreGroups();

    for (const char* name : { "FORK", "JOIN", "THREAD_CREATE", "THREAD_WAIT" }) {
        if (collectiveTypeIds.count(name))
            continue;
        const auto id = static_cast<std::int32_t>(collectiveTypeIds.size());
        store.defineCollectiveType(id, name);
        collectiveTypeIds.emplace(name, id);
    }
    defineCollectiveTypes();
    defineRmaAtomicTypes();

    defineCounterAssignments();
    defineIoFileProperties();

    defineWorkerLocations();
}

std::string Otf2Data::locationDisplayName(const LocationS& location) const
{
    std::string name = stringText(location.nameRef);
    const LocationGroupS* group = findLocationGroup(location.locationGroupRef);
    if (name.empty()) {
        switch (location.locationType) {
        case OTF2_LOCATION_TYPE_CPU_THREAD:
            name = "Thread";
            break;
        case OTF2_LOCATION_TYPE_ACCELERATOR_STREAM:
            name = "Accelerator";
            break;
        default:
            name = "Location";
            break;
        }
        // Several unnamed locations of one type in a process: number them.
        if (group) {
            auto count = group->locationTypeCounts.find(location.locationType);
            if (count != group->locationTypeCounts.end() && count->second > 1)
                name.append(" ").append(std::to_string(location.ordinal));
        }
    }
    // Repeated names across processes: tell them apart by process rank. A
    // group that is no longer known gets no suffix rather than failing the load.
    if (!locationNamesUnique && group && nextProcessRank > 1)
        name.append(":").append(std::to_string(group->rank));
    return name;
}

std::int32_t Otf2Data::locationParent(const LocationS& location)
{
    auto firstMember = [&](const LocationGroupS& group) -> std::int32_t {
        auto node = hierarchyNodes.find(group.hierarchyIndex);
        if (node == hierarchyNodes.end() || node->second.memberLocations.empty())
            return -1;
        return node->second.memberLocations.front();
    };
    std::uint32_t groupRef = location.locationGroupRef;
    const LocationGroupS* group = findLocationGroup(groupRef);
    // In newer archives an accelerator hangs below the process that created
    // its context.
    if (group && majorVersion > 2 && location.locationType == OTF2_LOCATION_TYPE_ACCELERATOR_STREAM
        && group->creatingGroupRef != undefinedRef) {
        groupRef = group->creatingGroupRef;
        group = findLocationGroup(groupRef);
    }
    if (!group)
        return -1;
    const std::int32_t first = firstMember(*group);
    if (first != location.number)
        return first;
    // The first location of a process hangs below the first location of the
    // process that created it, if any.
    if (group->creatingGroupRef == undefinedRef)
        return -1;
    const LocationGroupS* creator = findLocationGroup(group->creatingGroupRef);
    return creator ? firstMember(*creator) : -1;
}

void Otf2Data::defineWorkerLocations()
{
    UniFmt& store = *format;
    // GPU keys of every location, so that each worker knows the same first
    // location of every device.
    resolveGpuLocations();
    // Owner keys, identically on every worker: all locations of one location
    // group share their owner, and all streams of one device that of its
    // first stream.
    for (const LocationS* location : locationList) {
        const std::int32_t group = ownerGroupOf(*location);
        if (group >= 0)
            store.setOwnerKey(location->number, group);
    }
    for (const LocationS* location : locationList) {
        if (!store.ownsLocation(location->number))
            continue;
        store.defineLocation(location->number, locationDisplayName(*location));
        store.setLocationType(location->number, location->locationType);
        store.addLocationProperties({ location->number, location->properties });
        const std::int32_t parent = locationParent(*location);
        if (parent >= 0 && parent != location->number)
            store.setLocationParent(location->number, parent);
    }
    storeGpuGrouping();
    store.finishDefinitions();
}
