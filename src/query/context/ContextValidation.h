#pragma once

#include "serialization/TraceContext.h"

#include <cstddef>
#include <optional>
#include <string>

// Checks that a wire context from a server holds together before it is
// derived: finite times, names of sane length, location parents and
// representatives and group members and sub-groups that name existing
// entries, and no cycles in the location or group hierarchy. Returns the
// first problem found, worded for the user.
std::optional<std::string> findContextProblem(const Stp::TraceContext& context);

// The deepest nesting of location groups accepted.
inline constexpr std::size_t maximumGroupDepth = 1000;

// The longest name accepted, in bytes.
inline constexpr std::size_t maximumContextNameBytes = 64 * 1024;
