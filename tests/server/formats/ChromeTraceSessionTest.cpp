// Chrome trace-event JSON files loaded as the server loads a trace: a boss
// and 1, 2 or 4 workers in one process over the in-process RPC, the trace
// opened by its file name ("worker::session::openTrace"), then the context
// read and the events loaded on every worker. What the workers stored
// together (states, flow messages, counter samples, names, warnings) must
// not depend on the number of workers, and every process must be stored by
// exactly one worker.

#include "formats/TraceFormatRegistration.h"

#include "rpc/RpcRegistry.h"
#include "serialization/CtpError.h"
#include "serialization/OpenTraceMessages.h"
#include "worker/session/SessionManager.h"
#include "worker/session/WorkerSession.h"
#include "worker/statedb/StateDefinitions.h"
#include "worker/statedb/TdbStateTree.h"
#include "worker/store/CounterIoDefinitions.h"
#include "worker/store/IoEventStore.h"
#include "worker/store/UniFmt.h"

#include "server/formats/StoredStates.h"
#include "server/worker/SessionLoadTestSupport.h"
#include "server/worker/WorkerTreeTestSupport.h"
#include "support/TempDir.h"

#include "support/TestData.h"
#include "utils/GzipStream.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <optional>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include <unistd.h>

namespace {

namespace fs = std::filesystem;
using intercom::Channel;
using intercom::Priority;
using intercom::RpcRegistry;
using Manager = Worker::SessionManager;

constexpr const char* reportFunction = "test::reportChrome";

template <typename T> std::string num(T value)
{
    std::ostringstream out;
    out << value;
    return out.str();
}

struct LocationLines {
    std::vector<std::string> lines;
    std::string& at(std::size_t i) { return lines.at(i); }
    const std::string& at(std::size_t i) const { return lines.at(i); }

    template <typename Self, typename Fields> static void fields(Self& self, Fields& f) { f(self.lines); }
    ORVANE_ARRAY_HOOKS
};

// What one worker stored, in plain lists for the trip to the boss.
struct WorkerReport {
    std::uint32_t rank = 0;
    // Per own location: "process/thread", then its states ("enter f@t",
    // "leave@t").
    std::vector<LocationLines> states;
    // Per own location: its id, then "process/thread".
    std::vector<LocationLines> names;
    // "sender@time->receiver@time" by location id.
    std::vector<std::string> messages;
    std::vector<std::string> samples;
    // "type title", then the count.
    std::vector<LocationLines> warnings;
    std::vector<std::string> processNames;
    // "process/thread f@t: key=value, ..." per state with attributes;
    // texts resolved, as "key='text'".
    std::vector<std::string> attributes;
    // "context: function < parent context {key=value}", as defined.
    std::vector<std::string> contexts;
    // I/O definitions ("paradigm 1 posix", ...), then per own I/O event
    // "process/thread h<handle> o<operation> @start-end key=value".
    std::vector<std::string> ioDefinitions;
    std::vector<std::string> io;

    template <typename Self, typename Fields> static void fields(Self& self, Fields& f)
    {
        f(self.rank)(self.states)(self.names)(self.messages)(self.samples)(self.warnings)(self.processNames)(
            self.attributes)(self.contexts)(self.ioDefinitions)(self.io);
    }
    ORVANE_ARRAY_HOOKS
};

using Reports = std::vector<WorkerReport>;

std::string sortedValues(const std::unordered_map<std::int32_t, double>& values)
{
    std::map<std::int32_t, double> sorted(values.begin(), values.end());
    std::string text;
    for (const auto& [key, value] : sorted)
        text += " " + num(key) + "=" + num(value);
    return text;
}

void reportContextsAndIo(Worker::Session& session, WorkerReport& result)
{
    const StateDefinitions& definitions = session.definitions();
    for (std::uint32_t i = 0; i < definitions.contextCount(); ++i) {
        if (i == definitions.noStateContext())
            continue;
        const CallingContextNode& node = definitions.context(i);
        std::string function = "-";
        if (node.functionId >= 0) {
            const FunctionDefinition& f = definitions.function(node.functionId);
            function = f.name + (definitions.hasGroup(f.group) ? "[" + definitions.groupName(f.group) + "]" : "");
        }
        std::string line = num(node.id) + ": " + function + " < " + num(node.parentId);
        if (const AttributeList* properties = definitions.contextProperties(i))
            line += sortedValues({ properties->begin(), properties->end() });
        result.contexts.push_back(line);
    }
    std::sort(result.contexts.begin(), result.contexts.end());
    const Worker::IoDefinitions& io = session.definitionTables().io;
    for (const auto& [id, paradigm] : io.paradigms())
        result.ioDefinitions.push_back("paradigm " + num(id) + " " + paradigm.name);
    for (const auto& [id, operation] : io.operationTypes())
        result.ioDefinitions.push_back("operation " + num(id) + " " + operation.name);
    for (const auto& [id, file] : io.files())
        result.ioDefinitions.push_back("file " + num(id) + " " + file.name + sortedValues(file.attributes));
    for (const auto& [id, handle] : session.ioEvents().handles())
        result.ioDefinitions.push_back("handle " + num(id) + " " + handle.name + " file " + num(handle.file)
            + " paradigm " + num(handle.paradigm));
    std::sort(result.ioDefinitions.begin(), result.ioDefinitions.end());
}

WorkerReport report(Worker::Session& session)
{
    WorkerReport result;
    result.rank = session.workerRank();
    const auto& groups = session.definitionTables().locationGroups.groups;
    auto processOf = [&](std::int32_t location) -> std::string {
        for (const auto& [id, group] : groups) {
            if (group.type == 0
                && std::find(group.members.begin(), group.members.end(), location) != group.members.end())
                return group.name;
        }
        return "?";
    };
    // Processes as "name" or "name > child, child"; the system-tree root
    // as "root: name".
    for (const auto& [id, group] : groups) {
        if (group.type != 0)
            continue;
        std::vector<std::string> children;
        for (const std::int32_t child : group.subGroups)
            children.push_back(groups.count(child) ? groups.at(child).name : "?");
        std::sort(children.begin(), children.end());
        std::string line = group.name;
        for (std::size_t i = 0; i < children.size(); ++i)
            line += (i ? ", " : " > ") + children[i];
        result.processNames.push_back(line);
    }
    const std::int32_t root = session.definitionTables().locationGroups.systemTreeRoot;
    if (groups.count(root))
        result.processNames.push_back("root: " + groups.at(root).name);
    std::sort(result.processNames.begin(), result.processNames.end());
    LocationTable& table = session.locationTable();
    for (const std::int32_t id : table.ids()) {
        if (!session.traceFormat()->ownsLocation(id))
            continue;
        const std::string name = processOf(id) + "/" + table.entry(table.indexOf(id)).name;
        result.names.push_back({ { num(id), name } });
        result.states.push_back({ { name } });
        std::vector<std::string>& events = result.states.back().lines;
        if (session.usesTreeForm()) {
            if (const auto* location = session.treeDatabase().treeLocation(id)) {
                const StateDefinitions& definitions = session.definitions();
                for (const auto& event : location->events()) {
                    if (event.context == definitions.noStateContext())
                        continue;
                    const std::string context = "#" + num(definitions.context(event.context).id);
                    events.push_back((event.kind == TdbStateTree::enterKind ? "enter " : "leave ") + context + "@"
                        + num(event.time));
                }
            }
        }
        if (const auto* group = session.ioEvents().findGroup(id)) {
            std::map<std::int32_t, std::string> lines;
            for (const auto& [paradigm, list] : group->lists) {
                std::uint64_t index = 0;
                for (const auto& record : list) {
                    std::string line = name + " h" + num(record.handle) + " o" + num(record.operation) + " @"
                        + num(record.start) + "-" + num(record.end);
                    if (const auto table = group->attributeTables.find(paradigm);
                        table != group->attributeTables.end()) {
                        if (const auto* values = table->second.find(index))
                            line += sortedValues({ values->begin(), values->end() });
                    }
                    ++index;
                    result.io.push_back(line);
                }
            }
        }
        if (const auto* location = session.stackDatabase().stackLocation(id)) {
            std::uint64_t number = 0;
            for (const auto& event : location->events()) {
                if (const auto* list = location->attributesOf(number++)) {
                    const auto& tables = session.definitionTables();
                    std::vector<std::string> values;
                    for (const auto& [key, value] : *list) {
                        const auto attribute = tables.attributes.find(key);
                        const bool text = attribute != tables.attributes.end() && attribute->second.type == 7;
                        const std::string keyName = attribute != tables.attributes.end() ? attribute->second.name : "?";
                        const auto string = tables.attributeStrings.find(static_cast<std::int32_t>(value));
                        values.push_back(keyName + "="
                            + (text ? "'" + (string != tables.attributeStrings.end() ? string->second : "?") + "'"
                                    : num(value)));
                    }
                    std::sort(values.begin(), values.end());
                    std::string line = name + " @" + num(event.time) + ":";
                    for (const std::string& v : values)
                        line += " " + v;
                    result.attributes.push_back(line);
                }
                if (std::optional<std::string> text = storedstates::eventText(session.definitions(), event))
                    events.push_back(std::move(*text));
            }
        }
    }
    for (const auto& [origin, location] : session.messages().locations()) {
        for (const auto& event : location.events)
            result.messages.push_back(num(origin) + "@" + num(event.sendTime) + "->" + num(event.receiver) + "@"
                + num(event.sendTime + event.duration));
    }
    // The counters hold their values at points in time: a point per sample.
    for (const auto& [id, counter] : session.counters().counters()) {
        for (const auto& [location, series] : counter.series) {
            for (const auto& point : series)
                result.samples.push_back(
                    num(location) + ":" + num(id) + "@" + num(point.time) + "=" + num(point.value));
        }
    }
    reportContextsAndIo(session, result);
    for (const auto& [type, texts] : session.traceFormat()->warnings()) {
        for (const auto& [text, entry] : texts)
            result.warnings.push_back({ { num(type) + " " + text, num(entry.count) } });
    }
    return result;
}

// All workers' stores, merged, with every location name replaced for
// messages and samples.
struct Loaded {
    std::map<std::string, std::vector<std::string>> states;
    std::vector<std::string> messages;
    std::vector<std::string> samples;
    std::map<std::string, std::uint64_t> warnings;
    std::vector<std::string> processNames;
    std::vector<std::string> attributes;
    std::vector<std::string> contexts;
    std::vector<std::string> ioDefinitions;
    std::vector<std::string> io;
    std::string error;
};

Loaded merge(const Reports& reports)
{
    Loaded loaded;
    std::map<std::int32_t, std::string> names;
    for (const WorkerReport& r : reports) {
        for (const auto& entry : r.names)
            EXPECT_TRUE(names.emplace(std::stoi(entry.at(0)), entry.at(1)).second) << entry.at(1) << " stored twice";
    }
    auto nameOf = [&](const std::string& id) {
        const auto found = names.find(std::stoi(id));
        return found == names.end() ? "#" + id : found->second;
    };
    for (const WorkerReport& r : reports) {
        for (const auto& entry : r.states)
            EXPECT_TRUE(
                loaded.states.emplace(entry.at(0), std::vector<std::string>(entry.lines.begin() + 1, entry.lines.end()))
                    .second)
                << entry.at(0) << " stored twice";
        for (const std::string& m : r.messages) {
            const auto at = m.find('@');
            const auto arrow = m.find("->");
            const auto at2 = m.find('@', arrow);
            loaded.messages.push_back(nameOf(m.substr(0, at)) + m.substr(at, arrow - at) + "->"
                + nameOf(m.substr(arrow + 2, at2 - arrow - 2)) + m.substr(at2));
        }
        for (const std::string& s : r.samples) {
            const auto colon = s.find(':');
            loaded.samples.push_back(nameOf(s.substr(0, colon)) + s.substr(colon));
        }
        for (const auto& entry : r.warnings)
            loaded.warnings[entry.at(0)] += std::stoull(entry.at(1));
        if (r.rank == 0) {
            loaded.processNames = r.processNames;
            loaded.contexts = r.contexts;
            loaded.ioDefinitions = r.ioDefinitions;
        }
        loaded.io.insert(loaded.io.end(), r.io.begin(), r.io.end());
        loaded.attributes.insert(loaded.attributes.end(), r.attributes.begin(), r.attributes.end());
    }
    std::sort(loaded.messages.begin(), loaded.messages.end());
    std::sort(loaded.samples.begin(), loaded.samples.end());
    std::sort(loaded.attributes.begin(), loaded.attributes.end());
    std::sort(loaded.io.begin(), loaded.io.end());
    // Every worker defines the same contexts and I/O resources.
    for (const WorkerReport& r : reports) {
        EXPECT_EQ(r.contexts, loaded.contexts) << "worker " << r.rank;
        EXPECT_EQ(r.ioDefinitions, loaded.ioDefinitions) << "worker " << r.rank;
    }
    return loaded;
}

// Loads file by its name, or, streamed, from chunks of its bytes sent by
// the boss before the context is read. onePass reads the events together
// with the definitions.
Loaded loadInTree(std::uint32_t workers, const std::string& file, bool streamed = false, bool onePass = false)
{
    Reports all;
    std::string error;
    const std::uint64_t id = 7;
    workertreetest::runSessionTree(
        workers,
        [](RpcRegistry& registry, Manager& manager) {
            registry.registerFunction(reportFunction,
                [&manager](std::uint64_t session) { return Reports { report(*manager.getSession(session)) }; });
        },
        [&](RpcRegistry& boss) {
            boss.getCollective<void(std::uint64_t)>(Channel::DOWN, Priority::High, Manager::openSessionFunction)(id);
            try {
                Stp::OpenTrace::BossRequest request;
                request.request.fileName = file;
                std::vector<std::vector<std::byte>> chunks;
                if (streamed) {
                    std::ifstream in(file, std::ios::binary);
                    const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
                    const std::size_t size = bytes.size() / 3 + 1;
                    for (std::size_t at = 0; at < bytes.size(); at += size) {
                        const auto* begin = reinterpret_cast<const std::byte*>(bytes.data()) + at;
                        chunks.emplace_back(begin, begin + std::min(size, bytes.size() - at));
                    }
                    chunks.emplace_back();
                    request.streaming = true;
                    request.fileSize = bytes.size();
                }
                boss.getCollective<Stp::OpenTrace::ContextData(std::uint64_t, Stp::OpenTrace::BossRequest)>(
                    Channel::DOWN, Priority::Low, Manager::openTraceFunction,
                    [](Stp::OpenTrace::ContextData kept, Stp::OpenTrace::ContextData, unsigned) { return kept; })(
                    id, request);
                for (std::vector<std::byte>& chunk : chunks)
                    boss.getCollective<void(std::uint64_t, std::vector<std::byte>)>(
                        Channel::DOWN, Priority::High, Manager::appendFileChunkFunction)(id, std::move(chunk));
                if (onePass) {
                    workertreetest::readContextEverywhere(boss, id, true);
                    boss.getCollective<Stp::LoadEvents::WorkerReply(std::uint64_t, std::uint64_t,
                        Ctp::LoadEvents::ClientRequest)>(Channel::DOWN, Priority::Low, Manager::loadEventsFunction,
                        [](Stp::LoadEvents::WorkerReply kept, Stp::LoadEvents::WorkerReply, unsigned) { return kept; })(
                        id, workertreetest::firstLoad, workertreetest::loadEverything());
                } else
                    workertreetest::loadThroughSession(boss, id);
                all = boss.getCollective<Reports(std::uint64_t)>(
                    Channel::DOWN, Priority::Low, reportFunction, [](Reports a, Reports b, unsigned) {
                        a.insert(a.end(), b.begin(), b.end());
                        return a;
                    })(id);
            } catch (const Ctp::Error& e) {
                error = e.what();
                if (error.empty())
                    error = "error";
            }
            boss.getCollective<void(std::uint64_t)>(Channel::DOWN, Priority::High, Manager::closeTraceFunction)(id);
        });
    Loaded loaded = merge(all);
    loaded.error = error;
    return loaded;
}

class ChromeTraceTest : public testing::Test {
protected:
    static void SetUpTestSuite()
    {
        Formats::registerTraceFormats();
        s_dir.emplace();
    }
    static void TearDownTestSuite() { s_dir.reset(); }

    static std::string write(const std::string& name, const std::string& text)
    {
        const fs::path path = s_dir->path() / name;
        std::ofstream(path, std::ios::binary) << text;
        return path.string();
    }
    static std::string writeGzip(const std::string& name, const std::string& text)
    {
        const fs::path path = s_dir->path() / name;
        gzofstream out(path.c_str());
        out << text;
        out.close();
        return path.string();
    }

    static std::optional<testsupport::TempDir> s_dir;
};

std::optional<testsupport::TempDir> ChromeTraceTest::s_dir;

// One JSON input and what loading it must give.
struct Case {
    std::string name;
    std::string json;
    std::map<std::string, std::vector<std::string>> states;
    std::vector<std::string> messages;
    std::map<std::string, std::uint64_t> warnings;
    std::vector<std::string> samples = {};
    std::vector<std::string> processNames = {};
    std::vector<std::string> attributes = {};
};

std::string events(const std::string& list)
{
    return "{\"traceEvents\": [" + list + "]}";
}

const std::vector<Case>& cases()
{
    static const std::vector<Case> table = {
        { "complete events nest by time, not file order",
            events(R"({"ph":"X","name":"inner","pid":1,"tid":1,"ts":12,"dur":3},
                  {"ph":"X","name":"outer","pid":1,"tid":1,"ts":10,"dur":10},
                  {"ph":"X","name":"next","pid":1,"tid":1,"ts":20,"dur":1})"),
            { { "Process 1/Thread 1",
                { "enter outer@0", "enter inner@2000", "leave@5000", "leave@10000", "enter next@10000",
                    "leave@11000" } } },
            {}, {} },
        { "begin/end nested, out of order and unmatched", events(R"({"ph":"E","pid":1,"tid":1,"ts":30},
                  {"ph":"B","name":"a","pid":1,"tid":1,"ts":10},
                  {"ph":"B","name":"b","pid":1,"tid":1,"ts":15},
                  {"ph":"E","pid":1,"tid":1,"ts":20},
                  {"ph":"E","name":"zzz","pid":1,"tid":1,"ts":25},
                  {"ph":"E","pid":1,"tid":1,"ts":5},
                  {"ph":"B","name":"open","pid":1,"tid":2,"ts":26})"),
            { { "Process 1/Thread 1", { "enter a@5000", "enter b@10000", "leave@15000", "leave@20000" } },
                { "Process 1/Thread 2", { "enter open@21000", "leave@25000" } } },
            {},
            { { "7 End event without begin", 2 }, { "8 End event does not match its begin", 1 },
                { "8 Begin event without end", 1 } } },
        { "overlapping complete events are clipped", events(R"({"ph":"X","name":"a","pid":1,"tid":1,"ts":0,"dur":10},
                  {"ph":"X","name":"b","pid":1,"tid":1,"ts":5,"dur":10})"),
            { { "Process 1/Thread 1", { "enter a@0", "enter b@5000", "leave@10000", "leave@10000" } } }, {},
            { { "8 Overlapping events clipped", 1 } } },
        { "flows pair in file order across threads and processes",
            events(R"({"ph":"X","name":"w","pid":1,"tid":1,"ts":0,"dur":1},
                  {"ph":"s","cat":"c","id":7,"pid":1,"tid":1,"ts":1},
                  {"ph":"t","cat":"c","id":7,"pid":2,"tid":5,"ts":3},
                  {"ph":"f","cat":"c","id":7,"pid":3,"tid":9,"ts":6,"bp":"e"},
                  {"ph":"f","cat":"c","id":8,"pid":3,"tid":9,"ts":7},
                  {"ph":"f","cat":"c","id":8,"pid":2,"tid":5,"ts":8},
                  {"ph":"f","cat":"c","id":9,"pid":3,"tid":9,"ts":9},
                  {"ph":"s","cat":"c","id":9,"pid":2,"tid":5,"ts":4},
                  {"ph":"s","cat":"other","id":7,"pid":1,"tid":1,"ts":8},
                  {"ph":"s","cat":"c","id":3,"pid":1,"tid":1,"ts":2,"s":"t"},
                  {"ph":"f","cat":"c","id":3,"pid":2,"tid":5,"ts":5,"s":"t"})"),
            { { "Process 1/Thread 1", { "enter w@0", "leave@1000" } }, { "Process 2/Thread 5", {} },
                { "Process 3/Thread 9", {} } },
            { "Process 1/Thread 1@1000->Process 2/Thread 5@3000", "Process 2/Thread 5@4000->Process 3/Thread 9@9000" },
            { { "7 Flow event", 2 } } },
        { "metadata names processes and threads; the first name stays",
            events(R"({"ph":"M","name":"process_name","pid":4,"args":{"name":"server"}},
                  {"ph":"M","name":"process_labels","pid":4,"args":{"labels":"GPU 0"}},
                  {"ph":"M","name":"thread_name","pid":4,"tid":2,"args":{"name":"main"}},
                  {"ph":"M","name":"thread_name","pid":4,"tid":2,"args":{"name":"other"}},
                  {"ph":"M","name":"process_name","pid":4,"args":{"name":"server"}},
                  {"ph":"X","name":"f","pid":4,"tid":2,"ts":1,"dur":1},
                  {"ph":"X","name":"g","pid":"str","tid":"t","ts":1,"dur":2})"),
            { { "server: GPU 0/main", { "enter f@0", "leave@1000" } }, { "str/t", { "enter g@0", "leave@2000" } } }, {},
            { { "5 Thread name redefined", 1 } }, {},
            { "root: machine", "machine > server: GPU 0, str", "server: GPU 0", "str" } },
        { "a process names its parent",
            events(R"({"ph":"M","name":"process_name","pid":3,"args":{"name":"child","parent_pid":1}},
                  {"ph":"M","name":"process_name","pid":1,"args":{"name":"parent"}},
                  {"ph":"X","name":"f","pid":1,"tid":1,"ts":0,"dur":1},
                  {"ph":"X","name":"f","pid":2,"tid":1,"ts":0,"dur":1},
                  {"ph":"X","name":"f","pid":3,"tid":1,"ts":0,"dur":1})"),
            { { "parent/Thread 1", { "enter f@0", "leave@1000" } },
                { "Process 2/Thread 1", { "enter f@0", "leave@1000" } },
                { "child/Thread 1", { "enter f@0", "leave@1000" } } },
            {}, {}, {}, { "Process 2", "child", "machine > Process 2, parent", "parent > child", "root: machine" } },
        { "arguments become state attributes typed over the whole file",
            events(R"({"ph":"X","name":"f","pid":1,"tid":1,"ts":0,"dur":1,"args":{"n":3,"k":"x","o":{"i":1}}},
                  {"ph":"B","name":"g","pid":2,"tid":1,"ts":1,"args":{"n":2.5,"k":7,"name":"reserved"}},
                  {"ph":"E","pid":2,"tid":1,"ts":2},
                  {"ph":"X","name":"h","pid":3,"tid":1,"ts":3,"dur":1,"args":{"k":"x","m":"42","t":true}},
                  {"ph":"X","name":"i","pid":3,"tid":1,"ts":4,"dur":1,"args":{"m":"4.5e1","k":8}})"),
            { { "Process 1/Thread 1", { "enter f@0", "leave@1000" } },
                { "Process 2/Thread 1", { "enter g@1000", "leave@2000" } },
                { "Process 3/Thread 1", { "enter h@3000", "leave@4000", "enter i@4000", "leave@5000" } } },
            {}, {}, {}, {},
            { "Process 1/Thread 1 @0: k='x' n=3 o.i=1", "Process 2/Thread 1 @1000: k='7' n=2.5",
                "Process 3/Thread 1 @3000: k='x' m=42 t=1", "Process 3/Thread 1 @4000: k='8' m=45" } },
        { "the time frame of \"otherData\" starts the trace",
            R"({"otherData":{"startTime":5,"endTime":100,"version":"x"},"traceEvents":[
                {"ph":"X","name":"f","pid":1,"tid":1,"ts":10,"dur":1}]})",
            { { "Process 1/Thread 1", { "enter f@5000", "leave@6000" } } }, {}, {} },
        { "\"cc\" without stack frames keeps the states by name",
            events(R"({"ph":"X","name":"f","pid":1,"tid":1,"ts":0,"dur":1,"args":{"cc":3}})"),
            { { "Process 1/Thread 1", { "enter f@0", "leave@1000" } } }, {}, {} },
        { "a single process is the root", events(R"({"ph":"X","name":"f","pid":1,"tid":1,"ts":0,"dur":1})"),
            { { "Process 1/Thread 1", { "enter f@0", "leave@1000" } } }, {}, {}, {},
            { "Process 1", "root: Process 1" } },
        { "counters and instants", events(R"({"ph":"C","name":"mem","pid":1,"ts":2,"args":{"heap":5,"stack":1.5}},
                  {"ph":"C","name":"mem","pid":1,"ts":1,"args":{"heap":4,"bad":"x"}},
                  {"ph":"i","name":"now","pid":1,"tid":1,"ts":0,"s":"g"},
                  {"ph":"X","name":"f","pid":1,"tid":1,"ts":0,"dur":1})"),
            { { "Process 1/Counters", {} }, { "Process 1/Thread 1", { "enter f@0", "leave@1000" } } }, {},
            { { "4 Counter value is not a number", 1 } },
            { "Process 1/Counters:0@1000=4", "Process 1/Counters:0@2000=5", "Process 1/Counters:1@2000=1.5" } },
        { "a bare array may lack its closing bracket",
            R"([{"ph":"X","name":"f","pid":1,"tid":1,"ts":0,"dur":1},
             {"ph":"X","name":"g","pid":1,"tid":1,"ts":1,"dur":1},
            )",
            { { "Process 1/Thread 1", { "enter f@0", "leave@1000", "enter g@1000", "leave@2000" } } }, {}, {} },
        { "hostile values are dropped with a warning",
            R"([{"ph":"X","name":"f","pid":1,"tid":1,"ts":0,"dur":1},
             {"ph":"X","name":"nan","pid":1,"tid":1,"ts":NaN,"dur":1},
             {"ph":"X","name":"inf","pid":1,"tid":1,"ts":1,"dur":Infinity},
             {"ph":"X","name":"huge","pid":1,"tid":1,"ts":18446744073709551615,"dur":1},
             {"ph":"X","name":"text","pid":1,"tid":1,"ts":"nan","dur":1},
             {"ph":"X","name":"nodur","pid":1,"tid":1,"ts":1},
             {"ph":"X","name":"nopid","tid":1,"ts":1,"dur":1},
             {"ph":"B","name":"notid","pid":1,"ts":1},
             {"ph":"X","name":"badpid","pid":1.5,"tid":1,"ts":1,"dur":1},
             {"ph":"q","pid":1,"tid":1,"ts":1},
             {"ph":"b","pid":1,"tid":1,"ts":1},
             {"name":"nophase","pid":1,"tid":1,"ts":1},
             {"ph":"X","name":"g","pid":1,"tid":1,"ts":"2","dur":1,"foo":1}])",
            { { "Process 1/Thread 1", { "enter f@0", "leave@1000", "enter g@2000", "leave@3000" } } }, {},
            { { "10 Invalid timestamp", 3 }, { "10 Invalid duration", 1 }, { "7 Event without duration", 1 },
                { "7 Event without process id", 1 }, { "7 Event without thread id", 1 }, { "10 Invalid process id", 1 },
                { "7 Unknown phase type", 1 }, { "7 Async event", 1 }, { "4 foo", 1 } } },
    };
    return table;
}

class ChromeFixtureTest : public ChromeTraceTest, public testing::WithParamInterface<std::uint32_t> { };

TEST_P(ChromeFixtureTest, FixturesGiveTheirStatesMessagesAndWarnings)
{
    int n = 0;
    for (const Case& c : cases()) {
        SCOPED_TRACE(c.name);
        const std::string file = write("case" + std::to_string(n++) + ".json", c.json);
        const Loaded loaded = loadInTree(GetParam(), file);
        ASSERT_EQ(loaded.error, "");
        EXPECT_EQ(loaded.states, c.states);
        std::vector<std::string> messages = c.messages;
        std::sort(messages.begin(), messages.end());
        EXPECT_EQ(loaded.messages, messages);
        EXPECT_EQ(loaded.warnings, c.warnings);
        std::vector<std::string> samples = c.samples;
        std::sort(samples.begin(), samples.end());
        EXPECT_EQ(loaded.samples, samples);
        if (!c.processNames.empty()) {
            std::vector<std::string> names = c.processNames;
            std::sort(names.begin(), names.end());
            EXPECT_EQ(loaded.processNames, names);
        }
        std::vector<std::string> attributes = c.attributes;
        std::sort(attributes.begin(), attributes.end());
        EXPECT_EQ(loaded.attributes, attributes);
        // The same bytes streamed by the boss load alike.
        const Loaded streamed = loadInTree(GetParam(), file, true);
        ASSERT_EQ(streamed.error, "");
        EXPECT_EQ(streamed.states, loaded.states);
        EXPECT_EQ(streamed.messages, loaded.messages);
        EXPECT_EQ(streamed.warnings, loaded.warnings);
        EXPECT_EQ(streamed.attributes, loaded.attributes);
    }
}

INSTANTIATE_TEST_SUITE_P(Workers, ChromeFixtureTest, testing::Values(1u, 2u, 4u));

// Damage the format does not allow fails the load with an error; it never
// loads as a shorter trace.
TEST_F(ChromeTraceTest, DamagedInputFailsTheLoad)
{
    const std::string event = R"({"ph":"X","name":"f","pid":1,"tid":1,"ts":0,"dur":1})";
    std::string many = "[";
    for (int i = 0; i < 20000; ++i)
        many += (i ? "," : "") + event;
    many += "]";
    std::string compressed;
    {
        const std::string whole = writeGzip("whole.json.gz", many);
        std::ifstream in(whole, std::ios::binary);
        compressed.assign(std::istreambuf_iterator<char>(in), {});
    }
    struct Row {
        std::string name;
        std::string file;
    };
    const std::vector<Row> rows = {
        { "truncated inside an event", write("t1.json", "[" + event + "," + event.substr(0, 20)) },
        { "an object document cut short", write("t2.json", "{\"traceEvents\":[" + event + ",") },
        { "garbage after the document", write("t3.json", "[" + event + "] x") },
        { "a string that never ends", write("t4.json", "[" + event + ",\"abc") },
        { "nesting beyond the limit",
            write("t5.json", "[{\"ph\":\"X\",\"args\":" + std::string(1000, '[') + std::string(1000, ']') + "}]") },
        { "a truncated gzip stream", write("t6.json.gz", compressed.substr(0, compressed.size() / 2)) },
        { "a top level that is a single number", write("t7.json", "5") },
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        for (const std::uint32_t workers : { 1u, 2u }) {
            const Loaded loaded = loadInTree(workers, row.file);
            EXPECT_NE(loaded.error, "");
            EXPECT_TRUE(loaded.states.empty());
        }
    }
    // Streamed, the cut gzip stream fails just the same.
    EXPECT_NE(loadInTree(2, rows[5].file, true).error, "");
    // The whole compressed file loads, from its file and streamed.
    for (const bool streamed : { false, true }) {
        const Loaded whole = loadInTree(2, s_dir->path() / "whole.json.gz", streamed);
        EXPECT_EQ(whole.error, "");
        ASSERT_EQ(whole.states.size(), 1u);
        EXPECT_EQ(whole.states.begin()->second.size(), 40000u);
    }
}

// A file that is no trace-event document fails the load with an error that
// names the file and says what it holds instead; read from its file or
// streamed, plain or compressed.
TEST_F(ChromeTraceTest, NoTraceEventDocumentIsNamedInTheError)
{
    struct Row {
        std::string name;
        std::string text;
        bool compressed;
        std::string says;
    };
    const std::vector<Row> rows = {
        { "empty", "", false, "is empty" },
        { "white-space", " \n\t ", false, "holds only white space" },
        { "zero", "0", false, "its top level is a number" },
        { "null", "null", false, "its top level is null" },
        { "string", "\"x\"", false, "its top level is a string" },
        { "true", "true", false, "its top level is a boolean" },
        { "number-events", R"({"traceEvents":5})", false, "its \"traceEvents\" member is a number" },
        { "object-events", R"({"traceEvents":{"ph":"X"}})", false, "its \"traceEvents\" member is an object" },
        { "other-object", R"({"name":"w","workflow":{"tasks":[]}})", false, "has no \"traceEvents\" array" },
        { "nul-after-document", std::string("[]\0[{\"ph\":\"X\"}]", 14), false, "a NUL byte" },
        { "cut", R"([{"ph":"X","na)", false, "the trace is not valid JSON" },
        { "empty-gz", "", true, "is empty once decompressed" },
        { "null-gz", "null", true, "its top level is null" },
    };
    // Worker counts, and whether the boss streams the bytes.
    const std::vector<std::pair<std::uint32_t, bool>> loads = { { 1u, false }, { 2u, false }, { 2u, true } };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        const std::string name = "bad-" + row.name + (row.compressed ? ".json.gz" : ".json");
        const std::string file = row.compressed ? writeGzip(name, row.text) : write(name, row.text);
        for (const auto& [workers, streamed] : loads) {
            const std::string error = loadInTree(workers, file, streamed).error;
            EXPECT_NE(error.find("'" + file + "'"), std::string::npos) << error;
            EXPECT_NE(error.find(row.says), std::string::npos) << error;
        }
    }
    // What the format allows stays a trace, if an empty one.
    for (const std::string text : { "[]", R"({"traceEvents":[]})", R"({"displayTimeUnit":"ns"})" })
        EXPECT_EQ(loadInTree(2, write("allowed.json", text)).error, "") << text;
}

// A number that comes before the first text of its key: a reading in two
// passes knows the key's type from the start and keeps the number as text;
// a single pass (a streamed trace) can only drop it, with a warning.
TEST_F(ChromeTraceTest, NumberBeforeTheFirstTextOfItsKey)
{
    const std::string file = write("number-then-text.json", events(R"(
        {"ph":"X","name":"f","pid":1,"tid":1,"ts":0,"dur":1,"args":{"k":7}},
        {"ph":"X","name":"f","pid":2,"tid":1,"ts":1,"dur":1,"args":{"k":"x"}})"));
    for (const std::uint32_t workers : { 1u, 2u }) {
        const Loaded twoPasses = loadInTree(workers, file);
        EXPECT_EQ(twoPasses.attributes,
            (std::vector<std::string> { "Process 1/Thread 1 @0: k='7'", "Process 2/Thread 1 @1000: k='x'" }));
        EXPECT_TRUE(twoPasses.warnings.empty());
        const Loaded streamed = loadInTree(workers, file, true);
        EXPECT_EQ(streamed.attributes, (std::vector<std::string> { "Process 2/Thread 1 @1000: k='x'" }));
        EXPECT_EQ(streamed.warnings, (std::map<std::string, std::uint64_t> { { "4 Argument value dropped", 1 } }));
    }
}

// Stack frames of "callingContexts" and what loading them must give.
struct ContextCase {
    std::string name;
    std::string frames;
    std::vector<std::string> contexts;
    std::map<std::string, std::uint64_t> warnings = {};
};

std::string withFrames(const std::string& frames)
{
    return R"({"callingContexts":)" + frames
        + R"(,"traceEvents":[{"ph":"X","name":"f","pid":1,"tid":1,"ts":0,"dur":1}]})";
}

class ChromeContextTest : public ChromeTraceTest, public testing::WithParamInterface<std::uint32_t> { };

TEST_P(ChromeContextTest, StackFramesBecomeCallingContextsParentsFirst)
{
    const std::vector<ContextCase> rows = {
        { "parents listed first", R"({"1":{"name":"a"},"2":{"name":"b","parent":1},"3":{"name":"c","parent":2}})",
            { "0: a[Application] < -1", "1: b[Application] < 0", "2: c[Application] < 1" } },
        { "a child before its parent waits for it", R"({"2":{"name":"b","parent":1},"1":{"name":"a"}})",
            { "0: a[Application] < -1", "1: b[Application] < 0" } },
        { "a parent that occurs nowhere", R"({"5":{"name":"x","parent":99}})", { "0: x[Application] < -1" } },
        { "the first of two frames with one id wins", R"({"1":{"name":"first"},"1":{"name":"second"}})",
            { "0: first[Application] < -1" } },
        { "also while both wait",
            R"({"2":{"name":"p1","parent":1},"2":{"name":"p2","parent":1},"2":{"name":"p3"},"1":{"name":"a"}})",
            { "0: a[Application] < -1", "1: p1[Application] < 0" } },
        { "a frame that is its own parent", R"({"1":{"name":"s","parent":1}})", { "0: s[Application] < -1" } },
        { "two frames naming each other", R"({"1":{"name":"a","parent":2},"2":{"name":"b","parent":1}})",
            { "0: b[Application] < -1", "1: a[Application] < 0" } },
        { "the category is the group only after the name",
            R"({"1":{"category":"early","name":"f1"},"2":{"name":"f2","category":"late"}})",
            { "0: f1[Application] < -1", "1: f2[late] < -1" } },
        { "hexadecimal and decimal ids name the same frames",
            R"({"0x10":{"name":"h"},"17":{"name":"d","parent":"0X10"},"16":{"name":"dup"},"0X11":{"name":"dup2"}})",
            { "0: h[Application] < -1", "1: d[Application] < 0" } },
        { "a scalar frame has nothing but its id", R"({"1":5,"2":{"parent":1}})", { "0: - < -1", "1: - < 0" } },
        { "arguments become context properties; unknown keys are reported",
            R"({"1":{"name":"a","args":{"line":12,"file":"x.py"},"foo":1,"bar":{"x":1}}})",
            { "0: a[Application] < -1 1=12 2=0" }, { { "4 foo", 1 }, { "4 bar", 1 } } },
        { "invalid parents are no parents",
            R"({"1":{"name":"a"},"2":{"name":"b","parent":-1},"3":{"name":"c","parent":1.5},
              "4":{"name":"d","parent":null}})",
            { "0: a[Application] < -1", "1: b[Application] < -1", "2: c[Application] < -1", "3: d[Application] < -1" },
            { { "10 Invalid stack frame parent", 2 } } },
        { "a dictionary that is no object is passed over", R"([1,2])", {} },
    };
    int n = 0;
    for (const ContextCase& row : rows) {
        SCOPED_TRACE(row.name);
        const std::string file = write("frames" + std::to_string(n++) + ".json", withFrames(row.frames));
        for (const bool streamed : { false, true }) {
            const Loaded loaded = loadInTree(GetParam(), file, streamed);
            ASSERT_EQ(loaded.error, "");
            EXPECT_EQ(loaded.contexts, row.contexts);
            EXPECT_EQ(loaded.warnings, row.warnings);
        }
    }
}

TEST_P(ChromeContextTest, StatesNameTheirContextsByCc)
{
    // The dictionary may follow the events.
    const std::string file = write("cc.json", R"({"traceEvents":[
        {"ph":"B","name":"ignored","pid":1,"tid":1,"ts":0,"args":{"cc":1}},
        {"ph":"X","name":"w","pid":1,"tid":1,"ts":1,"dur":2,"args":{"cc":"0x2"}},
        {"ph":"B","name":"no context","pid":1,"tid":1,"ts":1},
        {"ph":"E","pid":1,"tid":1,"ts":5,"args":{"cc":1}},
        {"ph":"X","name":"lost","pid":1,"tid":1,"ts":6,"dur":1,"args":{"cc":9}},
        {"ph":"X","name":"bad","pid":1,"tid":1,"ts":6,"dur":1,"args":{"cc":1.5}},
        {"ph":"X","name":"w","pid":2,"tid":1,"ts":0,"dur":1,"args":{"cc":2}},
        {"ph":"X","name":"w","pid":3,"tid":7,"ts":3,"dur":0,"args":{"cc":1}}],
      "callingContexts":{"2":{"name":"work","parent":1},"1":{"name":"main"}}})");
    for (const bool streamed : { false, true }) {
        SCOPED_TRACE(streamed ? "streamed" : "from the file");
        const Loaded loaded = loadInTree(GetParam(), file, streamed);
        ASSERT_EQ(loaded.error, "");
        EXPECT_EQ(
            loaded.contexts, (std::vector<std::string> { "0: main[Application] < -1", "1: work[Application] < 0" }));
        const std::map<std::string, std::vector<std::string>> states
            = { { "Process 1/Thread 1", { "enter #0@0", "enter #1@1000", "leave #1@3000", "leave #0@5000" } },
                  { "Process 2/Thread 1", { "enter #1@0", "leave #1@1000" } },
                  { "Process 3/Thread 7", { "enter #0@3000", "leave #0@3000" } } };
        EXPECT_EQ(loaded.states, states);
        EXPECT_EQ(loaded.warnings,
            (std::map<std::string, std::uint64_t> { { "7 State Event", 2 }, { "10 Invalid calling context", 1 } }));
    }
}

INSTANTIATE_TEST_SUITE_P(Workers, ChromeContextTest, testing::Values(1u, 2u, 4u));

// Damage inside "callingContexts" fails the load.
TEST_F(ChromeTraceTest, BrokenStackFramesFailTheLoad)
{
    for (const std::string frames : { R"({"abc":{"name":"a"}})", R"({"1":[{"name":"a"}]})", R"({"-1":{}})" }) {
        SCOPED_TRACE(frames);
        const Loaded loaded = loadInTree(2, write("broken-frames.json", withFrames(frames)));
        EXPECT_NE(loaded.error, "");
    }
}

class ChromeIoTest : public ChromeTraceTest, public testing::WithParamInterface<std::uint32_t> { };

TEST_P(ChromeIoTest, IoEventsReachTheIoStoreOfTheirOwner)
{
    const std::string file = write("io.json", events(R"(
        {"ph":"M","name":"resource_paradigm","rpid":1,"args":{"name":"POSIX"}},
        {"ph":"M","name":"resource_operation_name","roid":2,"args":{"name":"read"}},
        {"ph":"M","name":"resource_operation_name","roid":9,"args":{"Name":5}},
        {"ph":"M","name":"resource_operation_name","roid":8,"args":{"Name":"write"}},
        {"ph":"M","name":"resource_path","rid":3,"args":{"name":"/tmp/a","size":10}},
        {"ph":"M","name":"resource_path","rid":"x","args":{"name":"b"}},
        {"ph":"r","name":"read","pid":1,"tid":1,"ts":5,"dur":2,"hid":4,"roid":2,"args":{"bytes":100}},
        {"ph":"r","name":"read","pid":1,"tid":1,"ts":1,"dur":1,"hid":4,"roid":2},
        {"ph":"r","pid":2,"tid":1,"ts":3,"dur":1,"hid":"4","roid":2},
        {"ph":"r","pid":2,"tid":1,"ts":3,"hid":4},
        {"ph":"r","pid":2,"tid":1,"ts":3,"dur":1,"hid":1.5},
        {"ph":"r","pid":2,"ts":3,"dur":1,"hid":4},
        {"ph":"M","name":"resource_handle_name","hid":4,"rid":3,"rpid":1,"args":{"name":"fd 4"}})"));
    for (const bool streamed : { false, true }) {
        SCOPED_TRACE(streamed ? "streamed" : "from the file");
        const Loaded loaded = loadInTree(GetParam(), file, streamed);
        ASSERT_EQ(loaded.error, "");
        // Keys: 0 the flow name, 1 "name", 2 "Name", 3 "size", 4 "bytes".
        // A name that is no text names nothing ("Name":5).
        EXPECT_EQ(loaded.ioDefinitions,
            (std::vector<std::string> { "file 3 /tmp/a 3=10", "handle 4 fd 4 file 3 paradigm 1", "operation 2 read",
                "operation 8 write", "paradigm 1 POSIX" }));
        EXPECT_EQ(loaded.io,
            (std::vector<std::string> { "Process 1/Thread 1 h4 o2 @0-1000", "Process 1/Thread 1 h4 o2 @4000-6000 4=100",
                "Process 2/Thread 1 h4 o2 @2000-3000" }));
        EXPECT_EQ(loaded.warnings,
            (std::map<std::string, std::uint64_t> { { "10 Invalid resource id", 1 }, { "7 Event without duration", 1 },
                { "10 Invalid handle id", 1 }, { "7 Event without thread id", 1 } }));
    }
}

INSTANTIATE_TEST_SUITE_P(Workers, ChromeIoTest, testing::Values(1u, 2u, 4u));

TEST_F(ChromeTraceTest, RealProfilerTraceLoadsAlikeOnOneAndFourWorkers)
{
    const fs::path dir = testsupport::realTrace("real/pytorch-alexnet");
    if (dir.empty())
        return;
    std::string file;
    for (const auto& entry : fs::directory_iterator(dir)) {
        if (entry.path().string().ends_with(".json.gz"))
            file = entry.path().string();
    }
    if (file.empty()) {
        testsupport::missingRealData("no profiler trace in " + dir.string());
        return;
    }

    const Loaded one = loadInTree(1, file);
    ASSERT_EQ(one.error, "");
    const Loaded four = loadInTree(4, file);
    ASSERT_EQ(four.error, "");

    std::size_t enters = 0;
    for (const auto& [name, events] : one.states)
        enters
            += std::count_if(events.begin(), events.end(), [](const std::string& e) { return e.starts_with("enter"); });
    // Every complete event of the file is a state.
    EXPECT_EQ(enters, 868u);
    EXPECT_FALSE(one.messages.empty());
    const Loaded onePass = loadInTree(4, file, false, true);
    ASSERT_EQ(onePass.error, "");
    EXPECT_EQ(one.states, onePass.states);
    EXPECT_EQ(one.messages, onePass.messages);
    EXPECT_EQ(one.warnings, onePass.warnings);
    const Loaded streamed = loadInTree(2, file, true);
    ASSERT_EQ(streamed.error, "");
    EXPECT_EQ(one.states, streamed.states);
    EXPECT_EQ(one.messages, streamed.messages);
    EXPECT_FALSE(one.attributes.empty());
    EXPECT_EQ(one.attributes, four.attributes);
    EXPECT_EQ(one.attributes, onePass.attributes);
    EXPECT_EQ(one.states, four.states);
    EXPECT_EQ(one.messages, four.messages);
    EXPECT_EQ(one.warnings, four.warnings);
    EXPECT_EQ(one.processNames, four.processNames);
    EXPECT_NE(std::find(one.processNames.begin(), one.processNames.end(), "python3.10: CPU"), one.processNames.end());
    EXPECT_NE(std::find(one.processNames.begin(), one.processNames.end(), "python3.10: GPU 0"), one.processNames.end());
    bool namedThread = false;
    for (const auto& [name, events] : one.states)
        namedThread = namedThread || name.find("/Thread ") == std::string::npos;
    EXPECT_TRUE(namedThread);
}

} // namespace
