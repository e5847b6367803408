// Group, Comm and InterComm definitions: the paradigms' communication
// records, communicator groups and communicators.

#include "formats/Otf2Data.h"
#include "formats/Otf2Format.h"
#include "formats/Otf2NameTemplates.h"

namespace {

constexpr std::uint8_t groupUnknown = OTF2_GROUP_TYPE_UNKNOWN;
constexpr std::uint8_t groupLocations = OTF2_GROUP_TYPE_LOCATIONS;
constexpr std::uint8_t groupRegions = OTF2_GROUP_TYPE_REGIONS;
constexpr std::uint8_t groupMetric = OTF2_GROUP_TYPE_METRIC;
constexpr std::uint8_t groupCommLocations = OTF2_GROUP_TYPE_COMM_LOCATIONS;
constexpr std::uint8_t groupCommGroup = OTF2_GROUP_TYPE_COMM_GROUP;
constexpr std::uint8_t groupCommSelf = OTF2_GROUP_TYPE_COMM_SELF;
constexpr std::uint8_t groupCommLocationGroups = 7;

} // namespace

void Otf2Data::ParadigmCommS::reset()
{
    overLocationGroups = false;
    locationRefs.clear();
    locationGroupRefs.clear();
    commLocations.clear();
    rootCommunicators.clear();
    communicatorCount = 0;
    windowCount = 0;
}

const Otf2Data::CommunicatorS* Otf2Data::findCommunicator(std::uint32_t ref) const
{
    auto found = m_communicators.find(ref);
    return found == m_communicators.end() ? nullptr : found->second;
}

OTF2_CallbackCode Otf2Data::HandleGroupDefinition(std::uint32_t self, std::uint32_t name, std::uint8_t groupType,
    std::uint8_t paradigm, std::uint32_t groupFlags, std::uint32_t numberOfMembers, const std::uint64_t* members)
{
    if (numberOfMembers != 0 && !members)
        numberOfMembers = 0;
    if (!m_definedGroups.insert(self).second) {
        definitionHead() << "Group #" << asSigned(self) << " redefined";
        flushDefinitionWarning(UniFmt::PropertyRedefined);
    }

    const bool ignored = groupType == groupUnknown || groupType == groupMetric || groupType > groupCommLocationGroups
        || (groupType == groupCommSelf && paradigm != paradigmMpi);
    if (ignored) {
        definitionHead() << "Group #" << asSigned(self) << " ignored";
        flushDefinitionWarning(UniFmt::PropertyIgnored);
        return OTF2_CALLBACK_SUCCESS;
    }

    switch (groupType) {
    case groupCommSelf:
        if (!m_commSelfGroups.empty()) {
            definitionHead() << "COMM_SELF group redefined";
            flushDefinitionWarning(UniFmt::PropertyRedefined);
        }
        m_commSelfGroups.insert(self);
        break;
    case groupRegions:
        for (std::uint32_t i = 0; i < numberOfMembers; ++i) {
            const std::uint64_t member = members[i];
            if (member > std::numeric_limits<std::uint32_t>::max()) {
                definitionHead() << "Member ref #" << member << " is abrove OTF2_RegionRef limit";
                flushDefinitionWarning(UniFmt::PropertyIgnored);
                continue;
            }
            m_regionGroupNames.emplace(static_cast<std::uint32_t>(member), name);
        }
        break;
    case groupLocations:
        defineLocationsGroup(self, name, numberOfMembers, members);
        break;
    case groupCommLocations:
    case groupCommLocationGroups:
        defineParadigmComm(self, name, groupType, paradigm, numberOfMembers, members);
        break;
    case groupCommGroup:
        defineCommGroup(self, paradigm, groupFlags, numberOfMembers, members);
        break;
    default:
        break;
    }
    return OTF2_CALLBACK_SUCCESS;
}

void Otf2Data::defineParadigmComm(std::uint32_t self, std::uint32_t name, std::uint8_t groupType, std::uint8_t paradigm,
    std::uint32_t numberOfMembers, const std::uint64_t* members)
{
    const bool overGroups = groupType == groupCommLocationGroups;
    if (numberOfMembers == 0) {
        definitionHead() << (overGroups ? "COMM_LOCATION_GROUPS #" : "COMM_LOCATIONS #") << asSigned(self)
                         << " with zero members";
        flushDefinitionWarning(UniFmt::PropertyIgnored);
        return;
    }
    if (overGroups)
        commOverLocationGroups = true;

    std::unique_ptr<ParadigmCommS>& slot = m_commLocationsByParadigm[paradigm];
    if (slot) {
        definitionHead() << "Locations/Location Groups for " << paradigmName(paradigm, undefinedRef)
                         << " paradigm redefined";
        flushDefinitionWarning(UniFmt::PropertyRedefined);
        slot->reset();
    } else {
        slot = std::make_unique<ParadigmCommS>();
        slot->paradigm = paradigm;
        slot->index = static_cast<std::int32_t>(nextHierarchyIndex++);
    }
    ParadigmCommS& record = *slot;
    record.overLocationGroups = overGroups;
    record.name = stringText(name);
    if (record.name.empty())
        record.name = paradigmName(paradigm, undefinedRef);
    traceStore().defineCommunicator(paradigm, record.name);

    for (std::uint32_t rank = 0; rank < numberOfMembers; ++rank) {
        const std::uint64_t member = members[rank];
        if (!overGroups) {
            LocationS* location = findLocation(member);
            if (!location) {
                definitionHead() << "Undefined location in COMM locations #" << asSigned(self) << ": #"
                                 << asSigned(member);
                flushDefinitionWarning(UniFmt::PropertyIgnored);
                record.reset();
                return;
            }
            if (location->number < 0) {
                definitionHead() << "Invalid virtual location in MPI locations #" << asSigned(self) << ": #"
                                 << asSigned(member);
                flushDefinitionWarning(UniFmt::PropertyIgnored);
                record.reset();
                return;
            }
            location->paradigmRanks[paradigm] = static_cast<std::uint32_t>(location->number);
            record.locationRefs.push_back(member);
            record.commLocations.push_back(location->number);
        } else {
            const auto groupRef = static_cast<std::uint32_t>(member);
            const std::int32_t index = locationGroupHierarchyIndex(groupRef);
            if (index < 0) {
                definitionHead() << "Undefined location group in COMM locations #" << asSigned(self) << ": #"
                                 << asSigned(member);
                flushDefinitionWarning(UniFmt::PropertyIgnored);
                record.reset();
                return;
            }
            for (auto& [ref, location] : locationStates) {
                (void)ref;
                if (location->locationGroupRef == groupRef)
                    location->paradigmRanks[paradigm] = static_cast<std::uint32_t>(index);
            }
            record.locationGroupRefs.push_back(groupRef);
            record.commLocations.push_back(index);
        }
    }
}

void Otf2Data::defineCommGroup(std::uint32_t self, std::uint8_t paradigm, std::uint32_t groupFlags,
    std::uint32_t numberOfMembers, const std::uint64_t* members)
{
    auto paradigmRecord = m_commLocationsByParadigm.find(paradigm);
    if (paradigmRecord == m_commLocationsByParadigm.end() || !paradigmRecord->second) {
        definitionHead() << "No paradigm for this comm group";
        flushDefinitionWarning(UniFmt::PropertyIgnored);
        return;
    }
    ParadigmCommS& paradigmComm = *paradigmRecord->second;
    for (std::uint32_t i = 0; i < numberOfMembers; ++i) {
        if (members[i] >= paradigmComm.commLocations.size()) {
            definitionHead() << "Invalid rank in COMM_GROUP #" << asSigned(self) << ": " << asSigned(members[i]);
            flushDefinitionWarning(UniFmt::PropertyIgnored);
            return;
        }
    }
    if (m_commGroups.count(self)) {
        definitionHead() << "COMM group #" << asSigned(self) << " redefined";
        flushDefinitionWarning(UniFmt::PropertyRedefined);
    }
    auto group = std::make_unique<CommGroupS>();
    group->flags = groupFlags;
    group->paradigmComm = &paradigmComm;
    group->members.reserve(numberOfMembers);
    for (std::uint32_t i = 0; i < numberOfMembers; ++i)
        group->members.push_back(paradigmComm.commLocations[static_cast<std::size_t>(members[i])]);
    // The replaced group stays alive: communicators made on it keep using it.
    m_commGroups[self] = group.get();
    m_commGroupRecords.push_back(std::move(group));
}

void Otf2Data::linkCommunicator(CommunicatorS& communicator, std::uint32_t self, std::uint32_t parent,
    ParadigmCommS& paradigmComm, const char* parentWord)
{
    if (parent == undefinedRef) {
        paradigmComm.rootCommunicators.push_back(communicator.storeId);
    } else if (parent != self) {
        CommunicatorS* parentRecord = nullptr;
        auto found = m_communicators.find(parent);
        if (found != m_communicators.end())
            parentRecord = found->second;
        if (!parentRecord) {
            definitionHead() << parentWord << " communicator #" << asSigned(parent) << " undefined";
            flushDefinitionWarning(UniFmt::PropertyUndefined);
        } else {
            parentRecord->children.push_back(communicator.storeId);
        }
    }
}

OTF2_CallbackCode Otf2Data::HandleCommDefinition(
    std::uint32_t self, std::uint32_t name, std::uint32_t group, std::uint32_t parent)
{
    m_communicatorIds.insert(self);
    auto found = m_commGroups.find(group);
    if (found == m_commGroups.end()) {
        if (m_commSelfGroups.count(group)) {
            m_commSelfCommunicators.insert(self);
        } else {
            definitionHead() << "Group #" << asSigned(group) << " "
                             << "undefined for communicator #" << asSigned(self);
            flushDefinitionWarning(UniFmt::PropertyUndefined);
        }
        return OTF2_CALLBACK_SUCCESS;
    }
    CommGroupS* commGroup = found->second;
    ParadigmCommS& paradigmComm = *commGroup->paradigmComm;
    const std::uint32_t sequence = paradigmComm.communicatorCount++;
    if (m_communicators.count(self)) {
        definitionHead() << "Communicator #" << asSigned(self) << " redefined";
        flushDefinitionWarning(UniFmt::PropertyRedefined);
    }
    auto communicator = std::make_unique<CommunicatorS>();
    communicator->id = self;
    communicator->storeId = static_cast<std::int32_t>(nextHierarchyIndex++);
    communicator->paradigmNumber = sequence;
    communicator->group = commGroup;
    communicator->name = stringText(name);
    if (communicator->name.empty())
        communicator->name
            = formatNameTemplate(paradigmNamingRow(static_cast<std::uint8_t>(paradigmComm.paradigm)).commNameTemplate,
                paradigmComm.name, std::to_string(sequence));
    linkCommunicator(*communicator, self, parent, paradigmComm, "Parent");
    m_communicators[self] = communicator.get();
    m_communicatorRecords.push_back(std::move(communicator));
    return OTF2_CALLBACK_SUCCESS;
}

OTF2_CallbackCode Otf2Data::HandleInterCommDefinition(std::uint32_t self, std::uint32_t name, std::uint32_t groupA,
    std::uint32_t groupB, std::uint32_t commonCommunicator)
{
    auto foundA = m_commGroups.find(groupA);
    if (foundA == m_commGroups.end()) {
        definitionHead() << "Group A #" << asSigned(groupA) << " "
                         << "undefined for inter-communicator #" << asSigned(self);
        flushDefinitionWarning(UniFmt::PropertyUndefined);
        return OTF2_CALLBACK_SUCCESS;
    }
    auto foundB = m_commGroups.find(groupB);
    if (foundB == m_commGroups.end()) {
        definitionHead() << "Group B #" << asSigned(groupB) << " "
                         << "undefined for inter-communicator #" << asSigned(self);
        flushDefinitionWarning(UniFmt::PropertyUndefined);
        return OTF2_CALLBACK_SUCCESS;
    }
    CommGroupS* commGroupA = foundA->second;
    CommGroupS* commGroupB = foundB->second;
    if (commGroupA->paradigmComm->paradigm != commGroupB->paradigmComm->paradigm) {
        definitionHead() << "Inter-communicator #" << asSigned(self) << " with different paradigms in groups";
        flushDefinitionWarning(UniFmt::PropertyUndefined);
        return OTF2_CALLBACK_SUCCESS;
    }
    ParadigmCommS& paradigmComm = *commGroupA->paradigmComm;
    const std::uint32_t sequence = paradigmComm.communicatorCount++;
    if (m_communicators.count(self)) {
        definitionHead() << "Inter-communicator #" << asSigned(self) << " redefined";
        flushDefinitionWarning(UniFmt::PropertyRedefined);
    }
    auto communicator = std::make_unique<CommunicatorS>();
    communicator->id = self;
    communicator->storeId = static_cast<std::int32_t>(nextHierarchyIndex++);
    communicator->paradigmNumber = sequence;
    communicator->group = commGroupA;
    communicator->remoteGroup = commGroupB;
    communicator->name = stringText(name);
    if (communicator->name.empty())
        communicator->name = formatNameTemplate(
            paradigmNamingRow(static_cast<std::uint8_t>(paradigmComm.paradigm)).interCommNameTemplate,
            paradigmComm.name, std::to_string(sequence));
    linkCommunicator(*communicator, self, commonCommunicator, paradigmComm, "Common");
    m_communicators[self] = communicator.get();
    m_communicatorRecords.push_back(std::move(communicator));
    return OTF2_CALLBACK_SUCCESS;
}

void Otf2Data::defineLocationsGroup(
    std::uint32_t self, std::uint32_t name, std::uint32_t numberOfMembers, const std::uint64_t* members)
{
    HierarchyNodeS entry;
    entry.name = stringText(name);
    entry.memberLocations.reserve(numberOfMembers);
    for (std::uint32_t i = 0; i < numberOfMembers; ++i) {
        const LocationS* location = findLocation(members[i]);
        if (!location) {
            definitionHead() << "Undefined location in group of locations #" << asSigned(self) << ": #"
                             << asSigned(members[i]);
            flushDefinitionWarning(UniFmt::PropertyIgnored);
            return;
        }
        if (location->number < 0) {
            definitionHead() << "Invalid virtual location in group of locations #" << asSigned(self) << ": #"
                             << asSigned(members[i]);
            flushDefinitionWarning(UniFmt::PropertyIgnored);
            return;
        }
        entry.memberLocations.push_back(location->number);
    }
    // A redefinition takes a new index; the old entry goes, and nothing
    // else lists it (these entries are linked to no parent or child).
    const auto index = static_cast<std::int32_t>(nextHierarchyIndex++);
    auto previous = m_groupSystemTreeEntries.find(self);
    if (previous != m_groupSystemTreeEntries.end())
        hierarchyNodes.erase(previous->second);
    hierarchyNodes.emplace(index, std::move(entry));
    m_groupSystemTreeEntries[self] = index;
}

OTF2_CallbackCode Otf2Data::HandleRmaWinDefinition(
    std::uint32_t self, std::uint32_t name, std::uint32_t comm, std::uint32_t flags)
{
    if (m_commSelfCommunicators.count(comm)) {
        m_ignoredRmaWindows.insert(self);
        definitionHead() << "Ignoring RMA Windows on MPI_COMM_SELF and all associated events.";
        flushDefinitionWarning(UniFmt::PropertyIgnored);
        return OTF2_CALLBACK_SUCCESS;
    }
    auto found = m_communicators.find(comm);
    if (found == m_communicators.end()) {
        definitionHead() << "Undefined communicator #" << asSigned(comm);
        flushDefinitionWarning(UniFmt::PropertyUndefined);
        return OTF2_CALLBACK_SUCCESS;
    }
    m_rmaWindowIds.insert(self);
    CommunicatorS& communicator = *found->second;
    ParadigmCommS& paradigmComm = *communicator.group->paradigmComm;
    if (m_rmaWindows.count(self)) {
        definitionHead() << "RMA window #" << asSigned(self) << " redefined";
        flushDefinitionWarning(UniFmt::PropertyRedefined);
    }
    const ParadigmNamingS& naming = paradigmNamingRow(static_cast<std::uint8_t>(paradigmComm.paradigm));
    RmaWindowS window;
    window.communicator = &communicator;
    window.flags = flags;
    window.name = stringText(name);
    if (!naming.rmaOnly) {
        window.storeId = static_cast<std::int32_t>(nextHierarchyIndex++);
        communicator.children.push_back(window.storeId);
        const std::uint32_t number = paradigmComm.windowCount++;
        if (window.name.empty())
            window.name = formatNameTemplate(naming.rmaWinNameTemplate, paradigmComm.name, std::to_string(number));
    } else {
        window.storeId = communicator.storeId;
        if (window.name.empty())
            window.name = formatNameTemplate(
                naming.rmaWinNameTemplate, paradigmComm.name, std::to_string(communicator.paradigmNumber));
        communicator.name = window.name;
    }
    m_rmaWindows.emplace(self, std::move(window));
    return OTF2_CALLBACK_SUCCESS;
}
