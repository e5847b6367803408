#include "shared/LocationTree.h"

#include "query/context/ContextData.h"
#include "shared/CycleGuard.h"

#include <QCollator>
#include <QDebug>
#include <QLocale>
#include <QRegularExpression>

#include <utility>
#include <vector>

namespace {

QCollator numericCollator()
{
    QCollator collator { QLocale() };
    collator.setNumericMode(true);
    return collator;
}

void sortTree(LocationNode& root, const ContextData& context)
{
    const QCollator collator = numericCollator();
    root.sortChildren(true, LocationNameLess(collator, context));
}

LocationData processNode(const ContextData& context, std::int32_t process)
{
    return { process, LocationData::processType(context, process), {} };
}

// Adds the group nodes of the hierarchy below group under parent, each with
// its child groups; members(node, group) adds what a group holds besides
// them. Every group once, so looping sub-group links end.
template <typename Members>
void addGroups(LocationNode& parent, std::int32_t group, const ContextData& context, const Members& members)
{
    CycleGuard guard(QStringLiteral("process group"));
    const auto addGroup = [&](LocationNode& under, std::int32_t id) -> LocationNode* {
        if (!context.locationGroups.contains(id)) {
            qDebug() << "Ignoring unknown process group ID" << id;
            return nullptr;
        }
        if (!guard.enter(id))
            return nullptr;
        under.addChild(LocationData { id, LocationData::groupType(context, id), {} });
        return under.children.back().get();
    };
    std::vector<std::pair<LocationNode*, std::int32_t>> pending;
    if (LocationNode* top = addGroup(parent, group))
        pending.emplace_back(top, group);
    while (!pending.empty()) {
        const auto [node, id] = pending.back();
        pending.pop_back();
        const ContextData::LocationGroup& entry = *context.locationGroups.constFind(id);
        for (const std::int32_t sub : entry.subGroups) {
            if (LocationNode* child = addGroup(*node, sub))
                pending.emplace_back(child, sub);
        }
        members(*node, entry);
    }
}

} // namespace

LocationNameLess::LocationNameLess(const QCollator& collator, const ContextData& context)
    : m_collator(collator)
    , m_context(context)
{
}

bool LocationNameLess::operator()(const LocationNode& a, const LocationNode& b) const
{
    return m_collator.compare(a.data.name(m_context), b.data.name(m_context)) < 0;
}

LocationNodePointer createSoftwareTree(const ContextData& context)
{
    // The processes at the top of the process hierarchy; those a group
    // lists are placed there instead.
    QList<std::int32_t> unplaced = context.rootProcess.children;
    LocationNodePointer root = LocationNode::create({ 0, LocationData::Root, {} });
    if (context.locationGroups.contains(context.systemTreeRoot)) {
        addGroups(
            *root, context.systemTreeRoot, context, [&](LocationNode& node, const ContextData::LocationGroup& group) {
                for (const std::int32_t member : group.members) {
                    node.addChild(processNode(context, member));
                    unplaced.removeAll(member);
                }
            });
    }

    for (const std::int32_t first : std::as_const(unplaced)) {
        // A process and, as its siblings, the processes below it.
        CycleGuard guard(QStringLiteral("process"));
        std::vector<std::int32_t> pending { first };
        while (!pending.empty()) {
            const std::int32_t id = pending.back();
            pending.pop_back();
            const auto found = context.processes.constFind(id);
            if (found == context.processes.cend()) {
                qDebug() << "Ignoring unknown process ID" << id;
                continue;
            }
            if (!guard.enter(id))
                continue;
            root->addChild(processNode(context, id));
            pending.insert(pending.end(), found->children.crbegin(), found->children.crend());
        }
    }

    sortTree(*root, context);
    return root;
}

LocationNodePointer createHardwareTree(const ContextData& context)
{
    if (!context.locationGroups.contains(context.systemTreeRoot))
        return {};
    static const QRegularExpression cudaStream(QStringLiteral("CUDA\\[([0-9]+):([0-9]+)\\]"));
    LocationNodePointer root = LocationNode::create({ 0, LocationData::Root, {} });
    addGroups(*root, context.systemTreeRoot, context, [&](LocationNode& node, const ContextData::LocationGroup& group) {
        for (const std::int32_t member : group.members) {
            const auto process = context.processes.constFind(member);
            if (process == context.processes.cend()) {
                qDebug() << "Ignoring unknown process ID" << member;
                continue;
            }
            const QRegularExpressionMatch match
                = context.hasTraceFeatureFour ? QRegularExpressionMatch() : cudaStream.match(process->name);
            if (!match.hasMatch()) {
                placeAlongPath(node, member, {}, context);
                continue;
            }
            // A device spans the shared-memory domain its stream's group
            // lies in.
            LocationNode* attach = &node;
            for (LocationNodePointer up = attach->parent.lock();
                 up && up->data.type == LocationData::ProcessGroupOfKindOne
                 && context.isSharedMemoryDomain(context.locationGroups.value(up->data.id).attributes);
                 up = up->parent.lock())
                attach = up.get();
            placeAlongPath(*attach, member,
                { QStringLiteral("Device ") + match.captured(1), QStringLiteral("Stream ") + match.captured(2) },
                context);
        }
    });
    sortTree(*root, context);
    return root;
}

void placeAlongPath(LocationNode& parent, std::int32_t process, const QStringList& path, const ContextData& context)
{
    LocationNode* node = &parent;
    for (const QString& element : path) {
        const auto found = std::find_if(node->children.cbegin(), node->children.cend(),
            [&](const auto& child) { return child->data.type == LocationData::Named && child->data.label == element; });
        if (found != node->children.cend()) {
            node = found->get();
        } else {
            node->addChild(LocationData { -1, LocationData::Named, element });
            node = node->children.back().get();
        }
    }
    node->addChild(processNode(context, process));
}
