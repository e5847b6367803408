#pragma once

#include "formats/ChromeJsonReader.h"

#include <cstdint>
#include <functional>
#include <map>
#include <set>
#include <string>
#include <tuple>
#include <unordered_map>
#include <utility>
#include <vector>

class UniFmt;

// The argument keys with their value types and the attribute strings of a
// trace. The definitions pass fills them; a later events pass starts from
// them, so that ids and types stay those of the definitions.
struct ChromeArgumentTables {
    std::vector<std::pair<std::string, std::int32_t>> keys;
    std::vector<std::string> strings;
};

// One reading pass over a Chrome trace-event document, on one worker.
//
// Every worker reads the whole file and numbers processes, threads,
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
class ChromeTraceParser {
public:
    ChromeTraceParser(UniFmt& store, bool definitionsPass, bool eventsPass, ChromeArgumentTables& tables);

    void handleEvent(ChromeRawEvent& event);
    // A scalar of a top-level member other than the event list.
    void handleMember(const std::string& path, const ChromeJsonValue& value);
    // Hands the definitions (definitions pass) and the kept events (events
    // pass) to the store.
    void finishPass();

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
    };
    struct Thread {
        std::int32_t process = -1;
        std::string displayKey;
        bool textKey = false;
        std::string name;
        bool named = false;
    };
    // Raw argument values of an owned state, converted at the end of the
    // pass with the keys' final types.
    using RawArguments = std::vector<std::pair<std::int32_t, ChromeJsonValue>>;
    // A "B" or "E" of an owned thread.
    struct Mark {
        double ts = 0.0;
        std::uint64_t ordinal = 0;
        std::int32_t function = -1; // -1: an end
        std::string name;
        RawArguments arguments;
    };
    struct Slice {
        double start = 0.0;
        double end = 0.0;
        std::int32_t function = -1;
        std::uint64_t ordinal = 0;
        RawArguments arguments;
    };
    struct Sample {
        double ts = 0.0;
        std::uint64_t ordinal = 0;
        std::int32_t counter = -1;
        double value = 0.0;
    };
    struct ThreadEvents {
        std::vector<Mark> marks;
        std::vector<Slice> slices;
        std::vector<Sample> samples;
    };
    struct FlowPoint {
        char phase = 0;
        std::int32_t thread = -1;
        double ts = 0.0;
        std::uint64_t ordinal = 0;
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
    // Types the event's arguments and keeps what an owned state needs.
    RawArguments readArguments(const ChromeRawEvent& event, bool keep);
    std::unordered_map<std::int32_t, double> convertArguments(const RawArguments& arguments, std::int32_t process);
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

    void handleMetadata(const ChromeRawEvent& event, std::int32_t process);
    void handleFlow(const ChromeRawEvent& event, char phase, std::int32_t process, double ts);

    void defineEverything();
    void storeEvents();
    void storeThreadStates(std::int32_t thread, ThreadEvents& events);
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
    std::vector<Process> m_processes;
    std::map<std::pair<std::int32_t, std::string>, std::int32_t> m_threadByKey;
    std::vector<Thread> m_threads;
    std::unordered_map<std::string, std::int32_t> m_functionByName;
    std::vector<std::pair<std::string, std::int32_t>> m_functions;
    std::unordered_map<std::string, std::int32_t> m_groupByName;
    std::vector<std::string> m_groups;
    std::unordered_map<std::string, std::int32_t> m_counterByName;
    std::vector<std::string> m_counters;
    // The locations that report each counter.
    std::vector<std::set<std::int32_t>> m_counterThreads;
    std::unordered_map<std::string, std::int32_t> m_stringIds;
    std::unordered_map<std::string, std::int32_t> m_argumentKeys;
    std::unordered_map<std::string, std::int32_t> m_flowCategoryByName;
    std::vector<std::pair<std::string, std::set<std::int32_t>>> m_flowCategories;
    // Flow events waiting for their partner, by (category, scope, id).
    std::map<std::tuple<std::int32_t, std::int64_t, std::string>, FlowPoint> m_openFlows;
    std::vector<FlowMessage> m_flowMessages;
    std::unordered_map<std::int32_t, ThreadEvents> m_ownEvents;
    bool m_commentHeaderWritten = false;
    bool m_anyTime = false;
    double m_minTs = 0.0;
    double m_maxTs = 0.0;
};
