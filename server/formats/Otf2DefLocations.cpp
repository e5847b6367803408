// Location, LocationGroup and SystemTreeNode definitions: the locations
// with their numbers and the hierarchy they belong to.

#include "formats/Otf2Data.h"
#include "formats/Otf2Format.h"

#include <ios>

namespace {

constexpr std::uint8_t locationTypeMetric = OTF2_LOCATION_TYPE_METRIC;
constexpr std::uint8_t groupTypeProcess = 1;
constexpr std::uint8_t groupTypeAccelerator = 2;

} // namespace

std::int32_t Otf2Data::locationGroupHierarchyIndex(std::uint32_t locationGroup) const
{
    const LocationGroupS* group = findLocationGroup(locationGroup);
    return group ? group->hierarchyIndex : -1;
}

const Otf2Data::LocationGroupS* Otf2Data::findLocationGroup(std::uint32_t ref) const
{
    auto found = locationGroups.find(ref);
    return found == locationGroups.end() ? nullptr : &found->second;
}

std::int32_t Otf2Data::ensureSyntheticAttribute(
    const std::string& name, std::int32_t kind, std::int32_t source, const std::string& description)
{
    return ensureSyntheticAttribute(syntheticAttributes, name, kind, source, description);
}

std::int32_t Otf2Data::ensureSyntheticAttribute(std::unordered_map<std::string, std::int32_t>& family,
    const std::string& name, std::int32_t kind, std::int32_t source, const std::string& description)
{
    auto found = family.find(name);
    if (found != family.end())
        return found->second;
    const std::int32_t id = m_nextAttributeId++;
    family.emplace(name, id);
    traceStore().defineAttribute(id, kind, source, name, description);
    return id;
}

OTF2_CallbackCode Otf2Data::HandleLocation(std::uint64_t self, std::uint32_t name, std::uint8_t locationType,
    std::uint64_t numberOfEvents, std::uint32_t locationGroup)
{
    if (locationStates.count(self)) {
        // The first definition stays: its record and number are in use
        // (location list, group members), and a second number could collide
        // with the group ids that follow the locations.
        definitionHead() << "Location #" << hexText(self & 0xFFFFFFFFu) << " redefined";
        flushDefinitionWarning(UniFmt::PropertyRedefined);
        return OTF2_CALLBACK_SUCCESS;
    }
    auto record = std::make_unique<LocationS>();
    record->locationRef = self;
    if (locationType != locationTypeMetric) {
        if (nextLocationNumber >= numberOfLocations && numberOfLocations != 0) {
            // More locations than the anchor file announced: their numbers
            // would run into the group ids.
            definitionHead() << "Location #" << hexText(self & 0xFFFFFFFFu) << " beyond the announced "
                             << numberOfLocations << " locations ignored";
            flushDefinitionWarning(UniFmt::RangeViolated);
            return OTF2_CALLBACK_SUCCESS;
        }
        record->number = static_cast<std::int32_t>(nextLocationNumber++);
    }
    record->numberOfEvents = numberOfEvents;
    record->expectedEvents = numberOfEvents;
    record->nameRef = name;
    record->locationType = locationType;
    record->locationGroupRef = locationGroup;

    if (record->number >= 0 && locationNamesUnique) {
        const std::string& text = stringText(name);
        if (!locationNames.insert(text).second)
            locationNamesUnique = false;
    }

    if (locationGroup == undefinedRef) {
        definitionHead() << "Location without location group";
        flushDefinitionWarning(UniFmt::RangeViolated);
    } else {
        auto group = locationGroups.find(locationGroup);
        if (group == locationGroups.end()) {
            definitionHead() << "Location group #" << static_cast<std::int32_t>(locationGroup) << " undefined";
            flushDefinitionWarning(UniFmt::PropertyUndefined);
            record->locationGroupRef = undefinedRef;
        } else if (record->number >= 0) {
            hierarchyNodes[group->second.hierarchyIndex].memberLocations.push_back(record->number);
            record->ordinal = static_cast<std::int32_t>(group->second.locationTypeCounts[locationType]++);
        }
    }
    if (record->number >= 0)
        locationList.push_back(record.get());
    locationStates.emplace(self, std::move(record));
    return OTF2_CALLBACK_SUCCESS;
}

OTF2_CallbackCode Otf2Data::HandleLocationGroup(std::uint32_t self, std::uint32_t name, std::uint8_t locationGroupType,
    std::uint32_t systemTreeParent, std::uint32_t creatingLocationGroup)
{
    if (majorVersion <= 2 && locationGroupType != groupTypeProcess) {
        definitionHead() << "Location group type " << hexText(locationGroupType) << " unhandled";
        flushDefinitionWarning(UniFmt::PropertyIgnored);
        return OTF2_CALLBACK_SUCCESS;
    }
    if (locationGroups.count(self)) {
        // The earlier group's hierarchy record stays where it is listed; the
        // reference now names the new group.
        definitionHead() << "Location group #" << static_cast<std::int32_t>(self) << " redefined";
        flushDefinitionWarning(UniFmt::PropertyRedefined);
        locationGroups.erase(self);
    }
    const auto index = static_cast<std::int32_t>(nextHierarchyIndex++);
    HierarchyNodeS node;
    node.name = stringText(name);
    if (node.name.empty())
        node.name = (locationGroupType == groupTypeProcess ? "Rank " : "Accelerator ") + std::to_string(self);

    LocationGroupS group;
    group.groupType = locationGroupType;
    group.hierarchyIndex = index;
    bool rankTaken = false;
    if (majorVersion > 2 && creatingLocationGroup != undefinedRef) {
        const LocationGroupS* creator = findLocationGroup(creatingLocationGroup);
        if (!creator) {
            definitionHead() << "Creating location group #" << static_cast<std::int32_t>(creatingLocationGroup)
                             << " unknown";
            flushDefinitionWarning(UniFmt::PropertyUndefined);
        } else {
            group.creatingGroupRef = creatingLocationGroup;
            const std::int32_t attribute = ensureSyntheticAttribute(
                "Creating process", 5, 2, "The creator and controlling process of this accelerator context.");
            node.properties[attribute] = static_cast<double>(creator->hierarchyIndex);
            if (locationGroupType == groupTypeAccelerator) {
                group.rank = creator->rank;
                rankTaken = true;
            }
        }
    }
    if (!rankTaken && locationGroupType == groupTypeProcess)
        group.rank = nextProcessRank++;

    if (systemTreeParent != undefinedRef) {
        auto parent = systemTreeNodes.find(systemTreeParent);
        if (parent == systemTreeNodes.end()) {
            definitionHead() << "System tree parent #" << static_cast<std::int32_t>(systemTreeParent) << " undefined";
            flushDefinitionWarning(UniFmt::PropertyUndefined);
        } else {
            hierarchyNodes[parent->second.hierarchyIndex].children.push_back(index);
            node.parent = parent->second.hierarchyIndex;
        }
    }
    hierarchyNodes.emplace(index, std::move(node));
    locationGroups.emplace(self, std::move(group));
    return OTF2_CALLBACK_SUCCESS;
}

OTF2_CallbackCode Otf2Data::HandleSystemTreeNodeDefinition(
    std::uint32_t self, std::uint32_t name, std::uint32_t className, std::uint32_t parent)
{
    const auto index = static_cast<std::int32_t>(nextHierarchyIndex++);
    HierarchyNodeS entry;
    entry.name = stringText(className) + " " + stringText(name);
    entry.isSystemTreeNode = true;

    auto previous = systemTreeNodes.find(self);
    if (previous != systemTreeNodes.end()) {
        definitionHead() << "System tree node #" << static_cast<std::int32_t>(self) << " redefined";
        flushDefinitionWarning(UniFmt::PropertyRedefined);
        // The new entry takes the old one's place: its children move over and
        // its parent lists the new index, so that no index names a missing
        // entry.
        const std::int32_t oldIndex = previous->second.hierarchyIndex;
        auto old = hierarchyNodes.find(oldIndex);
        if (old != hierarchyNodes.end()) {
            entry.children = std::move(old->second.children);
            for (const std::int32_t child : entry.children) {
                auto childNode = hierarchyNodes.find(child);
                if (childNode != hierarchyNodes.end())
                    childNode->second.parent = index;
            }
            auto oldParent = hierarchyNodes.find(old->second.parent);
            if (oldParent != hierarchyNodes.end())
                std::erase(oldParent->second.children, oldIndex);
            hierarchyNodes.erase(old);
        }
        systemTreeNodes.erase(previous);
    }
    hierarchyNodes.emplace(index, std::move(entry));
    systemTreeNodes.emplace(self, SystemTreeNodeS { index, {} });

    if (parent == undefinedRef) {
        traceStore().setSystemTreeRoot(static_cast<std::uint32_t>(index));
    } else if (parent != self) {
        auto parentNode = systemTreeNodes.find(parent);
        if (parentNode == systemTreeNodes.end()) {
            definitionHead() << "System tree parent #" << static_cast<std::int32_t>(parent) << " undefined";
            flushDefinitionWarning(UniFmt::PropertyUndefined);
        } else {
            const std::int32_t parentIndex = parentNode->second.hierarchyIndex;
            hierarchyNodes[parentIndex].children.push_back(index);
            hierarchyNodes[index].parent = parentIndex;
        }
    }
    return OTF2_CALLBACK_SUCCESS;
}

OTF2_CallbackCode Otf2Data::HandleSystemTreeNodeDomain(std::uint32_t node, std::uint8_t domain)
{
    auto found = systemTreeNodes.find(node);
    if (found == systemTreeNodes.end()) {
        definitionHead() << "System tree node #" << static_cast<std::int32_t>(node) << " undefined";
        flushDefinitionWarning(UniFmt::PropertyUndefined);
        return OTF2_CALLBACK_SUCCESS;
    }
    static const char* const texts[] = { "machine", "shared memory", "numa", "processor socket", "cache",
        "processor core", "processing unit", "accelerator device", "network interface" };
    std::string text;
    if (domain < std::size(texts)) {
        text = texts[domain];
    } else {
        std::ostringstream unknown;
        unknown << "unknown (" << std::hex << static_cast<unsigned>(domain) << ")";
        text = unknown.str();
    }
    std::string& domains = found->second.domains;
    if (!domains.empty())
        domains += ", ";
    domains += text;
    hierarchyNodes[found->second.hierarchyIndex].domains.insert(domain);
    return OTF2_CALLBACK_SUCCESS;
}
