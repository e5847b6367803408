#include "worker/store/CounterIoDefinitions.h"

#include <algorithm>
#include <map>
#include <set>
#include <utility>

namespace Worker {

// ------------------------------------------------------------------ counters

void CounterDefinitions::defineCounter(std::int32_t id, std::int32_t group, std::string name, std::string unit,
    std::int32_t accumulated, std::int32_t timing)
{
    m_counters.try_emplace(id, Counter { group, std::move(name), std::move(unit), accumulated, timing, {} });
}

void CounterDefinitions::setGroupName(std::int32_t id, std::string name)
{
    m_groupNames[id] = std::move(name);
}

void CounterDefinitions::setAssignment(std::int32_t id, std::vector<std::int32_t> members)
{
    if (const auto found = m_counters.find(id); found != m_counters.end())
        found->second.members = std::move(members);
}

bool CounterDefinitions::allCountersExcluded() const
{
    return std::all_of(m_counters.begin(), m_counters.end(),
        [this](const auto& counter) { return m_excluded.contains(counter.first); });
}

std::uint32_t counterFlagWord(const CounterDefinitions::Counter& counter)
{
    std::uint32_t word = (counter.accumulated % 2 != 0) ? 0x1000u : 0u;
    switch (counter.timing) {
    case 0:
        return word | 0x400u;
    case 1:
        return word | 0x200u;
    default:
        return word | 0x100u;
    }
}

Ctp::Context::CounterContext buildCountersContext(const CounterDefinitions& counters)
{
    Ctp::Context::CounterContext context;
    context.group = Ctp::Context::NameTable(counters.groupNames().begin(), counters.groupNames().end());
    context.counter.reserve(counters.counters().size());
    for (const auto& [id, counter] : counters.counters()) {
        context.counter.emplace(id,
            Ctp::Context::Counter {
                counter.name, counter.unit, counterFlagWord(counter), counter.group, counter.members });
    }
    return context;
}

// ----------------------------------------------------------------------- I/O

void IoDefinitions::defineParadigm(std::int32_t id, std::string name, bool parallel, bool operatingSystemLevel)
{
    Paradigm& paradigm = m_paradigms.try_emplace(id, Paradigm { id, {}, parallel, operatingSystemLevel }).first->second;
    paradigm.name = std::move(name);
}

void IoDefinitions::defineOperation(std::int32_t id, std::string name, bool isMeta)
{
    auto& operation = m_operationTypes.try_emplace(id, Ctp::Context::IoOperationType { {}, isMeta }).first->second;
    operation.name = std::move(name);
}

void IoDefinitions::defineFile(std::int32_t id, std::string name, std::int32_t type, std::int32_t systemTreeNode)
{
    m_files[id] = Ctp::Context::IoFile { std::move(name), type, systemTreeNode, {} };
}

void IoDefinitions::setFileProperties(std::int32_t id, const UniFmtTypes::PropertyMap& properties)
{
    const auto found = m_files.find(id);
    if (found == m_files.end())
        return;
    for (const auto& [key, value] : properties)
        found->second.attributes.try_emplace(key, value);
}

std::int32_t IoDefinitions::defaultParadigm(
    const std::unordered_map<std::int32_t, IoEventStore::IoHandleInfo>& allHandles) const
{
    // Hash-table order differs between tables filled differently; the
    // smallest id keeps the choice the same on every worker.
    std::int32_t operatingSystem = -1;
    for (const auto& [id, paradigm] : m_paradigms) {
        if (paradigm.operatingSystemLevel && (operatingSystem == -1 || id < operatingSystem))
            operatingSystem = id;
    }

    const std::map<std::int32_t, IoEventStore::IoHandleInfo> handles(allHandles.begin(), allHandles.end());
    std::int32_t choice = -1;
    // Paradigm to the paradigms of its handles' parents (-1: no known parent).
    std::map<std::int32_t, std::set<std::int32_t>> parents;
    for (const auto& [id, handle] : handles) {
        std::int32_t parentParadigm = -1;
        if (const auto parent = handles.find(handle.parent); parent != handles.end()) {
            parentParadigm = parent->second.paradigm;
        } else if (const auto paradigm = m_paradigms.find(handle.paradigm);
                   paradigm != m_paradigms.end() && paradigm->second.parallel && choice == -1) {
            choice = handle.paradigm;
        }
        parents[handle.paradigm].insert(parentParadigm);
    }
    for (const auto& [id, paradigm] : m_paradigms) {
        const auto entry = parents.find(id);
        if (entry == parents.end())
            continue;
        const bool topLevel = entry->second == std::set<std::int32_t> { -1 };
        if (!(topLevel && (paradigm.parallel || operatingSystem == -1)))
            parents.erase(entry);
    }
    if (!parents.empty())
        choice = parents.begin()->first;
    return choice == -1 ? operatingSystem : choice;
}

Ctp::Context::FileIoContext buildFileIoContext(const IoDefinitions& io, const IoEventStore& store)
{
    Ctp::Context::FileIoContext context;
    context.files = io.files();
    context.handles.reserve(store.handles().size());
    for (const auto& [id, handle] : store.handles()) {
        context.handles.emplace(id,
            Ctp::Context::IoHandle { handle.name, handle.file, handle.paradigm, handle.communicator, handle.parent });
    }
    context.operationTypes = io.operationTypes();
    context.paradigms.reserve(io.paradigms().size());
    for (const auto& [id, paradigm] : io.paradigms())
        context.paradigms.emplace(id, paradigm.name);
    // In order of definition; an id defined twice keeps its first name.
    context.flags.reserve(store.flags().size());
    for (const IoEventStore::IoFlag& flag : store.flags())
        context.flags.emplace(flag.id, flag.name);
    context.defaultParadigm = io.defaultParadigm(store.handles());
    return context;
}

} // namespace Worker
