#pragma once

#include "serialization/WarningTable.h"

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>

// Recording load warnings in a WarningTable: per type at most 100 titles,
// per title a count of every occurrence and the ten earliest occurrence
// texts.
namespace warnings {

constexpr std::size_t maxTitlesPerType = 100;
constexpr std::uint64_t keptOccurrences = 10;

// Counts a warning under the part of message before its first ':' (the
// empty title when there is none). A non-empty message is kept as an
// occurrence at time (-1.0: no time). A count of 0 records nothing; a new
// title beyond the 100th of its type is dropped.
void addMessage(WarningTable& table, std::int32_t type, std::string message, std::uint64_t count, double time);

// The same under a given title; the occurrence text is title + ": " +
// detail(). detail is called at most once and not at all for a dropped
// warning; with an empty title and detail there is no occurrence. Returns
// whether the warning was counted. std::invalid_argument without detail.
bool add(WarningTable& table, std::int32_t type, const std::string& title, const std::function<std::string()>& detail,
    std::uint64_t count, double time);

} // namespace warnings
