// The groups the definitions make, handed to the trace store once all
// definitions are read: communicators, MPI_COMM_SELF groups, paradigm
// records and the hierarchy of system tree nodes and location groups.

#include "formats/Otf2Data.h"
#include "formats/Otf2Format.h"

#include <algorithm>

namespace {

constexpr std::int32_t communicatorGroupType = 2;

template <typename Map> std::vector<typename Map::key_type> sortedKeys(const Map& map)
{
    std::vector<typename Map::key_type> keys;
    keys.reserve(map.size());
    for (const auto& entry : map)
        keys.push_back(entry.first);
    std::sort(keys.begin(), keys.end());
    return keys;
}

} // namespace

void Otf2Data::defineStoreGroups()
{
    UniFmt& store = traceStore();

    // Communicators, in reference order so that every worker defines alike.
    for (const std::uint32_t ref : sortedKeys(m_communicators)) {
        const CommunicatorS& communicator = *m_communicators.at(ref);
        Ctp::Context::LocationGroup group;
        group.name = communicator.name;
        group.type = communicatorGroupType;
        if (communicator.group)
            group.members = communicator.group->members;
        if (communicator.remoteGroup)
            group.members.insert(group.members.end(), communicator.remoteGroup->members.begin(),
                communicator.remoteGroup->members.end());
        group.subGroups = communicator.children;
        store.defineLocationGroup(communicator.storeId, std::move(group));
    }

    // RMA windows that are groups of their own.
    for (const std::uint32_t ref : sortedKeys(m_rmaWindows)) {
        const RmaWindowS& window = m_rmaWindows.at(ref);
        const CommunicatorS& communicator = *window.communicator;
        if (paradigmNamingRow(static_cast<std::uint8_t>(communicator.group->paradigmComm->paradigm)).rmaOnly)
            continue;
        Ctp::Context::LocationGroup group;
        group.name = window.name;
        group.type = communicatorGroupType;
        group.members = communicator.group->members;
        store.defineLocationGroup(window.storeId, std::move(group));
    }

    // One MPI_COMM_SELF group per MPI rank, below one "MPI_COMM_SELF".
    auto mpi = m_commLocationsByParadigm.find(paradigmMpi);
    if (mpi != m_commLocationsByParadigm.end() && mpi->second && !mpi->second->commLocations.empty()) {
        ParadigmCommS& record = *mpi->second;
        std::vector<std::int32_t> selfGroups;
        auto defineSelf = [&](std::size_t rank, std::int32_t member) {
            const auto id = static_cast<std::int32_t>(nextHierarchyIndex++);
            selfGroups.push_back(id);
            Ctp::Context::LocationGroup group;
            group.name = "MPI_COMM_SELF " + std::to_string(rank);
            group.type = communicatorGroupType;
            group.members = { member };
            store.defineLocationGroup(id, std::move(group));
            return id;
        };
        if (record.overLocationGroups) {
            for (std::size_t rank = 0; rank < record.locationGroupRefs.size(); ++rank) {
                const std::uint32_t groupRef = record.locationGroupRefs[rank];
                const std::int32_t id = defineSelf(rank, locationGroupHierarchyIndex(groupRef));
                for (auto& [ref, location] : locationStates) {
                    (void)ref;
                    if (location->locationGroupRef == groupRef
                        && location->locationType == OTF2_LOCATION_TYPE_CPU_THREAD)
                        location->selfCommunicator = id;
                }
            }
        } else {
            for (std::size_t rank = 0; rank < record.locationRefs.size(); ++rank) {
                LocationS* location = findLocation(record.locationRefs[rank]);
                if (!location)
                    continue;
                location->selfCommunicator = defineSelf(rank, location->number);
            }
        }
        if (!selfGroups.empty()) {
            const auto id = static_cast<std::int32_t>(nextHierarchyIndex++);
            record.rootCommunicators.push_back(id);
            Ctp::Context::LocationGroup group;
            group.name = "MPI_COMM_SELF";
            group.type = communicatorGroupType;
            group.subGroups = std::move(selfGroups);
            store.defineLocationGroup(id, std::move(group));
        }
    }

    // The paradigms' communication records.
    for (const std::uint8_t paradigm : sortedKeys(m_commLocationsByParadigm)) {
        const ParadigmCommS& record = *m_commLocationsByParadigm.at(paradigm);
        Ctp::Context::LocationGroup group;
        group.name = record.name;
        group.type = communicatorGroupType;
        group.paradigm = static_cast<std::int32_t>(record.paradigm);
        group.members = record.commLocations;
        group.subGroups = record.rootCommunicators;
        store.defineLocationGroup(record.index, std::move(group));
    }

    // The domain texts of system tree nodes become a string attribute; equal
    // texts share one string id, numbered after the archive's strings.
    bool anyDomains = false;
    for (const auto& [ref, node] : systemTreeNodes)
        anyDomains = anyDomains || !node.domains.empty();
    if (anyDomains) {
        const std::int32_t attribute
            = ensureSyntheticAttribute("System tree domain", 7, 2, "The domain(s) of this system tree node.");
        for (const std::uint32_t ref : sortedKeys(systemTreeNodes)) {
            const SystemTreeNodeS& node = systemTreeNodes.at(ref);
            if (node.domains.empty())
                continue;
            auto text = m_extraStrings.find(node.domains);
            if (text == m_extraStrings.end())
                text = m_extraStrings.emplace(node.domains, ++m_maxStringId).first;
            store.defineAttributeString(static_cast<std::int32_t>(text->second), node.domains);
            hierarchyNodes[node.hierarchyIndex].properties[attribute] = static_cast<double>(text->second);
        }
    }

    // System tree nodes, location groups and groups of locations.
    for (const std::int32_t index : sortedKeys(hierarchyNodes)) {
        const HierarchyNodeS& node = hierarchyNodes.at(index);
        Ctp::Context::LocationGroup group;
        group.name = node.name;
        group.type = node.isSystemTreeNode ? 1 : 0;
        group.members = node.memberLocations;
        group.subGroups = node.children;
        group.attributes = node.properties;
        store.defineLocationGroup(index, std::move(group));
    }
}
