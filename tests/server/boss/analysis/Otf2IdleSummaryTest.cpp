// The idle summary of an OTF2 archive with accelerator streams: a host
// process, two GPUs, three accelerator contexts and four streams running
// kernels. The archive is opened and loaded through the server by 1, 2 and
// 4 workers; per stream, per context and per GPU with several contexts the
// idle time must equal a table worked out by hand below, and every split
// must answer alike (the streams of one GPU stay on one worker, so that GPU
// is summed once).

#include "server/boss/control/OpenLoadTestSupport.h"
#include "support/TempDir.h"

#include "serialization/StateMessages.h"
#include "serialization/TraceContext.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <map>
#include <optional>
#include <set>
#include <sstream>
#include <string>
#include <vector>

namespace {

using namespace controltest;
namespace fs = std::filesystem;

constexpr std::uint32_t kernelRegion = 1;
constexpr std::uint32_t copyRegion = 2;

// Ticks; the clock has no offset, so these are the times the server shows.
//
//   host thread (CPU)  main [0,100]                   never reported
//   GPU 0, context A   stream A1  kernel [10,30], kernel [50,60]
//                      stream A2  kernel [20,40]
//   GPU 0, context B   stream B1  copy [70,90] > kernel [75,85]
//   GPU 1, context C   stream C1  kernel [0,25], kernel [75,100]
fs::path writeFixture(const fs::path& dir)
{
    Otf2ArchiveWriter w;
    w.creator("idle fixture");
    w.clockProperties({ .timerResolution = 1'000'000'000, .globalOffset = 0, .traceLength = 100 });
    w.paradigm({ .paradigm = Paradigm::Cuda, .name = "CUDA", .paradigmClass = ParadigmClass::Accelerator });
    w.systemTreeNode({ .id = 0, .name = "host", .className = "node", .domains = { SystemTreeDomain::SharedMemory } });
    w.systemTreeNode({ .id = 1,
        .name = "gpu0",
        .className = "device",
        .parent = 0,
        .domains = { SystemTreeDomain::AcceleratorDevice } });
    w.systemTreeNode({ .id = 2,
        .name = "gpu1",
        .className = "device",
        .parent = 0,
        .domains = { SystemTreeDomain::AcceleratorDevice } });
    w.region({ .id = 0, .name = "main" });
    w.region({ .id = kernelRegion, .name = "kernel", .paradigm = Paradigm::Cuda });
    w.region({ .id = copyRegion, .name = "memcpy", .paradigm = Paradigm::Cuda });
    w.locationGroup({ .id = 0, .name = "Process 0", .systemTreeParent = 0 });
    const auto context = [&](std::uint32_t id, const char* name, std::uint32_t device) {
        w.locationGroup({ .id = id,
            .name = name,
            .type = LocationGroupType::Accelerator,
            .systemTreeParent = device,
            .creatingLocationGroup = 0 });
    };
    context(1, "context A", 1);
    context(2, "context B", 1);
    context(3, "context C", 2);
    const auto stream = [&](std::uint64_t id, const char* name, std::uint32_t group) {
        w.location({ .id = id, .name = name, .type = LocationType::AcceleratorStream, .group = group });
    };
    w.location({ .id = 0, .name = "host thread", .group = 0 });
    stream(1, "stream A1", 1);
    stream(2, "stream A2", 1);
    stream(3, "stream B1", 2);
    stream(4, "stream C1", 3);

    w.enter(0, 0, 0).leave(0, 100, 0);
    w.enter(1, 10, kernelRegion).leave(1, 30, kernelRegion).enter(1, 50, kernelRegion).leave(1, 60, kernelRegion);
    w.enter(2, 20, kernelRegion).leave(2, 40, kernelRegion);
    w.enter(3, 70, copyRegion).enter(3, 75, kernelRegion).leave(3, 85, kernelRegion).leave(3, 90, copyRegion);
    w.enter(4, 0, kernelRegion).leave(4, 25, kernelRegion).enter(4, 75, kernelRegion).leave(4, 100, kernelRegion);
    return w.write(dir);
}

// ------------------------------------------------------------ hand tables

// Which entry of the reply: one stream, one context (a stream group) or one
// GPU, each named as in the archive.
enum class Level { Stream, Context, Device };
struct Entry {
    Level level;
    std::string name;
    double idle;
    // The streams whose set maps to this entry; empty when another entry
    // holds that set already (a context of one stream has the stream's set).
    std::set<std::string> streams;
};

struct Row {
    const char* what;
    double start;
    double stop;
    // None: every location.
    std::optional<std::set<std::string>> selection;
    std::vector<Entry> entries;
};

// A stream is busy while any call is open on it (nested calls count once);
// a context while any of its streams is, a GPU while any of its contexts
// is. Only a GPU with more than one context has an entry of its own.
const std::vector<Row> rows {
    { "whole trace", 0, 100, std::nullopt,
        {
            { Level::Stream, "stream A1", 100 - 30, { "stream A1" } },
            { Level::Stream, "stream A2", 100 - 20, { "stream A2" } },
            { Level::Stream, "stream B1", 100 - 20, { "stream B1" } },
            { Level::Stream, "stream C1", 100 - 50, { "stream C1" } },
            // [10,40] and [50,60]
            { Level::Context, "context A", 100 - 40, { "stream A1", "stream A2" } },
            { Level::Context, "context B", 100 - 20, {} },
            { Level::Context, "context C", 100 - 50, {} },
            // [10,40], [50,60] and [70,90]
            { Level::Device, "gpu0", 100 - 60, { "stream A1", "stream A2", "stream B1" } },
        } },
    { "calls clipped to the window", 25, 75, std::nullopt,
        {
            { Level::Stream, "stream A1", 50 - 5 - 10, { "stream A1" } },
            { Level::Stream, "stream A2", 50 - 15, { "stream A2" } },
            { Level::Stream, "stream B1", 50 - 5, { "stream B1" } },
            // Its calls only touch the window's edges.
            { Level::Stream, "stream C1", 50, { "stream C1" } },
            // [25,40] and [50,60]
            { Level::Context, "context A", 50 - 25, { "stream A1", "stream A2" } },
            { Level::Context, "context B", 50 - 5, {} },
            { Level::Context, "context C", 50, {} },
            // [25,40], [50,60] and [70,75]
            { Level::Device, "gpu0", 50 - 30, { "stream A1", "stream A2", "stream B1" } },
        } },
    { "selected streams and the host thread", 0, 100, std::set<std::string> { "host thread", "stream A1", "stream B1" },
        {
            { Level::Stream, "stream A1", 100 - 30, { "stream A1" } },
            { Level::Stream, "stream B1", 100 - 20, { "stream B1" } },
            { Level::Context, "context A", 100 - 30, {} },
            { Level::Context, "context B", 100 - 20, {} },
            // [10,30], [50,60] and [70,90]
            { Level::Device, "gpu0", 100 - 50, { "stream A1", "stream B1" } },
        } },
};

// ------------------------------------------------------------- the server

// Location and group ids by their names in the trace's context.
struct Names {
    std::map<std::string, std::int32_t> locations;
    std::map<std::string, std::int32_t> groups;
};

Names namesOf(const Stp::TraceContext& context)
{
    Names names;
    for (const auto& [token, location] : context.locations.locations)
        names.locations[location.name] = token;
    for (const auto& [id, group] : context.locationGroups.groups)
        names.groups[group.name] = id;
    return names;
}

Ctp::IdleSummary::ClientRequest requestOf(const Row& row, const Names& names)
{
    Ctp::IdleSummary::ClientRequest request;
    request.startTime = row.start;
    request.stopTime = row.stop;
    if (row.selection) {
        std::vector<int> tokens;
        for (const std::string& name : *row.selection)
            tokens.push_back(names.locations.at(name));
        request.locationSelection = CompressedSet<int>::fromValues(tokens);
    }
    return request;
}

struct Answers {
    Names names;
    std::vector<Ctp::IdleSummary::ServerReply> replies;
};

Answers answersWith(std::uint32_t workers, const fs::path& anchor)
{
    InternalServer server(workers);
    Client client;
    EXPECT_TRUE(client.connect());
    Answers answers;
    [&] {
        const UniParListC open = ask(client, openRequest(anchor.string(), false, 1));
        ASSERT_FALSE(isError(open)) << textAt(open, Ctp::ReplyKey::ErrorMessage);
        const auto opened = payloadOf<Stp::TraceContext>(ask(client, request(Ctp::GET_CONTEXT, 2)));
        const UniParListC load = ask(client, loadRequest(opened, 3));
        ASSERT_FALSE(isError(load)) << textAt(load, Ctp::ReplyKey::ErrorMessage);
        answers.names = namesOf(payloadOf<Stp::TraceContext>(ask(client, request(Ctp::GET_CONTEXT, 4))));
        std::int32_t queryRef = 10;
        for (const Row& row : rows) {
            UniParListC list = request(Ctp::GET_IDLE_SUMMARY, ++queryRef);
            list.insert(Ctp::RequestKey::Payload, requestOf(row, answers.names));
            const UniParListC reply = ask(client, list);
            EXPECT_FALSE(isError(reply)) << row.what << ": " << textAt(reply, Ctp::ReplyKey::ErrorMessage);
            answers.replies.push_back(payloadOf<Ctp::IdleSummary::ServerReply>(reply));
        }
    }();
    shutDown(server, client);
    return answers;
}

// The reply a row's hand table describes, in the ids of this load.
Ctp::IdleSummary::ServerReply expectedReply(const Row& row, const Names& names)
{
    constexpr std::uint32_t none = 0xffffffffu;
    const std::int32_t host = names.groups.at("node host");
    const auto keyOf = [&](const Entry& entry) -> Ctp::IdleSummaryKey {
        switch (entry.level) {
        case Level::Stream:
            return { names.locations.at(entry.name), none, none };
        case Level::Context: {
            // The context's GPU is the device its streams run on.
            const std::string device = entry.name == "context C" ? "device gpu1" : "device gpu0";
            return { host, static_cast<std::uint32_t>(names.groups.at(device)),
                static_cast<std::uint32_t>(names.groups.at(entry.name)) };
        }
        case Level::Device:
            return { host, static_cast<std::uint32_t>(names.groups.at("device " + entry.name)), none };
        }
        return {};
    };
    Ctp::IdleSummary::ServerReply reply;
    reply.request = requestOf(row, names);
    for (const Entry& entry : row.entries) {
        const Ctp::IdleSummaryKey key = keyOf(entry);
        reply.idleSummaries[key] = Ctp::IdleTimes { entry.idle, row.stop - row.start };
        if (entry.streams.empty())
            continue;
        std::set<std::int32_t> tokens;
        for (const std::string& name : entry.streams)
            tokens.insert(names.locations.at(name));
        reply.locationGroupGpuStreamIds[tokens] = key;
    }
    return reply;
}

// The reply's figures as text, so that a failure shows what differs.
std::string describe(const Ctp::IdleSummary::ServerReply& reply)
{
    std::ostringstream text;
    for (const auto& [key, times] : reply.idleSummaries) {
        text << "(" << key.first << "," << key.second << "," << key.third << ") idle " << times.idleTime << " of "
             << times.totalTime << "\n";
    }
    for (const auto& [set, key] : reply.locationGroupGpuStreamIds) {
        text << "{";
        for (const std::int32_t location : set)
            text << " " << location;
        text << " } -> (" << key.first << "," << key.second << "," << key.third << ")\n";
    }
    return text.str();
}

TEST(Otf2IdleSummary, StreamsContextsAndGpusAnswerTheHandTableForEveryWorkerCount)
{
    testsupport::TempDir dir;
    const fs::path anchor = writeFixture(dir.path());
    std::optional<Answers> single;
    for (const std::uint32_t workers : { 1u, 2u, 4u }) {
        SCOPED_TRACE(std::to_string(workers) + " workers");
        const Answers answers = answersWith(workers, anchor);
        ASSERT_EQ(answers.replies.size(), rows.size());
        for (std::size_t k = 0; k < rows.size(); ++k) {
            const Ctp::IdleSummary::ServerReply expected = expectedReply(rows[k], answers.names);
            EXPECT_EQ(answers.replies[k], expected) << rows[k].what << "\n"
                                                    << describe(answers.replies[k]) << "expected\n"
                                                    << describe(expected);
        }
        // A GPU found through the set of its streams, as the client asks.
        const auto& whole = answers.replies.front();
        std::set<std::int32_t> gpu0;
        for (const char* name : { "stream A1", "stream A2", "stream B1" })
            gpu0.insert(answers.names.locations.at(name));
        EXPECT_EQ(whole.find(gpu0), (std::optional<Ctp::IdleTimes> { Ctp::IdleTimes { 40, 100 } }));
        if (!single) {
            single = answers;
            continue;
        }
        EXPECT_EQ(answers.replies, single->replies);
    }
}

} // namespace
