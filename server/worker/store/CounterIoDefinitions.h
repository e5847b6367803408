#pragma once

#include "worker/store/IoEventStore.h"
#include "worker/store/UniFmtTypes.h"

#include "serialization/CompressedSetWire.h"
#include "serialization/TraceContext.h"

#include <cstdint>
#include <string>
#include <unordered_map>
#include <vector>

namespace Worker {

// The counter (metric) definitions of a session: what the trace context's
// "Counters" member describes. Filled while the definitions are read, read
// afterwards; no lock.
class CounterDefinitions {
public:
    struct Counter {
        std::int32_t group = -1;
        std::string name;
        std::string unit;
        std::int32_t accumulated = 0;
        // 0 start, 1 end, other values point in time.
        std::int32_t timing = 0;
        // The processes or groups on which the counter is recorded.
        std::vector<std::int32_t> members;
    };

    // The first definition of an id wins; a later one is dropped.
    void defineCounter(std::int32_t id, std::int32_t group, std::string name, std::string unit,
        std::int32_t accumulated, std::int32_t timing);
    // The last name of a group wins.
    void setGroupName(std::int32_t id, std::string name);
    // Replaces the member list of a known counter; an unknown id changes nothing.
    void setAssignment(std::int32_t id, std::vector<std::int32_t> members);

    // The counters the running load leaves out.
    void setExcluded(CompressedSet<int> excluded) { m_excluded = std::move(excluded); }
    const CompressedSet<int>& excluded() const { return m_excluded; }
    // True when no counter is to be read: every counter is excluded, or
    // there is none.
    bool allCountersExcluded() const;

    const std::unordered_map<std::int32_t, Counter>& counters() const { return m_counters; }
    const std::unordered_map<std::int32_t, std::string>& groupNames() const { return m_groupNames; }

private:
    std::unordered_map<std::int32_t, Counter> m_counters;
    std::unordered_map<std::int32_t, std::string> m_groupNames;
    CompressedSet<int> m_excluded;
};

// The counter's property word: 0x1000 for an accumulated counter, and one
// bit for its timing (0x400 start, 0x200 end, 0x100 point in time).
std::uint32_t counterFlagWord(const CounterDefinitions::Counter& counter);

Ctp::Context::CounterContext buildCountersContext(const CounterDefinitions& counters);

// The I/O definitions of a session beside the I/O event store's handles and
// flags: paradigms, files and operation types.
class IoDefinitions {
public:
    struct Paradigm {
        std::int32_t id = -1;
        std::string name;
        bool parallel = false;
        bool operatingSystemLevel = false;
    };

    // Created when missing; the name is replaced.
    void defineParadigm(std::int32_t id, std::string name, bool parallel, bool operatingSystemLevel);
    // Created when missing (with the meta flag); the name is replaced.
    void defineOperation(std::int32_t id, std::string name, bool isMeta);
    // A known file gets the new name and values and loses its properties.
    void defineFile(std::int32_t id, std::string name, std::int32_t type, std::int32_t systemTreeNode);
    // Keys the file has already keep their values; an unknown file is left alone.
    void setFileProperties(std::int32_t id, const UniFmtTypes::PropertyMap& properties);

    const std::unordered_map<std::int32_t, Paradigm>& paradigms() const { return m_paradigms; }
    const std::unordered_map<std::int32_t, Ctp::Context::IoFile>& files() const { return m_files; }
    const std::unordered_map<std::int32_t, Ctp::Context::IoOperationType>& operationTypes() const
    {
        return m_operationTypes;
    }
    // The paradigm the client shows first, judged by the handles (kept by
    // the I/O event store); -1 for none.
    std::int32_t defaultParadigm(const std::unordered_map<std::int32_t, IoEventStore::IoHandleInfo>& handles) const;

private:
    std::unordered_map<std::int32_t, Paradigm> m_paradigms;
    std::unordered_map<std::int32_t, Ctp::Context::IoFile> m_files;
    std::unordered_map<std::int32_t, Ctp::Context::IoOperationType> m_operationTypes;
};

// Handles and flags are the I/O event store's.
Ctp::Context::FileIoContext buildFileIoContext(const IoDefinitions& io, const IoEventStore& store);

} // namespace Worker
