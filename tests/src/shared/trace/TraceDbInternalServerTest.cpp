// The undoable changes of a trace on the internal server, 1 and 4 workers.

#include "TraceDbUndoTable.h"

#include "../ContextFixture.h"
#include "../InternalServerUp.h"

#include "support/TempDir.h"

#include <gtest/gtest.h>

namespace {

using namespace contexttest;
using namespace sessiontest;
using namespace tracetest;
namespace fs = std::filesystem;

class TraceDbInternalServerTest : public ::testing::TestWithParam<std::uint32_t> { };

TEST_P(TraceDbInternalServerTest, EveryUndoableChangeUndoesAndRedoes)
{
    testsupport::TempDir dir;
    const fs::path archive = writeContextArchive(dir.path());
    InternalServerUp server(GetParam());
    ASSERT_TRUE(server.up);
    runUndoTable(InternalServerUp::configuration(), archive);
}

INSTANTIATE_TEST_SUITE_P(Workers, TraceDbInternalServerTest, ::testing::Values(1u, 4u));

} // namespace
