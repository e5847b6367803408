// The location trees of a context: names, the software tree, the hardware
// tree with its device and stream levels, and placement along a path.

#include "TreeText.h"

#include "support/MessageLog.h"

#include "query/context/ContextData.h"
#include "shared/LocationTree.h"

#include <gtest/gtest.h>

#include <QLocale>
#include <QStringList>

#include <string>
#include <utility>
#include <vector>

namespace {

struct GroupRow {
    std::int32_t id;
    QString name;
    QList<std::int32_t> members;
    QSet<std::int32_t> subGroups;
    bool kindOne = false;
};

// A context with the given processes (id, name) at the top of the process
// hierarchy and the given groups below the root group.
ContextData contextOf(const std::vector<std::pair<std::int32_t, QString>>& processes,
    const std::vector<GroupRow>& groups = {}, std::int32_t rootGroup = -1)
{
    ContextData context;
    for (const auto& [id, name] : processes) {
        context.processes[id].name = name;
        context.rootProcess.children.push_back(id);
    }
    for (const GroupRow& row : groups)
        context.locationGroups.insert(row.id, { row.name, -1, row.members, row.subGroups, {}, row.kindOne });
    context.systemTreeRoot = rootGroup;
    return context;
}

class LocationTreeTest : public ::testing::Test {
protected:
    void SetUp() override { QLocale::setDefault(QLocale(QStringLiteral("en_US"))); }
    void TearDown() override { QLocale::setDefault(QLocale::c()); }
};

TEST_F(LocationTreeTest, NamesByTypeWithTheirDiagnostics)
{
    const ContextData context = contextOf({ { 4, "worker" } }, { { 9, "node a", {}, {} } });
    struct Row {
        LocationData data;
        QString name;
        QStringList log;
    };
    const std::vector<Row> rows {
        { { 4, LocationData::Process, {} }, "worker", {} },
        { { 4, LocationData::ProcessOfKindOne, {} }, "worker", {} },
        { { -1, LocationData::Process, {} }, "No process", {} },
        { { 5, LocationData::Process, {} }, "Unknown", { "Invalid process ID 5 encountered!" } },
        { { 9, LocationData::ProcessGroup, {} }, "node a", {} },
        { { 9, LocationData::ProcessGroupOfKindOne, {} }, "node a", {} },
        { { -1, LocationData::ProcessGroup, {} }, "No process group", {} },
        { { 3, LocationData::ProcessGroupOfKindOne, {} }, "Unknown", { "Invalid process group ID 3 encountered!" } },
        { { -1, LocationData::Named, "socket 0" }, "socket 0", {} },
        { { 0, LocationData::Root, {} }, "Invisible root", {} },
        { { 4, 7, {} }, "Unknown", {} },
        { { 4, -1, {} }, "Unknown", {} },
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.data.type);
        testsupport::MessageLog log;
        EXPECT_EQ(row.data.name(context), row.name);
        EXPECT_EQ(log.lines(), row.log);
    }
}

TEST_F(LocationTreeTest, SoftwareTreeShapes)
{
    struct Row {
        const char* what;
        ContextData context;
        QString tree;
        QStringList log;
    };
    ContextData withSubProcesses = contextOf({ { 1, "main" }, { 8, "rank 8" } });
    withSubProcesses.processes[1].children = { 2, 3 };
    withSubProcesses.processes[2].name = "thread 2";
    withSubProcesses.processes[3].name = "thread 10";
    withSubProcesses.processes[3].type = 1;
    ContextData twice = contextOf({ { 1, "p1" } });
    twice.rootProcess.children = { 1, 1, 6 };
    const std::vector<Row> rows {
        { "processes only, ordered by name", contextOf({ { 3, "p3" }, { 1, "p1" }, { 2, "p2" } }),
            "p1 [0]\np2 [0]\np3 [0]\n", {} },
        { "digit runs by value", contextOf({ { 1, "rank 10" }, { 2, "rank 2" }, { 3, "rank 1" } }),
            "rank 1 [0]\nrank 2 [0]\nrank 10 [0]\n", {} },
        { "a process a group lists is placed there only",
            contextOf({ { 1, "a" }, { 2, "b" } }, { { 10, "node", { 2 }, {}, true } }, 10),
            "a [0]\nnode [3]\n  b [0]\n", {} },
        { "groups nest and order their children",
            contextOf({ { 1, "t1" }, { 2, "t2" }, { 3, "t3" } },
                { { 10, "machine", {}, { 12, 11 } }, { 11, "rank 10", { 1 }, {} }, { 12, "rank 9", { 3, 2 }, {} } },
                10),
            "machine [2]\n  rank 9 [2]\n    t2 [0]\n    t3 [0]\n  rank 10 [2]\n    t1 [0]\n", {} },
        { "a group lists a process the context lacks", contextOf({}, { { 10, "node", { 5 }, {} } }, 10),
            "node [2]\n  Unknown [0]\n", { "Invalid process ID 5 encountered!" } },
        { "an unknown child group is skipped", contextOf({}, { { 10, "node", {}, { 11 } } }, 10), "node [2]\n",
            { "Ignoring unknown process group ID 11" } },
        { "a root group the context lacks", contextOf({ { 1, "p1" } }, { { 10, "node", { 1 }, {} } }, 3), "p1 [0]\n",
            {} },
        { "processes below a process become its siblings", withSubProcesses,
            "main [0]\nrank 8 [0]\nthread 2 [0]\nthread 10 [1]\n", {} },
        { "a process listed twice, and one the context lacks", twice, "p1 [0]\np1 [0]\n",
            { "Ignoring unknown process ID 6" } },
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        QString tree;
        QStringList log;
        {
            testsupport::MessageLog messages;
            const LocationNodePointer root = createSoftwareTree(row.context);
            ASSERT_TRUE(root);
            EXPECT_EQ(root->data.type, LocationData::Root);
            EXPECT_EQ(root->data.id, 0);
            tree = treeText(root, row.context);
            log = messages.lines();
        }
        EXPECT_EQ(tree, row.tree);
        EXPECT_EQ(log, row.log);
    }
}

// Group links that loop, and process links that loop: each walk ends and
// reports the loop once.
TEST_F(LocationTreeTest, CyclesEndWithOneDiagnostic)
{
    ContextData groups = contextOf({ { 1, "p1" } },
        { { 10, "top", {}, { 11 } }, { 11, "middle", { 1 }, { 12 } }, { 12, "bottom", {}, { 10, 11 } } }, 10);
    for (const auto build : { &createSoftwareTree, &createHardwareTree }) {
        testsupport::MessageLog log({ QtWarningMsg });
        const LocationNodePointer root = build(groups);
        EXPECT_EQ(treeText(root, groups), "top [2]\n  middle [2]\n    bottom [2]\n    p1 [0]\n");
        ASSERT_EQ(log.lines().size(), 1);
        EXPECT_TRUE(log.lines().front().contains("process group hierarchy")) << log.lines().front().toStdString();
    }

    ContextData processes = contextOf({ { 1, "p1" } });
    processes.processes[1].children = { 2 };
    processes.processes[2] = { "p2", 0, 1, false, { 1, 2 }, {}, {} };
    testsupport::MessageLog log({ QtWarningMsg });
    EXPECT_EQ(treeText(createSoftwareTree(processes), processes), "p1 [0]\np2 [0]\n");
    ASSERT_EQ(log.lines().size(), 1);
    EXPECT_TRUE(log.lines().front().contains("process hierarchy")) << log.lines().front().toStdString();
}

TEST_F(LocationTreeTest, PlacementAlongPathsSharesNamedNodes)
{
    const ContextData context = contextOf({ { 1, "p1" }, { 2, "p2" }, { 3, "p3" } });
    const LocationNodePointer root = LocationNode::create({ 0, LocationData::Root, {} });
    placeAlongPath(*root, 1, { "node1", "socket0" }, context);
    placeAlongPath(*root, 2, { "node1", "socket1" }, context);
    placeAlongPath(*root, 3, {}, context);
    EXPECT_EQ(treeText(root, context), "node1 [4]\n  socket0 [4]\n    p1 [0]\n  socket1 [4]\n    p2 [0]\np3 [0]\n");
    EXPECT_EQ(root->children.front()->data.id, -1);
    EXPECT_EQ(root->children.front()->children.back()->parent.lock(), root->children.front());
}

TEST_F(LocationTreeTest, ReleasingTheRootReleasesTheTree)
{
    const ContextData context = contextOf({}, { { 10, "node", { 1 }, {} } }, 10);
    LocationNodePointer root = createSoftwareTree(context);
    const std::weak_ptr<LocationNode> leaf = root->children.front()->children.front();
    ASSERT_FALSE(leaf.expired());
    root.reset();
    EXPECT_TRUE(leaf.expired());
}

TEST_F(LocationTreeTest, HardwareTreeShapes)
{
    struct Row {
        const char* what;
        ContextData context;
        QString tree;
        QStringList log;
    };
    const auto streams = [](bool suppress) {
        ContextData context
            = contextOf({ { 1, "CUDA[0:1]" }, { 2, "CUDA[0:2]" }, { 3, "x CUDA[3:7] y" }, { 4, "host" } },
                { { 10, "node", { 1, 2, 3, 4 }, {} } }, 10);
        context.hasTraceFeatureFour = suppress;
        return context;
    };
    // A stream's device belongs to the shared-memory node above its group.
    ContextData shared = contextOf({ { 1, "CUDA[1:4]" }, { 2, "thread" } },
        { { 10, "node", {}, { 11 }, true }, { 11, "process", { 1, 2 }, {}, true } }, 10);
    shared.attributes.insert(0, { 7, 0, "System tree domain", {} });
    shared.attributeStrings.insert(5, "shared memory");
    shared.locationGroups[10].attributes = { { 0, 5.0 } };
    const std::vector<Row> rows {
        { "streams under their devices", streams(false),
            "node [2]\n  Device 0 [4]\n    Stream 1 [4]\n      CUDA[0:1] [0]\n    Stream 2 [4]\n      CUDA[0:2] [0]\n"
            "  Device 3 [4]\n    Stream 7 [4]\n      x CUDA[3:7] y [0]\n  host [0]\n",
            {} },
        { "levels suppressed", streams(true),
            "node [2]\n  CUDA[0:1] [0]\n  CUDA[0:2] [0]\n  host [0]\n  x CUDA[3:7] y [0]\n", {} },
        { "devices at the shared-memory node", shared,
            "node [3]\n  Device 1 [4]\n    Stream 4 [4]\n      CUDA[1:4] [0]\n  process [3]\n    thread [0]\n", {} },
        { "processes outside the groups and unknown members are left out",
            contextOf({ { 1, "p1" }, { 2, "p2" } }, { { 10, "node", { 2, 8 }, {} } }, 10), "node [2]\n  p2 [0]\n",
            { "Ignoring unknown process ID 8" } },
        { "no root group", contextOf({ { 1, "p1" } }, { { 10, "node", { 1 }, {} } }), "(none)", {} },
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        QString tree;
        QStringList log;
        {
            testsupport::MessageLog messages;
            tree = treeText(createHardwareTree(row.context), row.context);
            log = messages.lines();
        }
        EXPECT_EQ(tree, row.tree);
        EXPECT_EQ(log, row.log);
    }
}

} // namespace
