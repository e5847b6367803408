#pragma once

#include "query/context/ContextData.h"

#include <QHash>
#include <QMap>
#include <QString>

#include <cstdint>
#include <unordered_map>

// The invocation profiles by which compared traces are aligned: a profile
// maps function display names to how often each function had been entered
// on one location; the server speaks of function ids of its own trace.
namespace alignment {

using Profile = QMap<QString, double>;
// The "StateInvocations" of an align-trace request and reply.
using Invocations = std::unordered_map<std::int32_t, std::uint64_t>;
using States = QHash<std::int32_t, ContextData::State>;
using Processes = QHash<std::int32_t, ContextData::Process>;

// The counts of another trace's profile as this trace's function ids. Keys
// are taken in ascending order; each takes the function whose received name
// is nearest by edit distance (the first of equally near ones in the order
// of states), and each function is taken once at most. Keys left over when
// every function is taken are dropped. Counts are truncated to integers;
// negative and NaN counts become 0. An equal name is looked up directly and
// the search for the nearest one is cut short where it cannot win, so
// traces of the same program match in linear time.
Invocations invocationsOfProfile(const Profile& profile, const States& states);

// A reply's counts under the functions' display names; an unknown id counts
// under the empty name, and of ids with one name the last visited stays.
Profile profileOfInvocations(const Invocations& invocations, const States& states);

// The id of the first location named exactly name, or -1.
std::int32_t locationNamed(const Processes& processes, const QString& name);

} // namespace alignment
