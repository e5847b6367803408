#include "shared/IOTree.h"

#include "query/context/ContextData.h"
#include "shared/CycleGuard.h"

#include "utils/NaturalSortKey.h"

#include <QCoreApplication>

#include <algorithm>
#include <vector>

namespace {

QString translated(const char* text)
{
    return QCoreApplication::translate("IOTree", text);
}

QString nameOf(IOTree::Type type, std::int32_t id, const ContextData& context)
{
    switch (type) {
    case IOTree::SystemNode: {
        const auto found = context.locationGroups.constFind(id);
        return found != context.locationGroups.cend() ? found->name : translated("Unknown System Node");
    }
    case IOTree::File: {
        const auto found = context.ioFiles.constFind(id);
        return found != context.ioFiles.cend() ? found->path : translated("Unknown File");
    }
    case IOTree::IoHandle: {
        const auto found = context.ioHandles.constFind(id);
        if (found == context.ioHandles.cend())
            return translated("Unknown I/O Handle");
        if (!found->name.isEmpty())
            return found->name;
        const auto paradigm = context.ioParadigms.constFind(found->paradigm);
        return paradigm != context.ioParadigms.cend() ? paradigm->name : found->name;
    }
    default:
        return {};
    }
}

// Sorted, so that a tree does not depend on the hash's order.
QList<std::int32_t> handleIds(const ContextData& context)
{
    QList<std::int32_t> ids = context.ioHandles.keys();
    std::sort(ids.begin(), ids.end());
    return ids;
}

// The handles from id up its chain of parents that lookIn does not hold,
// the top one last, and the node of the first parent that it holds. Without
// one (the chain ends, or loops back), the top one counts as having no parent.
struct MissingHandles {
    std::vector<std::int32_t> ids;
    IOTree* anchor = nullptr;
};

MissingHandles missingHandles(const IOTree& lookIn, std::int32_t id, const ContextData& context)
{
    CycleGuard guard(QStringLiteral("I/O handle"));
    MissingHandles missing;
    for (std::int32_t handle = id; handle != -1 && guard.enter(handle);
         handle = context.ioHandles.value(handle).parent) {
        if (handle != id) {
            missing.anchor = lookIn.find(IOTree::IoHandle, handle);
            if (missing.anchor)
                break;
        }
        missing.ids.push_back(handle);
    }
    return missing;
}

} // namespace

IOTree::IOTree()
    : ids { -1 }
    , name(translated("None"))
{
}

IOTree* IOTree::root()
{
    IOTree* node = this;
    while (node->parent)
        node = node->parent;
    return node;
}

template <typename Visit> void IOTree::forEachNode(Visit visit)
{
    // A list of its own instead of recursion: handle chains may be long.
    std::vector<IOTree*> pending { this };
    while (!pending.empty()) {
        IOTree* node = pending.back();
        pending.pop_back();
        visit(*node);
        for (const std::unique_ptr<IOTree>& child : node->children)
            pending.push_back(child.get());
    }
}

IOTree* IOTree::addChild(Type childType, std::int32_t id, const ContextData& context)
{
    auto child = std::make_unique<IOTree>();
    child->ids = { id };
    child->type = childType;
    child->parent = this;
    child->paradigm = childType == IoHandle ? context.ioHandles.value(id).paradigm : -1;
    child->name = nameOf(childType, id, context);
    IOTree* node = child.get();
    children.push_back(std::move(child));
    const auto key = std::make_pair(static_cast<std::int32_t>(childType), id);
    for (IOTree* current = this; current; current = current->parent) {
        current->index.try_emplace(key, node);
        if (current->type > childType)
            break;
    }
    return node;
}

IOTree* IOTree::find(Type nodeType, std::int32_t id) const
{
    const auto found = index.find({ nodeType, id });
    return found != index.cend() ? found->second : nullptr;
}

bool IOTree::hasSystemNodeAncestor(std::int32_t id) const
{
    for (const IOTree* up = parent; up; up = up->parent)
        if (up->type == SystemNode && up->firstId() == id)
            return true;
    return false;
}

IOTree* IOTree::getOrCreateSystemNode(std::int32_t id, const ContextData& context)
{
    if (IOTree* found = find(SystemNode, id))
        return found;
    if (type == IoHandle && hasSystemNodeAncestor(id))
        return this;
    // The missing groups from id up to the first one at hand, then made
    // from the top down.
    CycleGuard guard(QStringLiteral("process group"));
    std::vector<std::int32_t> missing;
    IOTree* anchor = this;
    for (std::int32_t group = id; group != -1 && guard.enter(group);
         group = context.parentGroupOf(context.systemTreeRoot, group)) {
        if (group != id) {
            if (IOTree* found = find(SystemNode, group)) {
                anchor = found;
                break;
            }
            if (type == IoHandle && hasSystemNodeAncestor(group))
                break;
        }
        missing.push_back(group);
    }
    IOTree* node = anchor;
    for (auto it = missing.crbegin(); it != missing.crend(); ++it)
        node = node->addChild(SystemNode, *it, context);
    return node;
}

IOTree* IOTree::getOrCreateFile(std::int32_t id, const ContextData& context)
{
    if (IOTree* found = find(File, id))
        return found;
    const std::int32_t systemNode = context.ioFiles.value(id).systemTreeNode;
    if (systemNode != -1 && (type == Root || type == IoHandle))
        return getOrCreateSystemNode(systemNode, context)->addChild(File, id, context);
    return addChild(File, id, context);
}

IOTree* IOTree::getOrCreateHandle(std::int32_t id, const ContextData& context)
{
    if (IOTree* found = find(IoHandle, id))
        return found;
    const auto [missing, anchor] = missingHandles(*this, id, context);
    IOTree* parentNode = anchor;
    for (auto it = missing.crbegin(); it != missing.crend(); ++it) {
        const std::int32_t file = context.ioHandles.value(*it).file;
        IOTree* under = this;
        if (parentNode) {
            const std::int32_t parentFile = context.ioHandles.value(parentNode->firstId()).file;
            under = file != -1 && file != parentFile ? parentNode->getOrCreateFile(file, context) : parentNode;
        } else if (file != -1) {
            under = getOrCreateFile(file, context);
        }
        parentNode = under->addChild(IoHandle, *it, context);
    }
    return parentNode;
}

IOTree* IOTree::getOrCreateFileTreeHandle(std::int32_t id, const ContextData& context)
{
    IOTree* top = root();
    // A handle placed once, even when an earlier one placed it as its parent.
    if (IOTree* found = top->find(IoHandle, id))
        return found;
    const auto [missing, anchor] = missingHandles(*top, id, context);
    IOTree* parentNode = anchor;
    for (auto it = missing.crbegin(); it != missing.crend(); ++it) {
        const std::int32_t file = context.ioHandles.value(*it).file;
        IOTree* under = top;
        if (parentNode && (file == -1 || file == context.ioHandles.value(parentNode->firstId()).file)) {
            under = parentNode;
        } else if (file != -1) {
            under = top->find(File, file);
            if (!under)
                under = top->addChild(File, file, context);
            const std::int32_t systemNode = context.ioFiles.value(file).systemTreeNode;
            if (systemNode != -1) {
                IOTree* node = under->find(SystemNode, systemNode);
                under = node ? node : under->addChild(SystemNode, systemNode, context);
            }
        }
        parentNode = under->addChild(IoHandle, *it, context);
    }
    return parentNode;
}

void IOTree::createHandleTree(const ContextData& context)
{
    for (const std::int32_t id : handleIds(context))
        getOrCreateHandle(id, context);
    sortChildren(true);
}

void IOTree::createFileTree(const ContextData& context)
{
    for (const std::int32_t id : handleIds(context))
        getOrCreateFileTreeHandle(id, context);
    merge([](const IOTree* a, const IOTree* b) { return a->type == File && b->type == File && a->name == b->name; },
        false);
    merge(sameIoTreeNode, true);
}

void IOTree::merge(const Same& same, bool recursive)
{
    const auto mergeChildren = [&same](IOTree& node) {
        node.sortChildren(false);
        std::deque<std::unique_ptr<IOTree>> kept;
        for (std::unique_ptr<IOTree>& child : node.children) {
            if (kept.empty() || !same(kept.back().get(), child.get())) {
                kept.push_back(std::move(child));
                continue;
            }
            IOTree& survivor = *kept.back();
            survivor.ids.insert(child->ids.cbegin(), child->ids.cend());
            for (std::unique_ptr<IOTree>& grandchild : child->children) {
                grandchild->parent = &survivor;
                survivor.children.push_back(std::move(grandchild));
            }
        }
        node.children = std::move(kept);
        node.index.clear();
    };
    if (recursive)
        forEachNode(mergeChildren);
    else
        mergeChildren(*this);
}

void IOTree::sortChildren(bool recursive)
{
    const auto sortOne = [](IOTree& node) {
        std::vector<std::pair<std::int32_t, NaturalSortKey>> keys;
        keys.reserve(node.children.size());
        for (std::size_t i = 0; i < node.children.size(); ++i)
            keys.emplace_back(node.children[i]->type, NaturalSortKey(node.children[i]->name, static_cast<int>(i)));
        std::stable_sort(keys.begin(), keys.end());
        std::deque<std::unique_ptr<IOTree>> sorted;
        for (const auto& [childType, key] : keys)
            sorted.push_back(std::move(node.children[static_cast<std::size_t>(key.position())]));
        node.children = std::move(sorted);
    };
    if (recursive)
        forEachNode(sortOne);
    else
        sortOne(*this);
}

bool sameIoTreeNode(const IOTree* a, const IOTree* b)
{
    return a->type == b->type && a->ids == b->ids;
}
