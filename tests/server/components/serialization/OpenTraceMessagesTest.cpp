// The records of opening a trace and loading its events, and the arguments
// of the worker functions that only boss and workers exchange: their bytes,
// their defaults when keys or positions are missing, and what a reader
// refuses.

#include "server/components/serialization/WireBuilder.h"

#include "serialization/LoadEventsRequest.h"
#include "serialization/OpenTraceMessages.h"
#include "serialization/UniParListC.h"
#include "serialization/WorkerFunctionMessages.h"

#include <gtest/gtest.h>

#include <cstddef>
#include <functional>
#include <string>
#include <vector>

using wiretest::decodeAs;
using wiretest::hex;
using wiretest::hexOf;
using wiretest::roundTrip;
using wiretest::W;

namespace {

std::vector<std::byte> byteVector(const std::string& text)
{
    std::vector<std::byte> bytes;
    for (const char c : text)
        bytes.push_back(static_cast<std::byte>(c));
    return bytes;
}

CompressedSet<int> ids(std::vector<int> bounds)
{
    return CompressedSet<int>::fromTupleList(bounds);
}

W ranges(std::initializer_list<W> items)
{
    return W::m({ { "Ranges", W::a(items) } });
}

// One malformed input of a record, and the reader that must refuse it.
struct RefusedRow {
    const char* name;
    std::function<void()> decode;
};

template <typename T> std::function<void()> decoding(W wire)
{
    return [wire] { decodeAs<T>(wire); };
}

} // namespace

TEST(OpenTraceMessages, ContextDataIsAnArrayOfBytesAndTwoFlags)
{
    Stp::OpenTrace::ContextData data;
    data.compressed = true;
    EXPECT_EQ(hexOf(data), hex(W::a({ W::bin(""), W::b(true), W::b(false) }).bytes()));
    EXPECT_EQ(roundTrip(data), data);

    data.data = byteVector(std::string("a\0b", 3));
    data.loadEvents = true;
    EXPECT_EQ(roundTrip(data), data);

    EXPECT_EQ(decodeAs<Stp::OpenTrace::ContextData>(W::a()), Stp::OpenTrace::ContextData {});
    const auto fromText = decodeAs<Stp::OpenTrace::ContextData>(W::a({ "xyz" }));
    EXPECT_EQ(fromText.data, byteVector("xyz"));
    EXPECT_FALSE(fromText.compressed);
    EXPECT_FALSE(fromText.loadEvents);
}

TEST(OpenTraceMessages, BossRequestCarriesTheClientsRequestAndTheStreamingChoice)
{
    Stp::OpenTrace::BossRequest request;
    request.request.fileName = "/traces/a.otf2";
    request.request.loadEvents = true;
    EXPECT_EQ(hexOf(request),
        hex(W::a({ W::m({ { "FileName", "/traces/a.otf2" }, { "LoadEvents", W::b(true) } }), W::b(false), 0, 0 })
                .bytes()));
    request.streaming = true;
    request.fileSize = 1ull << 40;
    request.loadGeneration = 7;
    EXPECT_EQ(roundTrip(request), request);

    // Only the name: no streaming, no events, no size.
    const auto named = decodeAs<Stp::OpenTrace::BossRequest>(W::a({ W::m({ { "FileName", "t.json" } }) }));
    EXPECT_EQ(named.request.fileName, "t.json");
    EXPECT_FALSE(named.request.loadEvents);
    EXPECT_FALSE(named.streaming);
    EXPECT_EQ(named.fileSize, 0u);
    EXPECT_EQ(named.loadGeneration, 0u);
    EXPECT_EQ(
        decodeAs<Stp::OpenTrace::BossRequest>(W::a({ W::m({ { "FileName", W::bin("b.otf2") } }) })).request.fileName,
        "b.otf2");
}

TEST(OpenTraceMessages, ServerReplyPacksRequestFeaturesAndWarningsInOrder)
{
    // The load's reply: the default request, no features, no warnings.
    EXPECT_EQ(hexOf(Ctp::OpenTrace::ServerReply {}),
        hex(W::m({ { "Request", W::m({ { "FileName", "" }, { "LoadEvents", W::b(false) } }) },
                     { "TraceFeatures", W::a() }, { "Warnings", W::m() } })
                .bytes()));

    Ctp::OpenTrace::ServerReply reply;
    reply.request = { "x.otf2", true };
    reply.traceFeatures = { 5, -1, 3 };
    Ctp::OpenTrace::WarningSummary& summary = reply.warnings[14];
    summary.count = 7;
    summary.details = { { 2.0, "b" }, { -1.0, "z" }, { 2.0, "a" } };
    const W expected = W::m({ { "Request", W::m({ { "FileName", "x.otf2" }, { "LoadEvents", W::b(true) } }) },
        { "TraceFeatures", W::a({ -1, 3, 5 }) },
        { "Warnings",
            W::m({ { 14,
                W::m({ { "Counts", 7 },
                    { "Details",
                        W::a({ W::m({ { "Timestamp", -1.0 }, { "Description", "z" } }),
                            W::m({ { "Timestamp", 2.0 }, { "Description", "a" } }),
                            W::m({ { "Timestamp", 2.0 }, { "Description", "b" } }) }) } }) } }) } });
    EXPECT_EQ(hexOf(reply), hex(expected.bytes()));
    EXPECT_EQ(roundTrip(reply), reply);

    // Into a reply list under the payload key; a second insert keeps the first.
    UniParListC list;
    EXPECT_TRUE(list.insert(131073, reply).second);
    EXPECT_FALSE(list.insert(131073, Ctp::OpenTrace::ServerReply {}).second);
    EXPECT_EQ(list.get(131073).as<Ctp::OpenTrace::ServerReply>(), reply);
}

TEST(LoadEventsMessages, AnEmptyRequestSelectsNothingAndWantsEveryEventClass)
{
    const auto request = decodeAs<Ctp::LoadEvents::ClientRequest>(W::m());
    EXPECT_EQ(request.startTime, 0.0);
    EXPECT_EQ(request.stopTime, 0.0);
    EXPECT_TRUE(request.locationSelection.isEmpty());
    EXPECT_TRUE(request.stateFilter.isEmpty());
    EXPECT_TRUE(request.counterFilter.isEmpty());
    EXPECT_TRUE(request.loadMessages);
    EXPECT_TRUE(request.loadIoEvents);
    EXPECT_TRUE(request.loadCollectiveOperations);
    EXPECT_EQ(request, Ctp::LoadEvents::ClientRequest {});
}

TEST(LoadEventsMessages, RequestReadsKindsSetsAndTheFirstOfRepeatedKeys)
{
    using Request = Ctp::LoadEvents::ClientRequest;
    EXPECT_EQ(decodeAs<Request>(W::m({ { "StartTime", 5 } })).startTime, 5.0);
    EXPECT_EQ(decodeAs<Request>(W::m({ { "StopTime", W::f32(2.5f) } })).stopTime, 2.5);
    EXPECT_EQ(decodeAs<Request>(W::m({ { "StopTime", 3.0 }, { "StopTime", 9.0 } })).stopTime, 3.0);
    EXPECT_TRUE(decodeAs<Request>(W::m({ { "LocationSelection", W::m() } })).locationSelection.isEmpty());
    EXPECT_EQ(decodeAs<Request>(W::m({ { "LocationSelection", ranges({ W::a({ 3, 7 }), W::a({ 10, 10 }) }) } }))
                  .locationSelection,
        ids({ 3, 7, 10, 10 }));
    EXPECT_EQ(decodeAs<Request>(W::m({ { "StateFilter", ranges({ W::a({ -2147483647 - 1, -5 }) }) } })).stateFilter,
        ids({ -2147483647 - 1, -5 }));
    EXPECT_FALSE(decodeAs<Request>(W::m({ { "LoadIOEvents", W::b(false) } })).loadIoEvents);
    EXPECT_EQ(decodeAs<Request>(W::m({ { "Unknown", W::a() } })), Request {});

    Request request;
    request.startTime = 1.0;
    request.stopTime = 2.0;
    request.locationSelection = ids({ 0, 3 });
    request.stateFilter = ids({ 7, 7 });
    request.counterFilter = ids({ 1, 2, 5, 6 });
    request.loadMessages = false;
    const W expected = W::m({ { "StartTime", 1.0 }, { "StopTime", 2.0 },
        { "LocationSelection", ranges({ W::a({ 0, 3 }) }) }, { "StateFilter", ranges({ W::a({ 7, 7 }) }) },
        { "CounterFilter", ranges({ W::a({ 1, 2 }), W::a({ 5, 6 }) }) }, { "LoadMessages", W::b(false) },
        { "LoadIOEvents", W::b(true) }, { "LoadCollectiveOperations", W::b(true) } });
    EXPECT_EQ(hexOf(request), hex(expected.bytes()));
    EXPECT_EQ(roundTrip(request), request);
}

TEST(OpenTraceMessages, ReadContextReplyTakesAShortArray)
{
    const auto reply = decodeAs<Stp::OpenTrace::ReadContextReply>(W::a({ W::b(true), W::a({ 3, 1, 3 }) }));
    EXPECT_TRUE(reply.isMaster);
    EXPECT_EQ(reply.traceFeatures, (std::set<std::int32_t> { 1, 3 }));
    EXPECT_TRUE(reply.locationValues.empty());
    EXPECT_EQ(decodeAs<Stp::OpenTrace::ReadContextReply>(W::a()), Stp::OpenTrace::ReadContextReply {});
    EXPECT_EQ(
        decodeAs<Stp::OpenTrace::ReadContextReply>(W::a({ W::b(false), W::a({ -2147483647 - 1 }) })).traceFeatures,
        (std::set<std::int32_t> { -2147483647 - 1 }));
}

TEST(WorkerFunctionMessages, ArgumentsTakeTheirDefaultsWhenMissing)
{
    const auto status = decodeAs<Stp::Status::WorkerReply>(W::a());
    EXPECT_EQ(status, (Stp::Status::WorkerReply { 0, 0.0, -1.0 }));
    EXPECT_EQ(hexOf(Stp::Status::WorkerReply { 3, 0.5, -1.0 }), hex(W::a({ 3, 0.5, -1.0 }).bytes()));
    EXPECT_EQ(
        decodeAs<Stp::Status::WorkerReply>(W::a({ 2, 1, W::f32(4.0f) })), (Stp::Status::WorkerReply { 2, 1.0, 4.0 }));

    const auto filter = decodeAs<Ctp::FunctionFilter::AddFilterRequest>(
        W::m({ { "Rules", W::a({ W::m(), W::m({ { "Negate", W::b(true) } }) }) } }));
    EXPECT_EQ(filter.op, 1);
    ASSERT_EQ(filter.rules.size(), 2u);
    EXPECT_EQ(filter.rules[0], Ctp::FunctionFilter::Rule {});
    EXPECT_TRUE(filter.rules[1].negate);
    EXPECT_EQ(
        decodeAs<Ctp::FunctionFilter::AddFilterRequest>(W::m({ { "Operator", -2147483647 - 1 } })).op, -2147483647 - 1);
    Ctp::FunctionFilter::AddFilterRequest rules;
    rules.op = 2;
    rules.rules.push_back({ 3, true, 1.5, ids({ 4, 9 }) });
    EXPECT_EQ(roundTrip(rules), rules);

    const auto align = decodeAs<Ctp::AlignTrace::ClientRequest>(W::m());
    EXPECT_EQ(align.location, -1);
    EXPECT_EQ(align.stopTime, 0.0);
    EXPECT_TRUE(align.stateInvocations.empty());
    Ctp::AlignTrace::ServerReply aligned;
    aligned.location = 4;
    aligned.stopTime = 8.0;
    aligned.stateInvocations = { { 7, 1ull << 40 }, { -1, 0 } };
    EXPECT_EQ(roundTrip(aligned), aligned);

    Stp::CollectiveOperationSelection selection;
    EXPECT_EQ(hexOf(selection), hex(W::a({ W::m() }).bytes()));
    EXPECT_EQ(decodeAs<Stp::CollectiveOperationSelection>(W::a()), selection);
    EXPECT_EQ(decodeAs<Stp::CollectiveOperationSelection>(W::a({ W::m() })), selection);
    selection.selection[-3] = CompressedSet<location_t>::fromTupleList({ 0, 4, (1ull << 40), (1ull << 41) });
    selection.selection[9] = {};
    EXPECT_EQ(roundTrip(selection), selection);
}

TEST(OpenTraceMessages, MalformedMessagesAreRefusedWithATypeError)
{
    using LoadRequest = Ctp::LoadEvents::ClientRequest;
    const std::vector<RefusedRow> rows {
        { "context data of an integer", decoding<Stp::OpenTrace::ContextData>(W::a({ 1 })) },
        { "context data flag of 1", decoding<Stp::OpenTrace::ContextData>(W::a({ W::bin(""), 1 })) },
        { "context data as a map", decoding<Stp::OpenTrace::ContextData>(W::m()) },
        { "boss request of an array", decoding<Stp::OpenTrace::BossRequest>(W::a({ W::a({ "a.otf2" }) })) },
        { "file name of an integer", decoding<Stp::OpenTrace::BossRequest>(W::a({ W::m({ { "FileName", 4 } }) })) },
        { "load flag of 1", decoding<Ctp::OpenTrace::ClientRequest>(W::m({ { "LoadEvents", 1 } })) },
        { "negative file size", decoding<Stp::OpenTrace::BossRequest>(W::a({ W::m(), W::b(true), -1 })) },
        { "integer key in a request", decoding<Ctp::OpenTrace::ClientRequest>(W::m({ { 7, "x" } })) },
        { "start time of a text", decoding<LoadRequest>(W::m({ { "StartTime", "5" } })) },
        { "load messages of 0", decoding<LoadRequest>(W::m({ { "LoadMessages", 0 } })) },
        { "selection of an array", decoding<LoadRequest>(W::m({ { "LocationSelection", W::a() } })) },
        { "ranges of a map", decoding<LoadRequest>(W::m({ { "LocationSelection", W::m({ { "Ranges", W::m() } }) } })) },
        { "range bound above int32",
            decoding<LoadRequest>(W::m({ { "LocationSelection", ranges({ W::a({ 0, W::u(2147483648u) }) }) } })) },
        { "reversed range", decoding<LoadRequest>(W::m({ { "StateFilter", ranges({ W::a({ 7, 3 }) }) } })) },
        { "unsorted ranges",
            decoding<LoadRequest>(W::m({ { "CounterFilter", ranges({ W::a({ 10, 12 }), W::a({ 1, 2 }) }) } })) },
        { "overlapping ranges",
            decoding<LoadRequest>(W::m({ { "LocationSelection", ranges({ W::a({ 1, 5 }), W::a({ 4, 8 }) }) } })) },
        { "read-context master of 1", decoding<Stp::OpenTrace::ReadContextReply>(W::a({ 1 })) },
        { "feature above int32",
            decoding<Stp::OpenTrace::ReadContextReply>(W::a({ W::b(true), W::a({ W::u(2147483648u) }) })) },
        { "status state negative", decoding<Stp::Status::WorkerReply>(W::a({ -1 })) },
        { "operator above int32",
            decoding<Ctp::FunctionFilter::AddFilterRequest>(W::m({ { "Operator", W::u(2147483648u) } })) },
        { "rules of a map", decoding<Ctp::FunctionFilter::AddFilterRequest>(W::m({ { "Rules", W::m() } })) },
        { "rule of an array",
            decoding<Ctp::FunctionFilter::AddFilterRequest>(W::m({ { "Rules", W::a({ W::a() }) } })) },
        { "state tokens reversed",
            decoding<Ctp::FunctionFilter::AddFilterRequest>(
                W::m({ { "Rules", W::a({ W::m({ { "StateTokens", ranges({ W::a({ 9, 2 }) }) } }) }) } })) },
        { "invocations under a text key",
            decoding<Ctp::AlignTrace::ClientRequest>(W::m({ { "StateInvocations", W::m({ { "7", 1 } }) } })) },
        { "negative invocations",
            decoding<Ctp::AlignTrace::ClientRequest>(W::m({ { "StateInvocations", W::m({ { 7, -1 } }) } })) },
        { "selection of a map", decoding<Stp::CollectiveOperationSelection>(W::m()) },
        { "selection with a text key",
            decoding<Stp::CollectiveOperationSelection>(W::a({ W::m({ { "1", ranges({}) } }) })) },
        { "selection with a negative location",
            decoding<Stp::CollectiveOperationSelection>(W::a({ W::m({ { 1, ranges({ W::a({ -1, 2 }) }) } }) })) },
    };
    for (const RefusedRow& row : rows)
        EXPECT_THROW(row.decode(), msgpack::type_error) << row.name;
}
