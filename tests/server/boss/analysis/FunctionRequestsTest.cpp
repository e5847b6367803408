// Function filters (add 322, remove 323) and trace alignment (512) as a
// client sees them: the internal server with 1, 2 and 4 workers serving a
// small trace of several processes and threads with recursion. Filters are
// judged by what they do to state summaries (352), against tables worked
// out by hand; alignment replies against a hand table too, so every split
// of the trace must give the same answers.

#include "AnalysisTestSupport.h"
#include "ProcessTrace.h"
#include "server/boss/service/InternalServerTestSupport.h"

#include "boss/analysis/FunctionRequests.h"

#include "rpc/RpcRegistry.h"
#include "serialization/Command.h"
#include "serialization/CtpError.h"
#include "serialization/Envelope.h"
#include "serialization/StateMessages.h"
#include "serialization/WorkerFunctionMessages.h"
#include "worker/session/SessionManager.h"
#include "worker/session/WorkerSession.h"
#include "worker/store/OwnerRule.h"
#include "worker/store/UniFmt.h"

#include <gtest/gtest.h>
#include <msgpack.hpp>

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

namespace {

using namespace servertest;
using namespace analysistest;
using namespace processtrace;

Worker::SessionManager::Registrations smallTraceReader()
{
    return registrationsFor(smallTrace());
}

// --------------------------------------------------------------- requests

using Summaries = std::unordered_map<std::int32_t, Ctp::StateStatistics>;
using Ctp::FunctionFilter::AddFilterRequest;
using Ctp::FunctionFilter::Rule;

Rule rule(std::int32_t type, double value, std::vector<int> tokens = {}, bool negate = false)
{
    Rule r;
    r.type = type;
    r.value = value;
    r.negate = negate;
    r.stateTokens = CompressedSet<int>::fromValues(std::move(tokens));
    return r;
}

// Calls at call level 1 or above (top-level calls), and calls of work.
AddFilterRequest topLevelAndWork(std::int32_t op)
{
    AddFilterRequest request;
    request.op = op;
    request.rules = { rule(4, 1.0), rule(1, 0.0, { workFunction }) };
    return request;
}

// What the filters above leave of the summary over [0, 20] of every
// location. A hidden call counts nowhere; its own time goes to the
// innermost visible call around it, or to no one.
const Summaries unfiltered {
    { mainFunction, { 3, 0, 50, 22 } },
    { workFunction, { 6, 0, 18, 17 } },
    { recurseFunction, { 6, 0, 21, 21 } },
};
// Operator 1, both rules: the top-level calls of work are hidden (two on
// location 1, one on location 3); rec [7,8] below one of them stays.
const Summaries bothRulesHide {
    { mainFunction, { 3, 0, 50, 22 } },
    { workFunction, { 3, 0, 8, 8 } },
    { recurseFunction, { 6, 0, 21, 21 } },
};
// Any other operator, either rule: every top-level call and every call of
// work is hidden; only the recursions are left.
const Summaries eitherRuleHides {
    { recurseFunction, { 6, 0, 21, 21 } },
};

UniParListC summaryRequest(std::int32_t& queryRef, std::uint32_t filterId)
{
    Ctp::StateSummary::ClientRequest request;
    request.startTime = 0;
    request.stopTime = 20;
    request.functionFilterId = filterId;
    return clientRequest(Ctp::GET_STATE_SUMMARY, ++queryRef, request);
}

Summaries summaryWith(Client& client, std::int32_t& queryRef, std::uint32_t filterId)
{
    const auto reply = payloadOf<Ctp::StateSummary::ServerReply>(ask(client, summaryRequest(queryRef, filterId)));
    EXPECT_EQ(reply.request.functionFilterId, filterId);
    return reply.summaries;
}

// The error of a state summary that names a filter no worker knows: one
// error reply (type, text), after which the session answers on.
std::pair<std::int64_t, std::string> summaryError(Client& client, std::int32_t& queryRef, std::uint32_t filterId)
{
    const UniParListC reply = ask(client, summaryRequest(queryRef, filterId));
    if (!isError(reply)) {
        ADD_FAILURE() << "filter " << filterId << " answered without an error";
        return {};
    }
    return { intAt(reply, Ctp::ReplyKey::ErrorCode).value_or(-1), textAt(reply, Ctp::ReplyKey::ErrorMessage) };
}

void expectUnknownFilter(Client& client, std::int32_t& queryRef, std::uint32_t filterId)
{
    const auto [type, text] = summaryError(client, queryRef, filterId);
    EXPECT_EQ(type, Ctp::Error::InvalidArgument) << text;
    const std::string expected = "Unknown function filter " + std::to_string(filterId);
    EXPECT_EQ(text.rfind(expected, 0), 0u) << text;
}

// The id an add answers, or nothing for an error reply (whose type and
// text go to error).
std::optional<std::uint32_t> addFilter(
    Client& client, const UniParListC& request, std::pair<std::int64_t, std::string>* error = nullptr)
{
    const UniParListC reply = ask(client, request);
    if (isError(reply)) {
        if (error)
            *error
                = { intAt(reply, Ctp::ReplyKey::ErrorCode).value_or(-1), textAt(reply, Ctp::ReplyKey::ErrorMessage) };
        return std::nullopt;
    }
    const MsgPack* payload = valueAt(reply, Ctp::ReplyKey::Payload);
    if (!payload) {
        ADD_FAILURE() << "add reply without payload";
        return std::nullopt;
    }
    return Boss::readFilterId(*payload);
}

std::optional<std::uint32_t> addFilter(Client& client, std::int32_t& queryRef, const AddFilterRequest& request,
    std::pair<std::int64_t, std::string>* error = nullptr)
{
    return addFilter(client, clientRequest(Ctp::ADD_FUNCTION_FILTER, ++queryRef, request), error);
}

// A removal's reply: nothing on success (it must carry no payload), else
// the error's type.
std::optional<std::int64_t> removeFilter(
    Client& client, std::int32_t& queryRef, const std::function<void(msgpack::packer<msgpack::sbuffer>&)>& write)
{
    const UniParListC reply = ask(client, rawRequest(Ctp::REMOVE_FUNCTION_FILTER, ++queryRef, write));
    if (isError(reply))
        return intAt(reply, Ctp::ReplyKey::ErrorCode).value_or(-1);
    EXPECT_EQ(valueAt(reply, Ctp::ReplyKey::Payload), nullptr) << "a removal answers with the header only";
    return std::nullopt;
}

std::optional<std::int64_t> removeFilter(Client& client, std::int32_t& queryRef, std::uint64_t id)
{
    return removeFilter(client, queryRef, [id](auto& pk) {
        pk.pack_map(1);
        pk.pack(std::string("FilterId"));
        pk.pack(id);
    });
}

// A map of the given keys, each value written by its function.
std::function<void(msgpack::packer<msgpack::sbuffer>&)> mapOf(
    std::vector<std::pair<std::string, std::function<void(msgpack::packer<msgpack::sbuffer>&)>>> entries)
{
    return [entries](msgpack::packer<msgpack::sbuffer>& pk) {
        pk.pack_map(static_cast<std::uint32_t>(entries.size()));
        for (const auto& [key, write] : entries) {
            pk.pack(key);
            write(pk);
        }
    };
}

// The two rules of topLevelAndWork, written by hand; negate as written.
std::function<void(msgpack::packer<msgpack::sbuffer>&)> twoRules(
    std::function<void(msgpack::packer<msgpack::sbuffer>&)> negate)
{
    return [negate](msgpack::packer<msgpack::sbuffer>& pk) {
        pk.pack_array(2);
        mapOf({ { "Type", [](auto& p) { p.pack(4); } }, { "Value", [](auto& p) { p.pack(1); } },
            { "Negate", negate } })(pk);
        mapOf({ { "Type", [](auto& p) { p.pack(1); } }, { "StateTokens", [](auto& p) {
                                                             p.pack_map(1);
                                                             p.pack(std::string("Ranges"));
                                                             p.pack_array(1);
                                                             p.pack_array(2);
                                                             p.pack(workFunction);
                                                             p.pack(workFunction);
                                                         } } })(pk);
    };
}

class FunctionFilterRequests : public testing::TestWithParam<std::uint32_t> { };

TEST_P(FunctionFilterRequests, AddUseAndRemove)
{
    Served served(GetParam(), smallTraceReader());
    served.openTrace();
    Client& client = served.client;
    std::int32_t queryRef = 10;

    // Ids are drawn per session from 1; the operator decides how the two
    // rules combine: 1 all of them, anything else one suffices.
    EXPECT_EQ(addFilter(client, queryRef, topLevelAndWork(1)), 1u);
    EXPECT_EQ(addFilter(client, queryRef, topLevelAndWork(0)), 2u);
    // Without "Operator" the rules must all match; "Value" 1 as an integer.
    EXPECT_EQ(addFilter(client,
                  rawRequest(Ctp::ADD_FUNCTION_FILTER, ++queryRef,
                      mapOf({ { "Rules", twoRules([](auto& pk) { pk.pack_false(); }) } }))),
        3u);

    EXPECT_EQ(summaryWith(client, queryRef, 0), unfiltered);
    EXPECT_EQ(summaryWith(client, queryRef, 1), bothRulesHide);
    EXPECT_EQ(summaryWith(client, queryRef, 2), eitherRuleHides);
    // Two filters used by turns on one session do not disturb each other.
    EXPECT_EQ(summaryWith(client, queryRef, 1), bothRulesHide);
    EXPECT_EQ(summaryWith(client, queryRef, 3), bothRulesHide);
    EXPECT_EQ(summaryWith(client, queryRef, 2), eitherRuleHides);

    // Rules that make no condition: refused by the workers, the id spent.
    std::pair<std::int64_t, std::string> error;
    EXPECT_EQ(addFilter(client, queryRef, AddFilterRequest {}, &error), std::nullopt);
    EXPECT_EQ(error.first, Ctp::Error::Unspecified);
    EXPECT_EQ(error.second.rfind("Unknown rule type", 0), 0u) << error.second;
    AddFilterRequest unknownKinds;
    unknownKinds.rules = { rule(7, 1.0), rule(-1, 1.0) };
    EXPECT_EQ(addFilter(client, queryRef, unknownKinds, &error), std::nullopt);
    EXPECT_EQ(error.first, Ctp::Error::Unspecified);
    EXPECT_EQ(error.second.rfind("Unknown rule type", 0), 0u) << error.second;
    // A kind out of range among usable ones is skipped; a function list
    // without functions hides nothing.
    AddFilterRequest emptyList;
    emptyList.rules = { rule(7, 1.0), rule(1, 0.0) };
    EXPECT_EQ(addFilter(client, queryRef, emptyList), 6u);
    EXPECT_EQ(summaryWith(client, queryRef, 6), unfiltered);

    // "Negate" must be a boolean: refused before an id is drawn.
    EXPECT_EQ(addFilter(client,
                  rawRequest(Ctp::ADD_FUNCTION_FILTER, ++queryRef,
                      mapOf({ { "Rules", twoRules([](auto& pk) { pk.pack(1); }) } })),
                  &error),
        std::nullopt);
    EXPECT_EQ(error.first, Ctp::Error::ServerException);

    // Rules beyond the cap: refused by the boss, no id drawn.
    AddFilterRequest tooMany;
    tooMany.rules.assign(Boss::AddFunctionFilterRequest::maxRules + 1, rule(1, 0.0, { workFunction }));
    EXPECT_EQ(addFilter(client, queryRef, tooMany, &error), std::nullopt);
    EXPECT_EQ(error.first, Ctp::Error::InvalidArgument);

    // More filters than the workers keep evaluated at once: the oldest
    // lose their evaluation and get it back when asked for.
    for (std::uint32_t id = 7; id <= 16; ++id)
        EXPECT_EQ(addFilter(client, queryRef, topLevelAndWork(id % 2 == 0 ? 1 : 0)), id);
    EXPECT_EQ(summaryWith(client, queryRef, 3), bothRulesHide);
    EXPECT_EQ(summaryWith(client, queryRef, 2), eitherRuleHides);
    EXPECT_EQ(summaryWith(client, queryRef, 15), eitherRuleHides);

    // Removing: every removal that names an id answers success, known or
    // not, twice or not. A query that names a filter no worker knows
    // (removed, refused, never added) gets one error reply, not the
    // unfiltered answer; the session answers on.
    EXPECT_EQ(removeFilter(client, queryRef, 1), std::nullopt);
    expectUnknownFilter(client, queryRef, 1);
    EXPECT_EQ(summaryWith(client, queryRef, 2), eitherRuleHides);
    EXPECT_EQ(removeFilter(client, queryRef, 1), std::nullopt);
    EXPECT_EQ(removeFilter(client, queryRef, 999), std::nullopt);
    expectUnknownFilter(client, queryRef, 999);
    expectUnknownFilter(client, queryRef, 4);
    EXPECT_EQ(removeFilter(client, queryRef, 4294967295u), std::nullopt);
    EXPECT_EQ(removeFilter(client, queryRef, [](auto& pk) { pk.pack_map(0); }), std::nullopt);
    EXPECT_EQ(summaryWith(client, queryRef, 0), unfiltered);
    EXPECT_EQ(removeFilter(client, queryRef, 2), std::nullopt);
    expectUnknownFilter(client, queryRef, 2);
    EXPECT_EQ(summaryWith(client, queryRef, 3), bothRulesHide);

    // Malformed removals: one error reply each, the session goes on.
    using Write = std::function<void(msgpack::packer<msgpack::sbuffer>&)>;
    for (const Write& id :
        std::vector<Write> { [](auto& pk) { pk.pack(-5); }, [](auto& pk) { pk.pack(std::uint64_t { 1 } << 32); },
            [](auto& pk) { pk.pack(2.5); }, [](auto& pk) { pk.pack(std::string("2")); } }) {
        EXPECT_EQ(removeFilter(client, queryRef, mapOf({ { "FilterId", id } })), Ctp::Error::ServerException)
            << "query " << queryRef;
    }
    EXPECT_EQ(removeFilter(client, queryRef, [](auto& pk) { pk.pack_array(0); }), Ctp::Error::ServerException);
    EXPECT_EQ(summaryWith(client, queryRef, 3), bothRulesHide);
    EXPECT_EQ(addFilter(client, queryRef, topLevelAndWork(1)), 17u);
}

INSTANTIATE_TEST_SUITE_P(Workers, FunctionFilterRequests, testing::Values(1u, 2u, 4u));

void expectNoTraceError(const UniParListC& reply)
{
    EXPECT_TRUE(isError(reply));
    EXPECT_EQ(intAt(reply, Ctp::ReplyKey::ErrorCode), Ctp::Error::ServerException);
    EXPECT_EQ(textAt(reply, Ctp::ReplyKey::ErrorMessage), "Invalid worker reply future");
}

// Without an open trace no worker is asked and no id is spent; sessions
// draw their ids apart from each other.
TEST(FunctionFilterRequests, IdsBelongToTheSessionAndNeedAnOpenTrace)
{
    Served served(2, smallTraceReader());
    std::int32_t queryRef = 1;
    expectNoTraceError(ask(served.client, clientRequest(Ctp::ADD_FUNCTION_FILTER, ++queryRef, topLevelAndWork(1))));
    expectNoTraceError(ask(served.client,
        clientRequest(Ctp::REMOVE_FUNCTION_FILTER, ++queryRef, Ctp::FunctionFilter::FilterReference { 1 })));
    expectNoTraceError(
        ask(served.client, clientRequest(Ctp::ALIGN_TRACE, ++queryRef, Ctp::AlignTrace::ClientRequest {})));
    served.openTrace();
    EXPECT_EQ(addFilter(served.client, queryRef, topLevelAndWork(1)), 1u);

    Client other;
    ASSERT_TRUE(other.connect());
    ASSERT_FALSE(isError(ask(other, request(openTestTraceCommand, 1), 120s)));
    EXPECT_EQ(addFilter(other, queryRef, topLevelAndWork(0)), 1u);
    EXPECT_EQ(summaryWith(other, queryRef, 1), eitherRuleHides);
    EXPECT_EQ(summaryWith(served.client, queryRef, 1), bothRulesHide);
    EXPECT_EQ(addFilter(served.client, queryRef, topLevelAndWork(0)), 2u);
}

// ---------------------------------------------------------------- align

Ctp::AlignTrace::ClientRequest align(
    std::int32_t location, double stopTime, std::unordered_map<std::int32_t, std::uint64_t> profile = {})
{
    Ctp::AlignTrace::ClientRequest request;
    request.location = location;
    request.stopTime = stopTime;
    request.stateInvocations = std::move(profile);
    return request;
}

Ctp::AlignTrace::ServerReply answer(
    std::int32_t location, double stopTime, std::unordered_map<std::int32_t, std::uint64_t> profile = {})
{
    Ctp::AlignTrace::ServerReply reply;
    reply.location = location;
    reply.stopTime = stopTime;
    reply.stateInvocations = std::move(profile);
    return reply;
}

struct AlignRow {
    std::string what;
    Ctp::AlignTrace::ClientRequest request;
    // The reply, or the error text.
    std::optional<Ctp::AlignTrace::ServerReply> reply;
    std::string error;
};

std::vector<AlignRow> alignRows()
{
    const std::int32_t m = mainFunction;
    const std::int32_t w = workFunction;
    const std::int32_t r = recurseFunction;
    return {
        // Profiles: the functions open at the time, entered how often up
        // to it, and the last of those enters.
        { "profile inside the innermost recursion", align(0, 5), answer(0, 4, { { m, 1 }, { r, 3 } }), "" },
        { "profile inside work after the recursion", align(0, 16), answer(0, 14, { { m, 1 }, { w, 1 } }), "" },
        { "profile on an enter's time", align(2, 6), answer(2, 6, { { m, 1 }, { r, 2 } }), "" },
        { "profile with nothing open", align(3, 10), answer(3, 0, {}), "" },
        { "profile before the first event", align(0, -1), answer(0, 0, {}), "" },
        // Searches: the first enter that meets the profile exactly.
        { "two recursions", align(2, 0, { { r, 2 } }), answer(2, 6), "" },
        { "two functions", align(1, 99, { { w, 2 }, { r, 1 } }), answer(1, 7), "" },
        // No exact match: the earliest enter nearest to it.
        { "nearest", align(4, 0, { { m, 1 }, { w, 3 } }), answer(4, 4), "" },
        { "never entered", align(3, 0, { { m, 1 } }), answer(3, -1), "" },
        // Requests the trace cannot answer: one error each.
        { "unknown location", align(99, 5), std::nullopt, "Non-existing location token specified!" },
        { "no location", Ctp::AlignTrace::ClientRequest {}, std::nullopt, "Non-existing location token specified!" },
        { "unknown function", align(0, 0, { { 77, 1 } }), std::nullopt, "unordered_map::at" },
    };
}

class AlignTraceRequests : public testing::TestWithParam<std::uint32_t> { };

TEST_P(AlignTraceRequests, RepliesMatchTheHandTable)
{
    Served served(GetParam(), smallTraceReader());
    served.openTrace();
    std::int32_t queryRef = 10;
    for (const AlignRow& row : alignRows()) {
        SCOPED_TRACE(row.what);
        const UniParListC reply = ask(served.client, clientRequest(Ctp::ALIGN_TRACE, ++queryRef, row.request));
        if (row.reply) {
            EXPECT_EQ(payloadOf<Ctp::AlignTrace::ServerReply>(reply), *row.reply);
        } else {
            EXPECT_TRUE(isError(reply));
            EXPECT_EQ(intAt(reply, Ctp::ReplyKey::ErrorCode), Ctp::Error::ServerException);
            EXPECT_EQ(textAt(reply, Ctp::ReplyKey::ErrorMessage).rfind(row.error, 0), 0u)
                << textAt(reply, Ctp::ReplyKey::ErrorMessage);
        }
    }
    // Malformed: a negative count, a profile given as an array.
    for (const auto& profile : std::vector<std::function<void(msgpack::packer<msgpack::sbuffer>&)>> { [](auto& pk) {
                                                                                                         pk.pack_map(1);
                                                                                                         pk.pack(1);
                                                                                                         pk.pack(-1);
                                                                                                     },
             [](auto& pk) { pk.pack_array(0); } }) {
        const UniParListC reply = ask(served.client,
            rawRequest(Ctp::ALIGN_TRACE, ++queryRef,
                mapOf({ { "Location", [](auto& pk) { pk.pack(0); } }, { "StateInvocations", profile } })));
        EXPECT_TRUE(isError(reply));
        EXPECT_EQ(intAt(reply, Ctp::ReplyKey::ErrorCode), Ctp::Error::ServerException);
    }
    // An integer time is taken as a double.
    const UniParListC reply = ask(served.client,
        rawRequest(Ctp::ALIGN_TRACE, ++queryRef,
            mapOf({ { "Location", [](auto& pk) { pk.pack(0); } }, { "StopTime", [](auto& pk) { pk.pack(5); } } })));
    EXPECT_EQ(
        payloadOf<Ctp::AlignTrace::ServerReply>(reply), answer(0, 4, { { mainFunction, 1 }, { recurseFunction, 3 } }));
}

INSTANTIATE_TEST_SUITE_P(Workers, AlignTraceRequests, testing::Values(1u, 2u, 4u));

TEST(AlignTraceMerge, TheFirstReplyThatHoldsTheLocationWinsWhole)
{
    using Reply = Ctp::AlignTrace::ServerReply;
    const auto fold = [](const std::vector<Reply>& replies) {
        Reply accumulated;
        for (const Reply& next : replies)
            accumulated = Boss::mergeAlignTraceReplies(std::move(accumulated), next, 0);
        return accumulated;
    };
    const Reply none = answer(-1, 0);
    const Reply otherNone = answer(-1, 3, { { 1, 1 } });
    const Reply first = answer(2, 5, { { 1, 2 } });
    const Reply second = answer(3, 9, { { 4, 4 } });
    EXPECT_EQ(fold({}), none);
    EXPECT_EQ(fold({ none, first, none }), first);
    EXPECT_EQ(fold({ first, second }), first);
    EXPECT_EQ(fold({ none, otherNone }), otherNone);
}

} // namespace

namespace {

MsgPack packed(const std::function<void(msgpack::packer<msgpack::sbuffer>&)>& write)
{
    msgpack::sbuffer buffer;
    msgpack::packer<msgpack::sbuffer> packer(buffer);
    write(packer);
    MsgPack value;
    value.setEncoded(buffer.data(), buffer.size());
    return value;
}

TEST(ReadFilterId, TakesOnlyUnsigned32BitIds)
{
    using Write = std::function<void(msgpack::packer<msgpack::sbuffer>&)>;
    const auto id = [](Write value) { return packed(mapOf({ { "FilterId", std::move(value) } })); };
    EXPECT_EQ(Boss::readFilterId(id([](auto& pk) { pk.pack(7); })), 7u);
    EXPECT_EQ(Boss::readFilterId(id([](auto& pk) { pk.pack(4294967295u); })), 4294967295u);
    EXPECT_EQ(Boss::readFilterId(packed([](auto& pk) { pk.pack_map(0); })), 0u);
    EXPECT_EQ(Boss::readFilterId(packed(mapOf({ { "Other", [](auto& pk) { pk.pack(3); } } }))), 0u);
    for (const Write& refused :
        std::vector<Write> { [](auto& pk) { pk.pack(-5); }, [](auto& pk) { pk.pack(std::uint64_t { 1 } << 32); },
            [](auto& pk) { pk.pack(2.5); }, [](auto& pk) { pk.pack(std::string("2")); } }) {
        EXPECT_THROW(Boss::readFilterId(id(refused)), std::bad_cast);
    }
    EXPECT_THROW(Boss::readFilterId(packed([](auto& pk) { pk.pack_array(0); })), std::bad_cast);
}

} // namespace
