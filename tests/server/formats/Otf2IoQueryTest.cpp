// The server's I/O summary over the reader's I/O fixture, opened and loaded
// through the server's own open and load requests by 1, 2 and 4 workers.

#include "server/boss/analysis/AnalysisTestSupport.h"
#include "server/boss/service/InternalServerTestSupport.h"
#include "server/formats/Otf2IoFixture.h"
#include "server/formats/Otf2LoadTestSupport.h"

#include "serialization/Command.h"
#include "serialization/IoSummaryMessages.h"
#include "serialization/LoadEventsRequest.h"
#include "serialization/OpenTraceMessages.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <map>
#include <string>

namespace {

using namespace iofixture;

// The server's I/O summary over the fixture, opened and loaded through the
// server's own requests: every worker count answers with the fixture's own
// counts per operation kind and handle.
TEST(Otf2IoQueryTest, IoSummaryAnswersOnTheFixture)
{
    using namespace analysistest;
    otf2loadtest::TempDir dir;
    const std::string anchor = ioArchive().write(dir.path()).string();
    for (const std::uint32_t workers : { 1u, 2u, 4u }) {
        SCOPED_TRACE(workers);
        InternalServer server(workers);
        Client client;
        ASSERT_TRUE(client.connect());
        const UniParListC open
            = ask(client, clientRequest(Ctp::OPEN_TRACE, 1, Ctp::OpenTrace::ClientRequest { anchor }), 120s);
        ASSERT_FALSE(isError(open)) << textAt(open, Ctp::ReplyKey::ErrorMessage);
        Ctp::LoadEvents::ClientRequest everything;
        everything.locationSelection = serialization::fullSet<int>();
        const UniParListC load = ask(client, clientRequest(Ctp::LOAD_EVENTS, 2, everything), 120s);
        ASSERT_FALSE(isError(load)) << textAt(load, Ctp::ReplyKey::ErrorMessage);

        Ctp::IoSummary::ClientRequest summary;
        summary.startTime = 0.0;
        summary.stopTime = 1000.0;
        const auto reply
            = payloadOf<Ctp::IoSummary::ServerReply>(ask(client, clientRequest(Ctp::GET_IO_SUMMARY, 3, summary)));
        std::map<std::int32_t, std::uint64_t> byKind;
        for (const auto& [kind, statistics] : reply.groupedByType.values)
            byKind[kind] = statistics.count;
        const std::map<std::int32_t, std::uint64_t> expectedKinds { { openKind, 8 }, { closeKind, 4 },
            { duplicateKind, 1 }, { seekKind, 4 }, { deleteKind, 5 }, { changeFlagsKind, 1 }, { lockKind, 4 },
            { unlockKind, 4 }, { trylockKind, 1 }, { readKind, 4 }, { writeKind, 4 }, { flushKind, 4 } };
        EXPECT_EQ(byKind, expectedKinds);
        EXPECT_EQ(reply.groupedByType.values.at(writeKind).size.sum, 400.0);
        EXPECT_EQ(reply.groupedByType.values.at(readKind).size.sum, 40.0);
        // File 1: the collective handle's opens and flag change, the deletes.
        EXPECT_EQ(reply.groupedByFile.values.at(1).count, 4u + 1u + 5u);
        EXPECT_EQ(reply.groupedByFile.values.at(0).count, 7u * 4u + 2u);
        client.send(request(Ctp::SHUTDOWN, 999));
        EXPECT_TRUE(server.finishedWithin(30s));
    }
}

} // namespace
