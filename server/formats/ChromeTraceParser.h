#pragma once

#include "formats/ChromeDeferredWarnings.h"
#include "formats/ChromeJsonReader.h"

#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <tuple>
#include <unordered_map>
#include <utility>
#include <vector>

class UniFmt;

// The argument keys with their value types, the attribute strings and the
// calling contexts of a trace. The definitions pass fills them; a later
// events pass starts from them, so that ids and types stay those of the
// definitions.
struct ChromeArgumentTables {
    std::vector<std::pair<std::string, std::int32_t>> keys;
    std::vector<std::string> strings;
    // Stack-frame id of "callingContexts" to the store's calling context.
    std::unordered_map<std::uint64_t, std::int32_t> callingContexts;
};

// One reading pass over a Chrome trace-event document, on one worker.
//
// Every worker sees every event of the file and numbers processes, threads,
// functions, counters and flow categories in the order in which the file
// first names them, so that all workers arrive at the same tables without
// talking to each other. A thread's owner is the owner of its process (the
// process's number is the owner key), so each process is stored exactly
// once. The owner alone keeps the states and counter samples of a thread
// and records the warnings about its events; warnings about events that
// name no process are recorded by the master worker. Flows are collected
// on every worker and each flow message is built by the owner of the
// thread where it starts.
//
// Events are kept until the end of the pass and then handed to the store in
// time order per thread, so that events out of time order in the file, and
// begin/end pairs that do not match, give the same states on any number of
// workers. Times are nanoseconds from the earliest event of the trace.
//
// Event arguments become attributes of the states ("B", "X"): each key gets
// an id in order of first use and a value type merged over all its values
// (text before duration before double before integer); texts are stored
// as attribute-string ids. Because every worker reads every argument, keys,
// types and strings come out identical on all workers.
//
// A trace with "callingContexts" stores its states in the tree form: each
// frame becomes a calling context (numbered densely, parents first) and a
// "B", "E" or "X" event names its context by the argument "cc". Events
// without a known context are then dropped; a trace without them keeps
// its states by name, "cc" or not.
//
// I/O events ("r") become I/O operations of their thread, on its handle
// ("hid") and operation kind ("roid"); the "resource_*" metadata define the
// paradigms, operation kinds, files and handles for every worker at the end
// of the definitions pass.
class ChromeTraceParser {
public:
    // Arguments in arrival order, without sorting or hashing: the maps are
    // small and a repeated key keeps its first value where it is read.
    template <typename Key, typename Value> class FlatMap {
    public:
        struct Entry {
            Key key;
            Value value;
        };
        void append(Key key, Value value) { m_entries.push_back({ key, value }); }
        // The first entry's value of key.
        const Value* find(Key key) const
        {
            for (const Entry& entry : m_entries) {
                if (entry.key == key)
                    return &entry.value;
            }
            return nullptr;
        }
        // Removes the first entry of key, keeping the order of the rest.
        std::optional<Value> take(Key key)
        {
            for (auto it = m_entries.begin(); it != m_entries.end(); ++it) {
                if (it->key == key) {
                    Value value = it->value;
                    m_entries.erase(it);
                    return value;
                }
            }
            return std::nullopt;
        }
        const std::vector<Entry>& entries() const { return m_entries; }
        bool empty() const { return m_entries.empty(); }
        std::size_t size() const { return m_entries.size(); }

    private:
        std::vector<Entry> m_entries;
    };

    ChromeTraceParser(UniFmt& store, bool definitionsPass, bool eventsPass, ChromeArgumentTables& tables);

    void handleEvent(const ChromeRawEvent& event);
    // A member of the top-level "callingContexts". Ctp::Error 4 for a frame
    // id that is no number.
    void handleStackFrame(ChromeStackFrame& frame);
    // Frames beyond the reader's cap: one warning.
    void noteDroppedFrames(std::uint64_t count);
    // A scalar of a top-level member other than the event list.
    void handleMember(const std::string& path, const ChromeJsonValue& value);
    // Keeps the events of this pass, and the warnings about them, for
    // storeKeptEvents() instead of handing them over at the end of the pass:
    // one reading serves the definitions and a later load.
    void keepEventsForLater();
    // Hands the definitions (definitions pass) and the kept events (events
    // pass, unless kept for later) to the store.
    void finishPass();
    // The events kept by keepEventsForLater(), with their warnings, to the
    // store as the end of an events pass would have handed them.
    void storeKeptEvents();
    // Whether the kept events may differ from those of a separate events
    // pass: a key that holds texts had other values before its first text,
    // which only a pass that knows the key's final type gives string ids.
    bool keptEventsNeedOwnPass() const { return m_keepEvents && m_lateTextKey; }

    // The text of a string-typed argument of a converted argument map; none
    // for another type, a missing key or an unknown string id.
    std::optional<std::string_view> stringAttribute(const FlatMap<int, double>& arguments, int attribute) const;

private:
    struct Process {
        // The key as the file gives it; a text key is its own default name.
        std::string displayKey;
        bool textKey = false;
        std::string name;
        std::string labels;
        bool named = false;
        bool labelled = false;
        // The "parent_pid" of its name metadata, as an id key.
        std::string parentKey;
        std::vector<std::int32_t> threads;
        // Threads by integer tid: the usual case, without a text key.
        std::unordered_map<std::int64_t, std::int32_t> threadByNumber;
    };
    struct Thread {
        std::int32_t process = -1;
        std::string displayKey;
        bool textKey = false;
        std::string name;
        bool named = false;
    };
    // Threads by number, without a tree node per insert; walked in number
    // order.
    class ThreadSet {
    public:
        void insert(std::int32_t thread);
        std::vector<std::int32_t> members() const;

    private:
        std::vector<bool> m_members;
    };
    // A flow waiting for its partner: category, scope and id.
    struct FlowKey {
        std::int32_t category = -1;
        std::int64_t scope = -1;
        std::string id;
        bool operator==(const FlowKey&) const = default;
    };
    struct FlowKeyHash {
        std::size_t operator()(const FlowKey& key) const;
    };
    // An argument value of an owned event, converted at the end of the
    // pass with its key's final type: the value itself, or the string id
    // its text got when it was read. Kept in flat pools, not per event.
    struct KeptArgument {
        enum class Kind : std::uint8_t { Null, Boolean, Integer, Unsigned, Double, Text, StringId };
        union Value {
            std::int64_t integer;
            std::uint64_t unsignedValue;
            double number;
        };
        // Text: the index in m_keptTexts; StringId: the string id.
        Value value;
        std::int32_t key;
        Kind kind;
    };
    using KeptArguments = std::vector<KeptArgument>;
    // An event's arguments in its thread's pool.
    struct ArgumentRange {
        std::uint32_t first = 0;
        std::uint32_t count = 0;
    };
    // The "cc" argument of a state event.
    struct ContextArgument {
        std::uint64_t id = 0;
        bool present = false;
    };
    // A "B" or "E" of an owned thread.
    struct Mark {
        double ts = 0.0;
        std::uint64_t ordinal = 0;
        std::int32_t function = -1; // -1: an end
        // An end's name: -1 when it has none, a function id, or -2 - its
        // index in m_keptTexts.
        std::int32_t endName = -1;
        ArgumentRange arguments;
        ContextArgument context;
    };
    struct Slice {
        double start = 0.0;
        double end = 0.0;
        std::int32_t function = -1;
        std::uint64_t ordinal = 0;
        ArgumentRange arguments;
        ContextArgument context;
    };
    // An "r" event of an owned thread.
    struct IoOperation {
        double start = 0.0;
        double end = 0.0;
        std::uint64_t ordinal = 0;
        std::int32_t handle = -1;
        std::int32_t operation = -1;
        ArgumentRange arguments;
    };
    struct Sample {
        double ts = 0.0;
        std::int32_t counter = -1;
        double value = 0.0;
    };
    struct ThreadEvents {
        // The arguments of the marks, slices and I/O operations.
        KeptArguments arguments;
        std::vector<Mark> marks;
        std::vector<Slice> slices;
        std::vector<Sample> samples;
        std::vector<IoOperation> io;
    };
    // A frame of "callingContexts" while the definitions pass reads them.
    struct StackFrame {
        std::int32_t functionId = -1;
        KeptArguments args;
        std::uint64_t parent = 0;
        bool hasParent = false;
    };
    struct ContextDefinition {
        std::int32_t id = -1;
        std::int32_t function = -1;
        std::int32_t parent = -1;
        KeptArguments properties;
    };
    // A "resource_*" metadata event, defined at the end of the pass.
    struct ResourceDefinition {
        std::string kind;
        std::int32_t paradigm = -1;
        std::int32_t file = -1;
        std::int32_t handle = -1;
        std::int32_t operation = -1;
        KeptArguments arguments;
    };
    struct FlowPoint {
        char phase = 0;
        std::int32_t thread = -1;
        double ts = 0.0;
        std::int32_t nameId = -1;
    };
    // A paired flow whose start this worker owns.
    struct FlowMessage {
        std::int32_t category = -1;
        FlowPoint start;
        FlowPoint partner;
    };

    // The process of an event; -1 (after a warning) when it names none.
    std::int32_t processOf(const ChromeRawEvent& event, char phase);
    // The thread of an event; -1 (after a warning) when it names none.
    std::int32_t threadOf(const ChromeRawEvent& event, std::int32_t process, char phase, bool processWide = false);
    std::int32_t threadId(std::int32_t process, const std::string& key, const std::string& displayKey);
    std::int32_t functionId(const std::string& name, const std::string& category);
    std::int32_t stateGroupId(const std::string& name);
    std::int32_t counterId(const std::string& name);
    std::int32_t stringId(const std::string& text);
    std::int32_t argumentKeyId(const std::string& key);
    // Merges type into the key's type (text wins over duration over double
    // over integer over none).
    void mergeArgumentType(std::int32_t key, std::int32_t type);
    void noteValueBeforeText(std::int32_t key);
    // Types the event's arguments and, when keep, appends what an owned
    // state needs to kept.
    void readArguments(
        const std::vector<std::pair<std::string, ChromeJsonValue>>& args, bool keep, KeptArguments& kept);
    // A value as it came, to be converted later.
    KeptArgument keptArgument(std::int32_t key, const ChromeJsonValue& value);
    ChromeJsonValue valueOf(const KeptArgument& argument) const;
    // Moves the arguments read last (m_readArguments) into a thread's pool.
    ArgumentRange keepArguments(ThreadEvents& events);
    std::unordered_map<std::int32_t, double> convertArguments(
        const KeptArgument* begin, const KeptArgument* end, std::int32_t process);
    std::unordered_map<std::int32_t, double> convertArguments(const KeptArguments& arguments, std::int32_t process)
    {
        return convertArguments(arguments.data(), arguments.data() + arguments.size(), process);
    }
    std::unordered_map<std::int32_t, double> convertArguments(
        const ThreadEvents& events, ArgumentRange range, std::int32_t process)
    {
        const KeptArgument* first = events.arguments.data() + range.first;
        return convertArguments(first, first + range.count, process);
    }
    FlatMap<int, double> argumentMap(const KeptArguments& arguments) const;
    // The name a mark was given in the file.
    std::string_view markName(const Mark& mark) const;
    // The display name of a process or thread from its metadata.
    static std::string displayName(
        const std::string& name, const std::string& labels, const std::string& key, bool textKey, const char* prefix);
    bool ownsProcess(std::int32_t process) const;
    bool ownsThread(std::int32_t thread) const { return ownsProcess(m_threads[thread].process); }
    // Timestamp in microseconds; false (after a warning) when missing or
    // out of range.
    bool timeOf(
        const ChromeRawEvent& event, const ChromeJsonValue& value, const char* what, std::int32_t process, double& out);
    void noteTime(double start, double end);
    // Records a warning once: on the owner of process, or on the master
    // for -1.
    void warn(
        std::int32_t process, std::int32_t type, const std::string& title, const std::function<std::string()>& detail);

    // The kept events of an owned thread.
    ThreadEvents& ownEvents(std::int32_t thread);
    void handleMetadata(const ChromeRawEvent& event, std::int32_t process);
    // "resource_*" metadata: I/O paradigms, operations, files and handles.
    void handleResourceMetadata(const ChromeRawEvent& event);
    void handleFlow(const ChromeRawEvent& event, char phase, std::int32_t process, double ts);
    void handleIoEvent(const ChromeRawEvent& event, std::int32_t process, double ts);
    // The end of an event with "dur"; false (after a warning) when it has
    // none or an invalid one.
    bool endOf(const ChromeRawEvent& event, std::int32_t process, double start, double& end);
    // The "cc" argument of a state event; none (after a warning when
    // invalid) when it has none.
    ContextArgument contextOf(const ChromeRawEvent& event, std::int32_t process);
    // A resource id of an event; -1 when absent, false (after a warning)
    // when it is no 32-bit integer.
    bool resourceId(const ChromeRawEvent& event, const ChromeJsonValue& value, const char* what, std::int32_t& out);
    // Defines the frames' contexts: at once when the parent is defined,
    // the waiting ones (ancestors first) at the end of the pass.
    void placeStackFrame(std::uint64_t id, StackFrame frame);
    void defineStackFrame(std::uint64_t id, const StackFrame& frame);
    void definePendingFrames();
    void defineResources();

    void defineEverything();
    void storeEvents();
    void storeThreadStates(std::int32_t thread, ThreadEvents& events);
    // The tree form: enters and leaves by calling context.
    void storeThreadContexts(std::int32_t thread, ThreadEvents& events);
    void storeThreadIo(std::int32_t thread, ThreadEvents& events);
    void storeFlows();
    void matchFlowEvents(std::int32_t category, const FlowPoint& a, const FlowPoint& b);
    std::int32_t locationOfThread(std::int32_t thread) const;
    double relative(double ts) const { return (ts - m_minTs) * 1000.0; }

    UniFmt& m_store;
    ChromeArgumentTables& m_tables;
    const bool m_definitionsPass;
    const bool m_eventsPass;
    const std::uint32_t m_workerCount;
    const std::uint32_t m_rank;
    const bool m_master;

    std::unordered_map<std::string, std::int32_t> m_processByKey;
    // Processes by integer pid, beside their key above.
    std::unordered_map<std::int64_t, std::int32_t> m_processByNumber;
    std::int64_t m_lastProcessNumber = 0;
    std::int32_t m_lastProcess = -1;
    std::vector<Process> m_processes;
    // Per process: whether this worker owns it.
    std::vector<bool> m_ownedProcesses;
    // The thread of the last numbered tid looked up.
    std::int32_t m_lastThreadProcess = -1;
    std::int64_t m_lastThreadNumber = 0;
    std::int32_t m_lastThread = -1;
    std::map<std::pair<std::int32_t, std::string>, std::int32_t> m_threadByKey;
    std::vector<Thread> m_threads;
    std::unordered_map<std::string, std::int32_t> m_functionByName;
    std::vector<std::pair<std::string, std::int32_t>> m_functions;
    std::unordered_map<std::string, std::int32_t> m_groupByName;
    std::vector<std::string> m_groups;
    std::unordered_map<std::string, std::int32_t> m_counterByName;
    std::vector<std::string> m_counters;
    // The locations that report each counter.
    std::vector<ThreadSet> m_counterThreads;
    std::unordered_map<std::string, std::int32_t> m_stringIds;
    std::unordered_map<std::string, std::int32_t> m_argumentKeys;
    std::unordered_map<std::string, std::int32_t> m_flowCategoryByName;
    std::vector<std::pair<std::string, ThreadSet>> m_flowCategories;
    // Flow events waiting for their partner.
    std::unordered_map<FlowKey, FlowPoint, FlowKeyHash> m_openFlows;
    std::vector<FlowMessage> m_flowMessages;
    std::unordered_map<std::int32_t, ThreadEvents> m_ownEvents;
    // The kept arguments of the event at hand, before it has a thread.
    KeptArguments m_readArguments;
    // Texts of kept arguments that have no string id (yet), and names of
    // ends that name no function.
    std::vector<std::string> m_keptTexts;
    std::int32_t m_lastOwnThread = -1;
    ThreadEvents* m_lastOwnEvents = nullptr;
    // Frames whose parent is not defined yet, in arrival order.
    std::vector<std::pair<std::uint64_t, StackFrame>> m_pendingFrames;
    std::unordered_map<std::uint64_t, std::size_t> m_pendingIndex;
    std::int32_t m_nextCallingContextId = 0;
    std::vector<ContextDefinition> m_contextDefinitions;
    std::vector<ResourceDefinition> m_resources;
    bool m_keepEvents = false;
    // Per argument key: a value other than a text came while the key held
    // no text yet.
    std::vector<bool> m_valueBeforeText;
    bool m_lateTextKey = false;
    ChromeDeferredWarnings m_deferredWarnings;
    bool m_commentHeaderWritten = false;
    bool m_anyTime = false;
    double m_minTs = 0.0;
    double m_maxTs = 0.0;
};
