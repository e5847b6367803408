// The trees a trace session builds when a context arrives, for a written
// archive and the real archives of the test data.

#include "ConnectionTestSupport.h"
#include "ContextFixture.h"
#include "InternalServerUp.h"
#include "TraceSessionTestSupport.h"
#include "TreeText.h"

#include "support/TempDir.h"
#include "support/TestData.h"

#include <gtest/gtest.h>

#include <QLocale>

#include <string>

namespace {

using namespace sessiontest;

struct Trees {
    std::string software;
    std::string hardware;
    std::string ioHandles;
    std::string ioFiles;
};

Trees treesOf(const fs::path& archive)
{
    InternalServerUp server(2);
    EXPECT_TRUE(server.up);
    SessionRun run(InternalServerUp::configuration());
    run.open(archive);
    const ContextData& context = run.session.context();
    Trees trees { treeText(context.softwareTree, context).toStdString(),
        treeText(context.hardwareTree, context).toStdString(), "(none)", "(none)" };
    if (context.ioHandleTree)
        trees.ioHandles = "None [3] -1\n" + treeText(*context.ioHandleTree).toStdString();
    if (context.ioFileTree)
        trees.ioFiles = "None [3] -1\n" + treeText(*context.ioFileTree).toStdString();
    run.closeAndShutDown();
    return trees;
}

class ContextTreesTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        coreApplication();
        QLocale::setDefault(QLocale(QStringLiteral("en_US")));
    }
    void TearDown() override { QLocale::setDefault(QLocale::c()); }
};

// Eleven ranks on one node: "rank 10" comes last. The archive defines no
// file I/O, so both I/O trees are a bare root.
TEST_F(ContextTreesTest, WrittenArchiveOrdersRanksByNumber)
{
    testsupport::TempDir dir;
    const Trees trees = treesOf(contexttest::writeContextArchive(dir.path()));
    std::string expected = "node node [3]\n";
    for (int rank = 0; rank <= 10; ++rank)
        expected += "  rank " + std::to_string(rank) + " [2]\n    Master thread:" + std::to_string(rank) + " [0]\n";
    EXPECT_EQ(trees.software, expected);
    EXPECT_EQ(trees.hardware, expected);
    EXPECT_EQ(trees.ioHandles, "None [3] -1\n");
    EXPECT_EQ(trees.ioFiles, "None [3] -1\n");
}

// Expected, from the archives' definitions: the machine "Linux" holds the
// shared-memory node "quartz10" with the two ranks, each with its one thread
// (whose equal names the context tells apart); no CUDA streams, so both
// location trees agree. They define an I/O paradigm but no file or handle.
TEST_F(ContextTreesTest, RealArchivesGiveTheirSystemTrees)
{
    const std::string expected = "machine Linux [3]\n"
                                 "  node quartz10 [3]\n"
                                 "    MPI Rank 0 [2]\n"
                                 "      Master thread:0 [0]\n"
                                 "    MPI Rank 1 [2]\n"
                                 "      Master thread:1 [0]\n";
    for (const char* name : { "ping-pong-otf2", "ping-pong-otf2-papi" }) {
        SCOPED_TRACE(name);
        const fs::path archive = testsupport::realOtf2Archive(name);
        if (archive.empty())
            return;
        const Trees trees = treesOf(archive);
        EXPECT_EQ(trees.software, expected);
        EXPECT_EQ(trees.hardware, expected);
        EXPECT_EQ(trees.ioHandles, "None [3] -1\n");
        EXPECT_EQ(trees.ioFiles, "None [3] -1\n");
    }
}

} // namespace
