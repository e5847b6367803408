// The order in which a process's message halves and collectives leave its
// unfinished non-blocking requests. Each case is a script of one process's
// records; the result is the order in which events are stored, named by
// their times.

#include "formats/Otf2PendingRequests.h"

#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

namespace {

using Requests = Otf2PendingRequests;
using Kind = Requests::Kind;

struct ScriptCase {
    const char* name;
    // One record a line: "isend <id> @<time> to <peer>", "irecv <id> @<time>",
    // "nbc <id> @<time>", "send @<time> to <peer>", "recv @<time>",
    // "collective @<time>", "complete <id>", "cancel <id>", "duplicate <id>"
    // (an issue that must be refused), "end" (the reading ends).
    std::vector<std::string> script;
    // Times of the stored events, in storing order; "|" separates what the
    // end of the reading stored.
    std::string stored;
};

std::ostream& operator<<(std::ostream& out, const ScriptCase& row)
{
    return out << row.name;
}

double timeOf(const Requests::Event& event)
{
    if (const auto* half = std::get_if<Requests::Message>(&event))
        return half->time;
    return std::get<Requests::Collective>(event).beginTime;
}

Requests::Event message(double time, std::uint32_t peer, bool isSend)
{
    Requests::Message half;
    half.time = time;
    half.peer = peer;
    half.communicator = 0;
    half.tag = 0;
    half.isSend = isSend;
    return half;
}

Requests::Event collective(double time)
{
    Requests::Collective operation;
    operation.beginTime = time;
    return operation;
}

// Runs the script; the stored times as "1 2 | 3".
std::string run(const std::vector<std::string>& script)
{
    Requests requests;
    std::ostringstream stored;
    const auto store = [&](const Requests::Event& event) { stored << timeOf(event) << ' '; };
    for (const std::string& line : script) {
        std::istringstream in(line);
        std::string word;
        in >> word;
        std::uint64_t id = 0;
        char at = 0;
        double time = 0.0;
        std::string to;
        std::uint32_t peer = 0;
        if (word == "isend" || word == "irecv" || word == "nbc" || word == "duplicate") {
            in >> id >> at >> time >> to >> peer;
            const Kind kind = word == "irecv" ? Kind::Irecv : word == "nbc" ? Kind::NonBlockingCollective : Kind::Isend;
            const Requests::Event own
                = kind == Kind::NonBlockingCollective ? collective(time) : message(time, peer, kind == Kind::Isend);
            EXPECT_EQ(requests.issue(kind, id, own), word != "duplicate") << line;
        } else if (word == "send" || word == "recv" || word == "collective") {
            in >> at >> time >> to >> peer;
            Requests::Event event = word == "collective" ? collective(time) : message(time, peer, word == "send");
            const Kind kind = word == "send" ? Kind::Isend : word == "recv" ? Kind::Irecv : Kind::NonBlockingCollective;
            if (!requests.holdBack(kind, event))
                store(event);
        } else if (word == "complete" || word == "cancel") {
            in >> id;
            EXPECT_TRUE(requests.find(id).has_value()) << line;
            const auto own = word == "complete" ? Requests::OwnEvent::Keep : Requests::OwnEvent::Drop;
            for (const Requests::Event& event : requests.close(id, own))
                store(event);
            EXPECT_FALSE(requests.find(id).has_value()) << line;
        } else if (word == "end") {
            const Requests::Abandoned abandoned = requests.abandonAll();
            stored << "| ";
            for (const Requests::Event& event : abandoned.waiting)
                store(event);
            stored << "(" << abandoned.requests << ")";
            EXPECT_TRUE(requests.empty());
        } else {
            ADD_FAILURE() << "unknown script line " << line;
        }
    }
    std::string text = stored.str();
    while (!text.empty() && text.back() == ' ')
        text.pop_back();
    return text;
}

class Otf2PendingRequestsTest : public testing::TestWithParam<ScriptCase> { };

TEST_P(Otf2PendingRequestsTest, StoresInTheOrderTheProcessStarted)
{
    EXPECT_EQ(run(GetParam().script), GetParam().stored);
}

INSTANTIATE_TEST_SUITE_P(Scripts, Otf2PendingRequestsTest,
    testing::Values(ScriptCase { "CompletedIsendStoresItsSend", { "isend 1 @1 to 5", "complete 1" }, "1" },
        ScriptCase {
            "SendOnTheSameChannelWaitsBehindIsend", { "isend 1 @1 to 5", "send @2 to 5", "complete 1" }, "1 2" },
        ScriptCase { "SendOnAnotherChannelPasses", { "isend 1 @1 to 5", "send @2 to 6", "complete 1" }, "2 1" },
        ScriptCase { "YoungerIsendWaitsForAnOlderOneOnItsChannel",
            { "isend 1 @1 to 5", "isend 2 @2 to 5", "complete 2", "complete 1" }, "1 2" },
        ScriptCase { "YoungerIsendOnAnotherChannelDoesNotWait",
            { "isend 1 @1 to 5", "isend 2 @2 to 6", "complete 2", "complete 1" }, "2 1" },
        ScriptCase { "SendWaitsBehindTheNewestConflictingIsend",
            { "isend 1 @1 to 5", "isend 2 @2 to 5", "send @3 to 5", "complete 1", "complete 2" }, "1 2 3" },
        ScriptCase { "CancelDropsItsOwnSendAndPassesTheRestOn",
            { "isend 1 @1 to 5", "isend 2 @2 to 5", "send @3 to 5", "cancel 2", "complete 1" }, "1 3" },
        ScriptCase { "CancelWithNothingOlderStoresWhatWaited", { "isend 1 @1 to 5", "send @2 to 5", "cancel 1" }, "2" },
        ScriptCase { "IrecvHoldsAnyReceive", { "irecv 1 @1", "recv @2 to 9", "complete 1" }, "1 2" },
        ScriptCase { "ReceiveDoesNotWaitForIsend", { "isend 1 @1 to 5", "recv @2", "complete 1" }, "2 1" },
        ScriptCase {
            "YoungerIrecvWaitsForAnyOlderOne", { "irecv 1 @1", "irecv 2 @2", "complete 2", "complete 1" }, "1 2" },
        ScriptCase { "CollectiveWaitsBehindNonBlockingCollective",
            { "nbc 1 @1", "collective @2", "isend 2 @3 to 5", "complete 2", "complete 1" }, "3 1 2" },
        ScriptCase { "DuplicateIdIsRefused", { "isend 1 @1 to 5", "duplicate 1 @2 to 6", "complete 1" }, "1" },
        ScriptCase { "EndStoresWhatWaitedAndCountsTheRequests",
            { "isend 1 @1 to 5", "send @2 to 5", "irecv 2 @3", "recv @4", "send @5 to 6", "end" }, "5 | 2 4 (2)" }),
    testing::PrintToStringParamName());

} // namespace
