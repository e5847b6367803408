#pragma once

#include <algorithm>
#include <memory>
#include <utility>
#include <vector>

// One node of a tree that readers share: always held by std::shared_ptr
// (create() is the only way to make one); a node owns its children and
// knows its parent weakly, so releasing the root releases the whole tree.
template <typename Data> class TreeNode : public std::enable_shared_from_this<TreeNode<Data>> {
    struct Token {
        explicit Token() = default;
    };

public:
    using Pointer = std::shared_ptr<TreeNode>;

    TreeNode(Token, Data value)
        : data(std::move(value))
    {
    }

    static Pointer create(Data value) { return std::make_shared<TreeNode>(Token {}, std::move(value)); }

    // Throws std::bad_weak_ptr (before appending) when no shared pointer
    // owns this node.
    void addChild(Pointer child)
    {
        child->parent = this->shared_from_this();
        children.push_back(std::move(child));
    }
    void addChild(Data value) { addChild(create(std::move(value))); }

    // Unstable: children that compare equal keep no defined order. The
    // recursive form visits the nodes from a list of its own, so a deep tree
    // cannot exhaust the stack.
    template <typename Less> void sortChildren(bool recursive, const Less& less)
    {
        std::sort(children.begin(), children.end(), [&](const Pointer& a, const Pointer& b) { return less(*a, *b); });
        if (!recursive)
            return;
        std::vector<TreeNode*> pending;
        for (const Pointer& child : children)
            pending.push_back(child.get());
        while (!pending.empty()) {
            TreeNode* node = pending.back();
            pending.pop_back();
            node->sortChildren(false, less);
            for (const Pointer& child : node->children)
                pending.push_back(child.get());
        }
    }

    std::vector<Pointer> children;
    std::weak_ptr<TreeNode> parent;
    Data data;
};
