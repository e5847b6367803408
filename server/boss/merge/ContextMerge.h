#pragma once

// Folding the trace contexts of several workers into the context of the
// whole trace. Each worker reports the definitions of its part; the tables
// are united by id, a definition reported twice must agree (up to the
// fields one side may leave unset), and a real disagreement throws
// std::logic_error "<table prefix>The contexts should not contain
// conflicting values per key!". Entries move out of the source, which is
// left partly emptied.

#include "serialization/TraceContext.h"

#include <functional>
#include <string>
#include <utility>

namespace Boss::Merge {

// Decides what becomes of a duplicate id: gets the target's value, the
// source's value (moved) and the table's message prefix.
template <typename Value>
using DuplicateResolver = std::function<void(Value* target, Value&& source, const std::string& prefix)>;

// std::logic_error "<prefix>The contexts should not contain conflicting
// values per key!".
[[noreturn]] void throwContextConflict(const std::string& prefix);

// std::logic_error "<prefix>Target should contain all keys after merge.".
[[noreturn]] void throwMissingKey(const std::string& prefix);

// Unites two id-keyed maps. An empty target takes the source whole and an
// empty source changes nothing, without comparing anything; otherwise new
// ids change maps by node transfer and each duplicate id goes to resolve,
// or, without a resolver, must have equal values on both sides.
template <typename Map>
void mergeKeyedMap(Map& target, Map&& source, const std::string& prefix,
    const DuplicateResolver<typename Map::mapped_type>& resolve = {})
{
    if (target.empty()) {
        target.swap(source);
        return;
    }
    if (source.empty())
        return;
    target.merge(source);
    for (auto& [id, value] : source) {
        const auto kept = target.find(id);
        if (kept == target.end())
            throwMissingKey(prefix);
        if (resolve)
            resolve(&kept->second, std::move(value), prefix);
        else if (!(kept->second == value))
            throwContextConflict(prefix);
    }
}

void merge(Ctp::Context::LocationContext& target, Ctp::Context::LocationContext&& source);
void merge(Ctp::Context::StateContext& target, Ctp::Context::StateContext&& source);
void merge(Ctp::Context::MessageContext& target, Ctp::Context::MessageContext&& source);
void merge(Ctp::Context::FileIoContext& target, Ctp::Context::FileIoContext&& source);
void merge(Ctp::Context::LocationGroupContext& target, Ctp::Context::LocationGroupContext&& source);
void merge(Ctp::Context::CounterContext& target, Ctp::Context::CounterContext&& source);
void merge(Ctp::Context::MarkerContext& target, Ctp::Context::MarkerContext&& source);
void merge(Ctp::Context::SourceCodeLocationContext& target, Ctp::Context::SourceCodeLocationContext&& source);
void merge(Ctp::Context::AttributeContext& target, Ctp::Context::AttributeContext&& source);

// Folds a worker's context into target. With copyHeader (the source is the
// first worker's) the clock period, creator, version and comments come
// from the source; the trace ids are taken when the source gives them; the
// time range is widened; the tables are united as above. Throws on the
// first conflict; target is then partly merged and must be dropped.
void merge(Stp::TraceContext& target, Stp::TraceContext&& source, bool copyHeader);

} // namespace Boss::Merge
