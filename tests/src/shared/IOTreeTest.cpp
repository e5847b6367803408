// The I/O trees: naming and registering nodes, the handle tree, the file
// tree with its merges, and handle and group links that loop.

#include "TreeText.h"

#include "support/MessageLog.h"

#include "query/context/ContextData.h"
#include "shared/IOTree.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

// Two levels of system nodes (machine, node a), files a.txt on node a
// (twice, as ids 1 and 3) and b.txt on none, and handles: 1 on file 1,
// 2 its duplicate on the same file, 3 below 1 on another file, 4 with no
// file, 5 below a handle the context lacks, 6 on file 3.
ContextData ioContext()
{
    ContextData context;
    context.locationGroups.insert(10, { "machine", -1, {}, { 11 }, {}, true });
    context.locationGroups.insert(11, { "node a", -1, {}, {}, {}, true });
    context.systemTreeRoot = 10;
    context.ioParadigms.insert(0, { "POSIX", {} });
    context.ioFiles.insert(1, { "/data/a.txt", ContextData::IOFile::RegularFile, 11, {} });
    context.ioFiles.insert(2, { "/data/b.txt", ContextData::IOFile::RegularFile, -1, {} });
    context.ioFiles.insert(3, { "/data/a.txt", ContextData::IOFile::RegularFile, 11, {} });
    context.ioHandles.insert(1, { 0, 1, "fd 1", -1, -1, {} });
    context.ioHandles.insert(2, { 0, 1, "dup", 1, -1, {} });
    context.ioHandles.insert(3, { 0, 2, "other", 1, -1, {} });
    context.ioHandles.insert(4, { 0, -1, "stdin", -1, -1, {} });
    context.ioHandles.insert(5, { 0, 2, "orphan", 7, -1, {} });
    context.ioHandles.insert(6, { 0, 3, "again", -1, -1, {} });
    return context;
}

TEST(IOTreeTest, RootAndChildNamesAndParadigms)
{
    const IOTree root;
    EXPECT_EQ(root.name, "None");
    EXPECT_EQ(root.type, IOTree::Root);
    EXPECT_EQ(root.paradigm, -1);
    EXPECT_EQ(root.ids, std::unordered_set<std::int32_t> { -1 });
    EXPECT_EQ(root.parent, nullptr);

    ContextData context = ioContext();
    context.ioHandles.insert(8, { 0, -1, "", -1, -1, {} });
    context.ioHandles.insert(9, { 5, -1, "", -1, -1, {} });
    struct Row {
        IOTree::Type type;
        std::int32_t id;
        QString name;
        std::int32_t paradigm;
    };
    const std::vector<Row> rows {
        { IOTree::SystemNode, 11, "node a", -1 },
        { IOTree::SystemNode, 99, "Unknown System Node", -1 },
        { IOTree::File, 2, "/data/b.txt", -1 },
        { IOTree::File, 99, "Unknown File", -1 },
        { IOTree::IoHandle, 4, "stdin", 0 },
        { IOTree::IoHandle, 8, "POSIX", 0 }, // unnamed: after its paradigm
        { IOTree::IoHandle, 9, "", 5 }, // unnamed, and the paradigm unknown
        { IOTree::IoHandle, 99, "Unknown I/O Handle", -1 },
        { IOTree::Root, 1, "", -1 },
    };
    IOTree parent;
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name.toStdString());
        IOTree* child = parent.addChild(row.type, row.id, context);
        EXPECT_EQ(child->name, row.name);
        EXPECT_EQ(child->paradigm, row.paradigm);
        EXPECT_EQ(child->ids, std::unordered_set<std::int32_t> { row.id });
        EXPECT_EQ(child->parent, &parent);
        EXPECT_EQ(parent.children.back().get(), child);
        EXPECT_EQ(parent.find(row.type, row.id), child);
    }
}

// A node is registered in its parent and further up only through
// ancestors whose type does not exceed its own; a key keeps its first node.
TEST(IOTreeTest, RegistrationClimbsThroughLowerTypes)
{
    const ContextData context = ioContext();
    IOTree root;
    IOTree* machine = root.addChild(IOTree::SystemNode, 10, context);
    IOTree* node = root.addChild(IOTree::SystemNode, 11, context);
    IOTree* first = machine->addChild(IOTree::File, 1, context);
    IOTree* second = node->addChild(IOTree::File, 1, context);
    EXPECT_EQ(root.find(IOTree::File, 1), first);
    EXPECT_EQ(node->find(IOTree::File, 1), second);
    IOTree* handle = first->addChild(IOTree::IoHandle, 1, context);
    IOTree* file = handle->addChild(IOTree::File, 2, context);
    EXPECT_EQ(root.find(IOTree::IoHandle, 1), handle);
    EXPECT_EQ(handle->find(IOTree::File, 2), file);
    EXPECT_EQ(root.find(IOTree::File, 2), nullptr);
    EXPECT_EQ(first->find(IOTree::File, 2), nullptr);
}

TEST(IOTreeTest, HandleTreeNestsHandlesWithFileLevels)
{
    const ContextData context = ioContext();
    IOTree root;
    root.createHandleTree(context);
    EXPECT_EQ(treeText(root),
        "machine [0] 10\n"
        "  node a [0] 11\n"
        "    /data/a.txt [1] 1\n"
        "      fd 1 [2] 1\n"
        "        /data/b.txt [1] 2\n"
        "          other [2] 3\n"
        "        dup [2] 2\n"
        "    /data/a.txt [1] 3\n"
        "      again [2] 6\n"
        "Unknown I/O Handle [2] 7\n"
        "  /data/b.txt [1] 2\n"
        "    orphan [2] 5\n"
        "stdin [2] 4\n");
    // Asking again finds the nodes made.
    IOTree* handle = root.getOrCreateHandle(3, context);
    EXPECT_EQ(handle->name, "other");
    EXPECT_EQ(handle->parent->parent->name, "fd 1");
}

TEST(IOTreeTest, FileTreeGroupsHandlesUnderMergedFiles)
{
    const ContextData context = ioContext();
    IOTree root;
    root.createFileTree(context);
    EXPECT_EQ(treeText(root),
        "/data/a.txt [1] 1,3\n"
        "  node a [0] 11\n"
        "    again [2] 6\n"
        "    fd 1 [2] 1\n"
        "      dup [2] 2\n"
        "/data/b.txt [1] 2\n"
        "  orphan [2] 5\n"
        "  other [2] 3\n"
        "Unknown I/O Handle [2] 7\n"
        "stdin [2] 4\n");
    EXPECT_TRUE(root.index.empty());
    for (const auto& file : root.children)
        for (const auto& child : file->children)
            EXPECT_EQ(child->parent, file.get());
}

TEST(IOTreeTest, SameNodeNeedsTypeAndIds)
{
    const ContextData context = ioContext();
    IOTree root;
    const IOTree* file = root.addChild(IOTree::File, 1, context);
    const IOTree* sameFile = root.addChild(IOTree::File, 1, context);
    const IOTree* handle = root.addChild(IOTree::IoHandle, 1, context);
    IOTree* merged = root.addChild(IOTree::File, 1, context);
    merged->ids.insert(3);
    EXPECT_TRUE(sameIoTreeNode(file, sameFile));
    EXPECT_FALSE(sameIoTreeNode(file, handle));
    EXPECT_FALSE(sameIoTreeNode(file, merged));
}

// Handle parents and system-node parents that loop: each build ends and
// reports the loop once.
TEST(IOTreeTest, CyclesEndWithOneDiagnostic)
{
    ContextData handles;
    handles.ioHandles.insert(1, { 0, -1, "h1", 2, -1, {} });
    handles.ioHandles.insert(2, { 0, -1, "h2", 1, -1, {} });
    ContextData groups;
    groups.locationGroups.insert(10, { "n10", -1, {}, { 11 }, {}, true });
    groups.locationGroups.insert(11, { "n11", -1, {}, { 10 }, {}, true });
    groups.systemTreeRoot = 10;
    groups.ioFiles.insert(1, { "f", ContextData::IOFile::RegularFile, 10, {} });
    groups.ioHandles.insert(1, { 0, 1, "h", -1, -1, {} });
    struct Row {
        const char* what;
        const ContextData& context;
        bool fileTree;
        QString tree;
        QString hierarchy;
    };
    const std::vector<Row> rows {
        { "handle tree, handles", handles, false, "h2 [2] 2\n  h1 [2] 1\n", "I/O handle" },
        { "file tree, handles", handles, true, "h2 [2] 2\n  h1 [2] 1\n", "I/O handle" },
        { "handle tree, groups", groups, false, "n11 [0] 11\n  n10 [0] 10\n    f [1] 1\n      h [2] 1\n",
            "process group" },
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        testsupport::MessageLog log({ QtWarningMsg });
        IOTree root;
        if (row.fileTree)
            root.createFileTree(row.context);
        else
            root.createHandleTree(row.context);
        EXPECT_EQ(treeText(root), row.tree);
        ASSERT_EQ(log.lines().size(), 1);
        EXPECT_TRUE(log.lines().front().contains(row.hierarchy + " hierarchy")) << log.lines().front().toStdString();
    }
}

} // namespace
