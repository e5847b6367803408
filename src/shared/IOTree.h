#pragma once

#include <QString>

#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <unordered_set>
#include <utility>

class ContextData;

// One node of a tree of the trace's file I/O definitions: system nodes,
// files and I/O handles. Two such trees complete a received context: the
// handle tree (handles under their parent handles, with a file level where
// the file changes) and the file tree (handles under their files). A node
// owns its children; the trees are built once and then only read.
class IOTree {
public:
    enum Type : std::int32_t { SystemNode = 0, File = 1, IoHandle = 2, Root = 3 };
    using Same = std::function<bool(const IOTree*, const IOTree*)>;

    // A root: ids {-1}, named "None".
    IOTree();
    IOTree(const IOTree&) = delete;
    IOTree& operator=(const IOTree&) = delete;

    // Fills this fresh root.
    void createHandleTree(const ContextData& context);
    void createFileTree(const ContextData& context);

    // Creates a child standing for id, names it from the context and
    // registers it here and in the ancestors whose type does not exceed its
    // own.
    IOTree* addChild(Type childType, std::int32_t id, const ContextData& context);
    // The node registered here under (type, id), or null.
    IOTree* find(Type nodeType, std::int32_t id) const;
    std::int32_t firstId() const { return ids.empty() ? -1 : *ids.cbegin(); }

    // Placements of the handle tree: the node standing for id below this
    // one, made with any missing ancestors.
    IOTree* getOrCreateSystemNode(std::int32_t id, const ContextData& context);
    IOTree* getOrCreateFile(std::int32_t id, const ContextData& context);
    IOTree* getOrCreateHandle(std::int32_t id, const ContextData& context);
    // The placement of a handle in the file tree this node belongs to.
    IOTree* getOrCreateFileTreeHandle(std::int32_t id, const ContextData& context);

    // Joins neighbouring children (after ordering them) that same pairs:
    // the first keeps both id sets and all children. Empties the index.
    void merge(const Same& same, bool recursive);
    // Orders the children by type, then by the natural order of their names.
    void sortChildren(bool recursive);

    std::unordered_set<std::int32_t> ids;
    Type type = Root;
    std::deque<std::unique_ptr<IOTree>> children;
    IOTree* parent = nullptr;
    // The I/O paradigm of a handle node; -1 for the other nodes, whose
    // records in this client's context carry none.
    std::int32_t paradigm = -1;
    QString name;
    std::map<std::pair<std::int32_t, std::int32_t>, IOTree*> index;

private:
    IOTree* root();
    bool hasSystemNodeAncestor(std::int32_t id) const;
    template <typename Visit> void forEachNode(Visit visit);
};

// Whether two nodes stand for the same things: equal type and id sets.
bool sameIoTreeNode(const IOTree* a, const IOTree* b);
