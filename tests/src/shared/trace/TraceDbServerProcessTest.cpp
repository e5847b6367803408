// The undoable changes of a trace on the stand-alone server over loopback.

#include "TraceDbUndoTable.h"

#include "../ContextFixture.h"
#include "../ServerProcessUp.h"

#include "support/TempDir.h"

#include <gtest/gtest.h>

namespace {

using namespace contexttest;
using namespace sessiontest;
using namespace tracetest;
namespace fs = std::filesystem;

TEST(TraceDbServerProcessTest, EveryUndoableChangeUndoesAndRedoesOverTcp)
{
    testsupport::TempDir dir;
    const fs::path archive = writeContextArchive(dir.path());
    ServerProcessUp server(dir.path());
    ASSERT_NE(server.port, 0) << server.server.errors();
    runUndoTable(server.configuration(), archive);
}

} // namespace
